/*
 * Decides when a price alert fires, checks the marks a user enters and words the rules. Check
 * reads the new price, compares it with each mark that is set and keeps in the caller's AlertState
 * which marks it lay beyond; that memory makes an alert fire on crossing only. RuleText writes
 * numbers with a decimal point, RuleLabel the German way.
 */
#include "model/PriceAlert.h"

#include "model/Holdings.h"
#include "text/FigureText.h"

#include <QLocale>
#include <cmath>

std::optional<double> AlertMarks::Mark(AlertRule rule) const {
    switch (rule) {
    case AlertRule::Above:
        return above;
    case AlertRule::Below:
        return below;
    case AlertRule::Change:
        return percent;
    }
    return std::nullopt;
}

namespace PriceAlert {

std::optional<double> ChangePercent(double price, const QString& change, const QString& previousClose) {
    // A previous close of 0 cannot be divided by, so it falls through to the change, as an
    // unreadable one does.
    if (const auto previous = FigureText::Read(previousClose); previous && *previous != 0)
        return (price - *previous) / *previous * 100.0;
    if (const auto delta = FigureText::Read(change)) {
        // Price 102 with change "+2" means a previous close of 100, so 2 percent.
        const double previous = price - *delta;
        if (previous != 0)
            return *delta / previous * 100.0;
    }
    return std::nullopt;
}

QList<AlertRule> Check(const AlertMarks& marks, AlertState& state, const QString& price,
                       const QString& change, const QString& previousClose) {
    QList<AlertRule> fired;
    const std::optional<double> now = FigureText::Read(price);
    // 0 or below is no price a security trades at, only a service's slip.
    if (!now || !(*now > 0))
        return fired;
    // Fires on the step from not beyond to beyond. With a mark above of 120, the prices 119, 121,
    // 122, 118, 120 fire at 121 and again at the last 120, since reaching the mark counts.
    const auto step = [&](AlertRule rule, bool& beyond, std::optional<bool> isBeyond) {
        if (!isBeyond)
            return; // no mark, or no figure to compare with: nothing changes
        if (*isBeyond && !beyond)
            fired.append(rule);
        beyond = *isBeyond;
    };
    step(AlertRule::Above, state.aboveBeyond,
         marks.above ? std::optional<bool>(*now >= *marks.above) : std::nullopt);
    step(AlertRule::Below, state.belowBeyond,
         marks.below ? std::optional<bool>(*now <= *marks.below) : std::nullopt);
    std::optional<bool> changeBeyond;
    // Absolute values make the mark work both ways: a mark of 5 is reached by +5.2 and by -5.2
    // percent. Without a readable percentage changeBeyond stays empty and the state is kept.
    if (marks.percent)
        if (const auto percent = ChangePercent(*now, change, previousClose))
            changeBeyond = std::abs(*percent) >= std::abs(*marks.percent);
    step(AlertRule::Change, state.changeBeyond, changeBeyond);
    return fired;
}

QString MarkProblem(AlertRule rule, double value) {
    // The finite check also turns away NaN and infinity, so the percent check below only sees
    // positive finite numbers.
    if (!std::isfinite(value) || !(value > 0))
        return QStringLiteral("muss eine Zahl über 0 sein");
    if (rule == AlertRule::Change && !(value < 100))
        return QStringLiteral("muss eine Zahl über 0 und unter 100 sein");
    return {};
}

QString WriteNumber(double value) {
    // QString::number ignores the user's locale, so the text has a decimal point and no thousands
    // separators.
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

QString RuleText(AlertRule rule, double mark) {
    switch (rule) {
    case AlertRule::Above:
        return QStringLiteral("above ") + WriteNumber(mark);
    case AlertRule::Below:
        return QStringLiteral("below ") + WriteNumber(mark);
    case AlertRule::Change:
        return QStringLiteral("change ") + WriteNumber(mark);
    }
    return {};
}

QString RuleLabel(AlertRule rule, double mark) {
    // A mark above or below is a price, written as prices are; the change's
    // mark is the user's percent with the decimals it has.
    switch (rule) {
    case AlertRule::Above:
        return QStringLiteral("Alarm über ") + Holdings::GermanPrice(mark);
    case AlertRule::Below:
        return QStringLiteral("Alarm unter ") + Holdings::GermanPrice(mark);
    case AlertRule::Change:
        return QStringLiteral("Alarm bei ±") + Holdings::GermanNumber(mark) + QStringLiteral(" %");
    }
    return {};
}

} // namespace PriceAlert
