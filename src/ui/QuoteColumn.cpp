/*
 * Builds the column descriptions for the main window's lists and works out the one figure that is
 * computed rather than read. Standard sets up its columns as data whose text functions read an
 * entry at the time they are called, so a column holds no quote itself. The percent column passes
 * two of the quote's texts through PercentChange.
 */
#include "QuoteColumn.h"

#include "Sparkline.h"

#include "model/Holdings.h"
#include "model/QuoteEntry.h"
#include "text/FigureText.h"

#include <cmath>

namespace QuoteColumns {

namespace {
// The member pointer is captured by value, so one helper can serve differing string members of
// QuoteFigures. The heading is read as UTF-8 because some, such as "Eröff.", hold umlauts.
QuoteColumn Figure(const char* id, const char* header, int width, QString QuoteFigures::*field) {
    QuoteColumn c;
    c.id = QString::fromLatin1(id);
    c.header = QString::fromUtf8(header);
    c.startWidth = width;
    c.optional = true;
    c.figure = true;
    c.text = [field](const QuoteEntry& e) { return e.Quote().*field; };
    return c;
}
} // namespace

QList<QuoteColumn> Standard() {
    QList<QuoteColumn> columns;
    QuoteColumn name;
    name.id = QStringLiteral("name");
    name.header = QStringLiteral("Name");
    name.startWidth = 80;
    name.text = [](const QuoteEntry& e) { return e.symbol; };
    columns.append(name);
    QuoteColumn price;
    price.id = QStringLiteral("price");
    price.header = QStringLiteral("Kurs");
    price.startWidth = 60;
    price.figure = true;
    price.text = [](const QuoteEntry& e) { return e.Quote().price; };
    columns.append(price);
    QuoteColumn change;
    change.id = QStringLiteral("change");
    change.header = QStringLiteral("Veränderung");
    change.startWidth = 110;
    change.colour = QuoteColumn::Colour::Signed;
    change.figure = true;
    change.text = [](const QuoteEntry& e) { return e.Quote().change; };
    columns.append(change);

    // Shown on request, after the three above.
    columns.append(Figure("time", "Zeit", 60, &QuoteFigures::time)); // "10:45am" from the US service
    columns.append(Figure("high", "Hoch", 50, &QuoteFigures::high));
    columns.append(Figure("low", "Tief", 50, &QuoteFigures::low));
    columns.append(Figure("open", "Eröff.", 50, &QuoteFigures::openPrice));
    columns.append(Figure("previous", "Vortag", 50, &QuoteFigures::previousClose));
    columns.append(Figure("wkn", "WKN", 50, &QuoteFigures::wkn));
    QuoteColumn percent;
    percent.id = QStringLiteral("percent");
    percent.header = QStringLiteral("%");
    percent.startWidth = 40;
    percent.optional = true;
    percent.colour = QuoteColumn::Colour::Signed;
    percent.figure = true;
    // Worked out anew from the change and the previous close on each call; an empty result leaves
    // the cell blank.
    percent.text = [](const QuoteEntry& e) {
        return PercentChange(e.Quote().change, e.Quote().previousClose);
    };
    columns.append(percent);
    // The security's name as the last quote (or the search that found it) gave it.
    QuoteColumn description = Figure("description", "Bezeichnung", 120, &QuoteFigures::name);
    description.figure = false; // a name, not a figure: it keeps its width
    columns.append(description);
    columns.append(Sparkline::Column());
    return columns;
}

// Sets no text function, so QuoteListModel::Sortable answers false for it and a click on its
// heading does not sort.
QuoteColumn Headline(const QString& header) {
    QuoteColumn c;
    c.id = QStringLiteral("headline");
    c.header = header;
    c.startWidth = 240;
    return c;
}

QString PercentChange(const QString& change, const QString& previousClose) {
    const std::optional<double> delta = FigureText::Read(change);
    const std::optional<double> base = FigureText::Read(previousClose);
    if (!delta || !base || *base == 0.0)
        return {};
    // Rounded before the sign is chosen: -1.2 on 150 gives -8 tenths, so -0.8 and "-0,8", while
    // -0.04 on 100 rounds to zero and gets no sign. The absolute value below also drops the minus
    // of a negative zero.
    const double percent = std::round(*delta / *base * 1000.0) / 10.0;
    QString text = Holdings::GermanFixed(std::abs(percent), 1);
    if (percent > 0)
        text.prepend(QLatin1Char('+'));
    else if (percent < 0)
        text.prepend(QLatin1Char('-'));
    return text;
}

} // namespace QuoteColumns
