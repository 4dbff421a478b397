/*
 * Keeps rows as small records that point into one shared array of texts. A row's bit mask tells
 * which columns have a text, and counting the bits below a column finds that text's place. Rows
 * are built by Append followed by AddText; a later SetText shifts the start index of the rows
 * behind it. Painter values and fetch times have arrays of their own, empty until the first one is
 * set.
 */
#include "QuoteRows.h"

#include <bit>

// Call it before appending: SetValue and SetAge also size their arrays by the capacity of rows
// when they first need them.
void QuoteRows::Reserve(qsizetype rowCount, qsizetype textCount) {
    rows.reserve(rowCount);
    texts.reserve(textCount);
}

void QuoteRows::Append(int entry, bool category, int image, bool greyed, bool bell, bool bold) {
    Row row;
    row.firstText = int(texts.size());
    row.bits = (category ? CategoryBit : 0) | (greyed ? GreyedBit : 0) | (bell ? BellBit : 0) |
               (bold ? BoldBit : 0) | (quint32(image & 3) << ImageShift);
    if (entry != rows.size())
        entries.insert(rows.size(), entry);
    rows.append(row);
}

// With texts in columns 0, 2 and 5, column 5 masks the bits below it, counts two and gives
// firstText + 2.
qsizetype QuoteRows::TextIndex(const Row& row, int column) {
    return row.firstText + std::popcount(row.bits & TextBits & ((quint32(1) << column) - 1));
}

void QuoteRows::AddText(int column, const QString& text) {
    Row& row = rows.last();
    // Appending is right only while neither this column nor a later one has a text; otherwise the
    // shift leaves a nonzero rest.
    if (text.isEmpty() || column < 0 || column >= MostColumns || ((row.bits & TextBits) >> column) != 0) {
        if (!text.isEmpty())
            SetText(rows.size() - 1, column, text); // out of order
        return;
    }
    row.bits |= quint32(1) << column;
    texts.append(text);
}

void QuoteRows::SetText(qsizetype r, int column, const QString& text) {
    if (r < 0 || r >= rows.size() || column < 0 || column >= MostColumns)
        return;
    Row& row = rows[r];
    const quint32 bit = quint32(1) << column;
    const qsizetype at = TextIndex(row, column);
    if (row.bits & bit) {
        if (text.isEmpty()) {
            texts.remove(at);
            row.bits &= ~bit;
            for (qsizetype k = r + 1; k < rows.size(); ++k)
                --rows[k].firstText;
        } else {
            texts[at] = text;
        }
        return;
    }
    if (text.isEmpty())
        return;
    texts.insert(at, text);
    row.bits |= bit;
    // Rows without a text move too, so that their start is right once they get one.
    for (qsizetype k = r + 1; k < rows.size(); ++k)
        ++rows[k].firstText;
}

QString QuoteRows::Text(qsizetype r, int column) const {
    if (r < 0 || r >= rows.size() || column < 0 || column >= MostColumns)
        return {};
    const Row& row = rows[r];
    return (row.bits >> column) & 1 ? texts[TextIndex(row, column)] : QString();
}

void QuoteRows::SetValue(qsizetype r, int column, const QVariant& value) {
    if (r < 0 || r >= rows.size() || column < 0 || column >= columnCount)
        return;
    if (values.isEmpty()) {
        if (!value.isValid())
            return;
        values.resize(rows.capacity() * columnCount);
    }
    if (values.size() < (r + 1) * columnCount)
        values.resize((r + 1) * columnCount);
    values[r * columnCount + column] = value;
}

QVariant QuoteRows::Value(qsizetype r, int column) const {
    // Row 3, column 2 of 5 columns is at 17. A negative row gives a negative index, as column is
    // below columnCount.
    const qsizetype at = r * columnCount + column;
    return column >= 0 && column < columnCount && at >= 0 && at < values.size() ? values[at] : QVariant();
}

void QuoteRows::SetAge(qsizetype r, qint64 fetchedSeconds, int source) {
    if (r < 0 || r >= rows.size())
        return;
    // Stored before the early return, so the source is kept even without a time; three bits hold
    // "none" and sources 0 to 6.
    rows[r].sourcePlusOne = quint32(source + 1) & 7;
    if (fetchedSeconds == 0 && ages.size() <= r)
        return; // not yet: nothing to keep
    if (ages.size() <= r)
        ages.resize(std::max(rows.capacity(), r + 1));
    ages[r] = fetchedSeconds;
}

qint64 QuoteRows::Fetched(qsizetype r) const {
    return r >= 0 && r < ages.size() ? ages[r] : 0;
}

QString QuoteRows::Source(qsizetype r) const {
    const int source = r >= 0 && r < rows.size() ? int(rows[r].sourcePlusOne) - 1 : -1;
    return source >= 0 ? sources.value(source) : QString();
}

void QuoteRows::SetToolTip(qsizetype r, const QString& text) {
    if (text.isEmpty())
        toolTips.remove(r);
    else
        toolTips.insert(r, text);
}

bool QuoteRows::SameRow(const QuoteRows& other, qsizetype r) const {
    const Row& a = rows[r];
    const Row& b = other.rows[r];
    if (Entry(r) != other.Entry(r) || a.bits != b.bits || ToolTip(r) != other.ToolTip(r) ||
        Fetched(r) != other.Fetched(r) || Source(r) != other.Source(r))
        return false;
    // Equal bits mean the same columns, so the k-th texts belong together even where firstText
    // differs.
    for (int k = 0, n = std::popcount(a.bits & TextBits); k < n; ++k)
        if (texts[a.firstText + k] != other.texts[b.firstText + k])
            return false;
    for (int c = 0; c < std::max(columnCount, other.columnCount); ++c)
        if (Value(r, c) != other.Value(r, c))
            return false;
    return true;
}
