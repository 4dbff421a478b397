/*
 * Lets the user edit a security's holding and alert marks in text fields. Show turns a StockData
 * into text, and Data reads and checks the fields to build a new one. Both share one index order
 * with Specs: quantity, buy price, mark above, mark below, change in percent. EditInDialog puts
 * the form into a modal dialog and passes values back only when all fields could be read.
 */
#include "StockDataForm.h"

#include "model/Message.h"
#include "model/PriceAlert.h"
#include "text/FigureText.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>

namespace {
// The texts are UTF-8, because they hold characters such as ü and ±, and are converted when the
// form is built.
struct FieldSpec {
    const char* label;
    const char* objectName;
    const char* placeholder;
};
// The order is fixed: Show and Data address the fields by these positions, and Data takes 2 to 4
// for the alerts.
const FieldSpec Specs[StockDataForm::FieldCount] = {
    {"Stück:", "quantityEdit", "z. B. 10 oder 2,5"},
    {"Kaufkurs:", "buyPriceEdit", "z. B. 98,50"},
    {"Alarm über:", "alertAboveEdit", "Kurs"},
    {"Alarm unter:", "alertBelowEdit", "Kurs"},
    {"Alarm bei ±%:", "alertPercentEdit", "Veränderung in %"},
};
} // namespace

StockDataForm::StockDataForm(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("stockDataForm"));
    auto* layout = new QFormLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    heading = new QLabel(this);
    heading->setObjectName(QStringLiteral("stockDataHeading"));
    heading->setTextFormat(Qt::PlainText);
    layout->addRow(heading);
    for (int i = 0; i < FieldCount; ++i) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(Specs[i].objectName));
        edit->setPlaceholderText(QString::fromUtf8(Specs[i].placeholder));
        // Drops the colon of the label: "Stück:" becomes "Stück".
        edit->setAccessibleName(QString::fromUtf8(Specs[i].label).chopped(1));
        edit->setClearButtonEnabled(true);
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
            // editingFinished also comes when a field is left unchanged; the modified flag lets
            // only real input through. It is cleared before the signal, so losing the focus to a
            // box opened by a receiver does not report the same input twice.
            if (edit->isModified()) {
                edit->setModified(false);
                Q_EMIT Edited();
            }
        });
        fields[i] = edit;
        auto* label = new QLabel(QString::fromUtf8(Specs[i].label), this);
        label->setBuddy(edit);
        layout->addRow(label, edit);
    }
    // Starts without a symbol: empty fields, all disabled.
    Show(QString(), StockData());
}

void StockDataForm::Show(const QString& shownSymbol, const StockData& data) {
    symbol = shownSymbol;
    heading->setText(symbol.isEmpty() ? QStringLiteral("Bestand und Alarm: kein Wert markiert")
                                      : QStringLiteral("Bestand und Alarm für ") + symbol);
    const std::optional<double> values[FieldCount] = {data.quantity, data.buyPrice, data.alerts.above,
                                                      data.alerts.below, data.alerts.percent};
    for (int i = 0; i < FieldCount; ++i) {
        fields[i]->setText(Typed(values[i]));
        // Cleared before the field may be disabled: a field that loses the focus then can emit
        // editingFinished, which must not count as an edit.
        fields[i]->setModified(false);
        fields[i]->setEnabled(!symbol.isEmpty());
    }
}

// Tells three cases apart: an empty field gives no value with bad false, unreadable text gives no
// value with bad true, and a number gives its value. bad must not be null.
std::optional<double> StockDataForm::ReadTyped(const QString& text, bool* bad) {
    *bad = false;
    QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Blanks between the digits ("1 234,5") are the user's own grouping.
    t.remove(QLatin1Char(' '));
    const std::optional<double> value = FigureText::Read(t);
    *bad = !value;
    return value;
}

QString StockDataForm::Typed(const std::optional<double>& value) {
    if (!value)
        return {};
    // The fields show a decimal comma, so 98.5 is displayed as 98,5.
    return PriceAlert::WriteNumber(*value).replace(QLatin1Char('.'), QLatin1Char(','));
}

// Checks the fields from top to bottom and stops at the first that fails, returning nothing and
// writing the reason to problem, which may be null. On success problem is left untouched.
std::optional<StockData> StockDataForm::Data(QString* problem) const {
    // Indexed by i - 2: field 2 is checked as Above, 3 as Below and 4 as Change. An empty alert
    // field is not checked.
    static constexpr AlertRule rules[] = {AlertRule::Above, AlertRule::Below, AlertRule::Change};
    std::optional<double> values[FieldCount];
    for (int i = 0; i < FieldCount; ++i) {
        bool bad = false;
        values[i] = ReadTyped(fields[i]->text(), &bad);
        const QString field = QString::fromUtf8(Specs[i].label).chopped(1);
        if (bad) {
            if (problem)
                *problem = NotANumberText(field);
            return std::nullopt;
        }
        // The alert fields (2 to 4): a mark that no price can cross is refused here, not ignored later.
        const QString reason =
            i >= 2 && values[i] ? PriceAlert::MarkProblem(rules[i - 2], *values[i]) : QString();
        if (!reason.isEmpty()) {
            if (problem)
                *problem = BadMarkText(field, reason);
            return std::nullopt;
        }
    }
    StockData data;
    data.quantity = values[0];
    data.buyPrice = values[1];
    data.alerts = {values[2], values[3], values[4]};
    return data;
}

// Returns true only after OK with readable fields; after Cancel data is unchanged.
bool StockDataForm::EditInDialog(QWidget* parent, const QString& symbol, StockData& data) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("stockDataDialog"));
    dialog.setWindowTitle(QStringLiteral("Bestand und Alarm"));
    auto* form = new StockDataForm(&dialog);
    form->Show(symbol, data);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    // Capturing by reference works because exec below returns before any of these locals ends.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        QString problem;
        if (const std::optional<StockData> typed = form->Data(&problem)) {
            data = *typed;
            dialog.accept();
        } else {
            // The dialog stays open with the typed text, so the user can correct it.
            ShowMessage(problem, MessageIcon::Warning, MessageButtons::Ok);
        }
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* top = new QVBoxLayout(&dialog);
    top->addWidget(form);
    top->addWidget(buttons);
    return dialog.exec() == QDialog::Accepted;
}

QString StockDataForm::NotANumberText(const QString& field) {
    return QStringLiteral("„%1“ ist keine Zahl. Bitte eine Zahl wie 12,5 eingeben oder das Feld leeren.")
        .arg(field);
}

// reason continues the sentence after the field's name. Both places are filled in one pass, so the
// percent sign in "Alarm bei ±%" cannot be taken for a placeholder.
QString StockDataForm::BadMarkText(const QString& field, const QString& reason) {
    return QStringLiteral("„%1“ %2. Bitte eine solche Zahl eingeben oder das Feld leeren.")
        .arg(field, reason);
}
