/*
 * Shows the Markdown help text built into the program in a read-only browser with a Close button.
 */
#include "HelpWindow.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QTextBrowser>
#include <QVBoxLayout>

HelpWindow::HelpWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("helpWindow"));
    setWindowTitle(QStringLiteral("Tickora – Hilfe"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QTextBrowser(this);
    text->setObjectName(QStringLiteral("helpText"));
    text->setAccessibleName(QStringLiteral("Hilfe"));
    // A clicked link would otherwise load its target in place of the help.
    text->setOpenLinks(false);
    text->setMarkdown(Text());
    layout->addWidget(text, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role, so its click arrives as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);
    const int line = fontMetrics().lineSpacing();
    // Follows the font: 96 average characters wide and 36 lines high.
    resize(48 * fontMetrics().averageCharWidth() * 2, 36 * line);
}

QString HelpWindow::Text() {
    QFile file(QStringLiteral(":/tickora/hilfe.md"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Die Hilfe fehlt in diesem Programm.");
    return QString::fromUtf8(file.readAll());
}
