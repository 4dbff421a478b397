#pragma once
#include "model/QuoteEntry.h"

#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;

// The small form of a security's own data: "Stück", "Kaufkurs", "Alarm über",
// "Alarm unter", "Alarm bei ±%". Numbers are typed the German way (a decimal
// comma; a point works too); an empty field is unset.
class StockDataForm : public QWidget {
    Q_OBJECT
public:
    explicit StockDataForm(QWidget* parent = nullptr);

    // Shows the data of the security named (the heading of the form); an empty
    // symbol clears the form and disables it (no security marked).
    void Show(const QString& symbol, const StockData& data);
    QString Symbol() const { return symbol; }

    // The data as typed; none when a field holds something that is no number,
    // or an alert mark that cannot be (0 or below, a percentage from 100 up):
    // problem then gets the German message that names the field and why.
    std::optional<StockData> Data(QString* problem = nullptr) const;

    // A number as the user types it: "1.234,5", "1234,5" and "1234.5" all read.
    static std::optional<double> ReadTyped(const QString& text, bool* bad);
    // The message for a field that holds no number.
    static QString NotANumberText(const QString& field);
    // The message for an alert field whose number cannot be its mark.
    static QString BadMarkText(const QString& field, const QString& reason);
    // A number as the form shows it: decimal comma, no thousands points.
    static QString Typed(const std::optional<double>& value);

    // The form in a dialog of its own (the row's context menu in the main
    // window). True when the user took it with OK; data then holds what was typed.
    static bool EditInDialog(QWidget* parent, const QString& symbol, StockData& data);

    QLineEdit* Field(int i) const { return fields[i]; }
    static constexpr int FieldCount = 5;

Q_SIGNALS:
    // A field was left after a change (Enter or focus out).
    void Edited();

private:
    QString symbol;
    QLabel* heading = nullptr;
    QLineEdit* fields[FieldCount] = {};
};
