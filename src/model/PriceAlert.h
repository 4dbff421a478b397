#pragma once
#include <QList>
#include <QString>
#include <optional>

// Price alerts of one security: a mark above, a mark below, and a change in
// percent of the previous close. An alert fires when a new price lies beyond
// its mark while the price before did not (or there was none yet), and fires
// again only after a price has come back across.
enum class AlertRule { Above, Below, Change };

struct AlertMarks {
    std::optional<double> above;   // "Alarm über": the price reaches or passes it
    std::optional<double> below;   // "Alarm unter": the price reaches or falls under it
    std::optional<double> percent; // "Alarm bei ±%": |change| in % of the previous close reaches it

    bool Any() const { return above || below || percent; }
    std::optional<double> Mark(AlertRule rule) const;
    bool operator==(const AlertMarks&) const = default;
};

// Which marks the last price that read as a number lay beyond. Kept beside
// the history (AlertSides), so that a start does not fire again what fired
// before it; a changed mark starts afresh: its first price beyond it fires.
struct AlertState {
    bool aboveBeyond = false;
    bool belowBeyond = false;
    bool changeBeyond = false;
    bool operator==(const AlertState&) const = default;
};

// One alert that a run set off, for the notification and the terminal ticker.
struct FiredAlert {
    QString symbol;
    QString name;
    AlertRule rule = AlertRule::Above;
    double mark = 0;
    QString price; // as the source delivered it
};

namespace PriceAlert {
// The figures are read as FigureText reads them.
// The change in percent of the previous close: from previousClose when it reads
// as a number other than 0, else from price − change.
std::optional<double> ChangePercent(double price, const QString& change, const QString& previousClose);

// Looks at a newly stored price, moves the state on and returns the rules that
// fired, in the order above, below, change. A price that does not read as a
// number above 0 fires nothing and leaves the state as it was.
QList<AlertRule> Check(const AlertMarks& marks, AlertState& state, const QString& price,
                       const QString& change, const QString& previousClose);

// "above 120", "below 80", "change 5": the rule as the terminal ticker prints it.
QString RuleText(AlertRule rule, double mark);
// "Alarm über 120", "Alarm unter 80", "Alarm bei ±5 %": the rule as the window shows it.
QString RuleLabel(AlertRule rule, double mark);

// Why value cannot be the mark of the rule ("" when it can): marks are
// positive finite numbers, a percentage lies between 0 and 100 exclusive.
QString MarkProblem(AlertRule rule, double value);

// A number for a file or a machine: decimal point, the shortest text that reads back the same.
QString WriteNumber(double value);
} // namespace PriceAlert
