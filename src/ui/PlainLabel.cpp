#include "PlainLabel.h"

#include <QLabel>

QLabel* NewPlainLabel(const QString& objectName, const QString& description, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    // Names, headlines and error texts come from web pages: never markup.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setAccessibleDescription(description);
    return label;
}
