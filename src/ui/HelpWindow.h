#pragma once
#include <QDialog>

// A short German help on the program's use (keys, the list, updates,
// holdings, the ticker strip), in a window of its own: F1 in the main window.
class HelpWindow : public QDialog {
public:
    explicit HelpWindow(QWidget* parent = nullptr);
    // The help's text (Markdown).
    static QString Text();
};
