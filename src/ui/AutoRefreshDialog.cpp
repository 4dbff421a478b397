/*
 * Lets the user pick a refresh interval and whether to refresh at start. The constructor fills the
 * controls from the caller's values, and the two getters read them back from the widgets, which
 * hold the only copy of the state. Cancel does not restore the controls, so the dialog's result
 * has to be checked before the getters are used.
 */
#include "AutoRefreshDialog.h"

#include "update/RefreshSchedule.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

AutoRefreshDialog::AutoRefreshDialog(int minutes, bool atStart, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("autoRefreshDialog"));
    setWindowTitle(QStringLiteral("Automatisch aktualisieren"));
    auto* form = new QFormLayout;
    intervalBox = new QComboBox(this);
    intervalBox->setObjectName(QStringLiteral("intervalBox"));
    // The minutes travel as item data beside the text, so the wording can change without affecting
    // Minutes().
    for (int m : RefreshSchedule::MinuteChoices())
        intervalBox->addItem(ChoiceText(m), m);
    const int at = intervalBox->findData(minutes);
    // An interval that is not among the choices gives -1 and selects the first entry; Minutes()
    // then returns that entry's value, not the one passed in.
    intervalBox->setCurrentIndex(at < 0 ? 0 : at);
    auto* label = new QLabel(QStringLiteral("&Aktualisieren:"), this);
    // The label's Alt shortcut needs a buddy to pass the focus to.
    label->setBuddy(intervalBox);
    form->addRow(label, intervalBox);
    atStartBox = new QCheckBox(QStringLiteral("Beim &Start aktualisieren"), this);
    atStartBox->setObjectName(QStringLiteral("atStartBox"));
    atStartBox->setChecked(atStart);
    form->addRow(atStartBox);
    auto* hint =
        new QLabel(QStringLiteral("Kurse und News werden dann von selbst geholt; Fehler stehen in der "
                                  "Statuszeile statt in einem Fenster."),
                   this);
    hint->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addWidget(hint);
    top->addWidget(buttons);
}

int AutoRefreshDialog::Minutes() const {
    return intervalBox->currentData().toInt();
}

bool AutoRefreshDialog::AtStart() const {
    return atStartBox->isChecked();
}

// 0 and below read as off, 1 has its own singular wording, and 5 gives "Alle 5 Minuten".
QString AutoRefreshDialog::ChoiceText(int minutes) {
    if (minutes <= 0)
        return QStringLiteral("Aus");
    if (minutes == 1)
        return QStringLiteral("Jede Minute");
    return QStringLiteral("Alle %1 Minuten").arg(minutes);
}
