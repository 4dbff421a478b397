#pragma once
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// The rows of the main window's list as the model keeps them, laid out for a
// long list: eight bytes per row (which columns have a text, the row's flags,
// where its texts begin), and the texts of all rows in one array that holds
// only the cells with a text (a fresh list of 100,000 securities has one
// each, the symbol). A row's list position is its own index unless it was
// given otherwise; values for the columns' painters and tool tips are kept
// only where there are some.
//
// Texts are given row by row, in column order (Append, then AddText); a
// text set later (SetText) is put in its place too, at the cost of moving
// the texts behind it.
class QuoteRows {
public:
    static constexpr int MostColumns = 26;

    explicit QuoteRows(int columns = 0) : columnCount(columns) {}

    int Columns() const { return columnCount; }
    qsizetype Size() const { return rows.size(); }
    void Reserve(qsizetype rowCount, qsizetype texts);

    void Append(int entry, bool category, int image = 0, bool greyed = false, bool bell = false,
                bool bold = false);
    // A text of the last row, in column order; an empty one takes no room.
    void AddText(int column, const QString& text);
    void SetText(qsizetype row, int column, const QString& text);
    QString Text(qsizetype row, int column) const;

    void SetValue(qsizetype row, int column, const QVariant& value);
    QVariant Value(qsizetype row, int column) const;
    void SetToolTip(qsizetype row, const QString& text);
    QString ToolTip(qsizetype row) const { return toolTips.value(row); }
    // When a security's figures came (seconds since 1970, 0 not yet) and
    // which of the sources named by SetSources gave them: for its tool tip.
    // The times are kept only once any row has one (a fresh list has none).
    void SetSources(const QStringList& names) { sources = names; }
    void SetAge(qsizetype row, qint64 fetchedSeconds, int source);
    qint64 Fetched(qsizetype row) const;
    QString Source(qsizetype row) const;

    int Entry(qsizetype row) const { return entries.value(row, int(row)); }
    bool Category(qsizetype row) const { return rows[row].bits & CategoryBit; }
    int Image(qsizetype row) const { return int(rows[row].bits >> ImageShift); }
    bool Greyed(qsizetype row) const { return rows[row].bits & GreyedBit; }
    bool Bell(qsizetype row) const { return rows[row].bits & BellBit; }
    bool Bold(qsizetype row) const { return rows[row].bits & BoldBit; }
    void SetGreyed(qsizetype row, bool on) { Set(row, GreyedBit, on); }
    void SetBell(qsizetype row, bool on) { Set(row, BellBit, on); }

    // Row r of both holds the same (flags, texts, values, tool tip).
    bool SameRow(const QuoteRows& other, qsizetype r) const;

private:
    // bits: bit c (below MostColumns) column c has a text; then the flags and the image (0 to 3).
    static constexpr quint32 TextBits = (quint32(1) << MostColumns) - 1;
    static constexpr quint32 CategoryBit = quint32(1) << 26;
    static constexpr quint32 GreyedBit = quint32(1) << 27;
    static constexpr quint32 BellBit = quint32(1) << 28;
    static constexpr quint32 BoldBit = quint32(1) << 29;
    static constexpr int ImageShift = 30;
    struct Row {
        quint32 bits = 0;
        quint32 firstText : 29 = 0;    // its first text in `texts`
        quint32 sourcePlusOne : 3 = 0; // of SetAge, 0: none
    };
    // Where column's text of the row stands in texts (or would stand).
    static qsizetype TextIndex(const Row& row, int column);
    void Set(qsizetype row, quint32 bit, bool on) {
        rows[row].bits = on ? rows[row].bits | bit : rows[row].bits & ~bit;
    }

    int columnCount = 0;
    QList<Row> rows;
    QList<QString> texts;
    QList<QVariant> values; // rows x columns once any is set
    QHash<qsizetype, QString> toolTips;
    QHash<qsizetype, int> entries; // the rows whose list position is not their index
    QStringList sources;
    QList<qint64> ages; // per row: the time the figures came, once any row's have come
};
