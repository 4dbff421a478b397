#pragma once
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

class QPainter;
class QPalette;
class QRect;
class QuoteEntry;

// One column of the main window's list, described as data: what its heading
// says, how wide it starts, and how the text (or the picture) of its cell is
// made from an entry. The "Kurse" list is built from the table of these
// (QuoteColumns::Standard), so a new column is one more row of that table:
//
//   {"wert", "Wert", 70, true, Colour::Plain, Qt::AlignRight,
//    [](const QuoteEntry& e) { return ...; }}
//
// and a column that draws itself (a small chart, say) gives value and paint:
// value takes what the painter needs from the entry, paint draws it into the cell.
//
// text and value run while the window holds the WatchList's lock: they only
// read the entry (or data of their own), never block and never show anything.
// paint runs while the list paints, without the lock, on what value returned.
// Neither is called for a category heading.
struct QuoteColumn {
    enum class Colour {
        Plain, // the window's text colour (the selection's text colour on a selected row)
        Signed // red when the text begins with "-", green otherwise
    };
    // What the painter of a cell may want to know about its row.
    struct PaintState {
        const QPalette* palette = nullptr;
        bool highlighted = false; // the row is selected
        bool greyed = false;      // the row's figures did not come in the last update
    };
    using TextOf = std::function<QString(const QuoteEntry&)>;
    using ValueOf = std::function<QVariant(const QuoteEntry&)>;
    using Painter =
        std::function<void(QPainter&, const QRect& cell, const QVariant& value, const PaintState&)>;

    QString id;            // key in the user's settings; never shown
    QString header;        // the heading
    int startWidth = 60;   // in the handheld's pixels (the window scales them to its font)
    bool optional = false; // shown only when the user asks for it (the heading's context menu)
    Colour colour = Colour::Plain;
    Qt::Alignment alignment = Qt::AlignLeft;
    // A figure: the column grows to its widest text when the list is filled.
    bool figure = false;
    // Our own figures (Wert, Gewinn, the headings' sums): a text too wide for
    // the cell ends in "…" and shows whole in a tool tip, never cut silently.
    bool elide = false;
    TextOf text;   // the cell's text; no text function: the cell stays empty
    ValueOf value; // optional: data for paint, kept with the cell
    Painter paint; // optional: draws the cell instead of its text
};

namespace QuoteColumns {
// The columns of "Kurse" in their order: the three that are always there
// ("Name" the symbol, "Kurs", "Veränderung"), then those the user may show
// (among them "Bezeichnung", the security's name).
QList<QuoteColumn> Standard();

// The column of "News": the headline, under the news source's name.
QuoteColumn Headline(const QString& header);

// The change in percent of the previous close, one decimal, with its sign
// ("+2,4", "-0,8", "0,0"); "" when either figure is missing or unreadable, or
// the previous close is 0.
QString PercentChange(const QString& change, const QString& previousClose);
} // namespace QuoteColumns
