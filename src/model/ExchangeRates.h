#pragma once
#include <QDate>
#include <QHash>
#include <QString>
#include <optional>

// A day's exchange rates against the euro, as the European Central Bank
// publishes them: 1 EUR = rate units of each currency. Any two currencies of
// the table convert through the euro (cross rates).
class ExchangeRates {
public:
    // How many units of the currency one euro buys; EUR itself is 1. None for
    // a currency the table does not hold.
    std::optional<double> PerEuro(const QString& major) const;
    // Units of `to` that one unit of `from` is worth (both major currencies).
    std::optional<double> Rate(const QString& from, const QString& to) const;
    // amount in the currency code as a source gives it (minor units such as
    // "GBp" first divided by 100) in the major currency `to`; none without a rate.
    std::optional<double> Convert(double amount, const QString& code, const QString& to) const;

    void Set(const QString& major, double perEuro) { perEuro_.insert(major, perEuro); }
    bool IsEmpty() const { return perEuro_.isEmpty(); }
    qsizetype Count() const { return perEuro_.size(); }
    const QHash<QString, double>& Table() const { return perEuro_; }

    // The day the rates are of, and the source they came from (its file name,
    // "ecb") with the name it is shown by ("EZB").
    QDate day;
    QString source;
    QString sourceName;

    // "1 EUR = 1,0163 USD, EZB vom 08.07.2022": the rate a value in `code`
    // was converted at into `to`, for a tool tip; "" when none was needed.
    QString RateText(const QString& code, const QString& to) const;

private:
    QHash<QString, double> perEuro_;
};
