#pragma once
#include <QString>

class QLabel;
class QWidget;

// A label for texts that come from outside (names, headlines, error texts):
// plain text, never markup, selectable, at the top left, with a description
// for screen readers.
QLabel* NewPlainLabel(const QString& objectName, const QString& description, QWidget* parent);
