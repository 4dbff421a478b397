#pragma once
#include "QuoteColumn.h"
#include "QuoteRows.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// The rows of the main window's list as a table model: the window takes a
// snapshot of the WatchList (or the headlines) under its lock and hands it
// over here, so that the view and its painter never touch the document.
//
// The model holds only the columns that are shown: a hidden column is not
// in the table at all, so that a screen reader does not announce it.
//
// A new snapshot with the same rows as before (same kinds, same first texts)
// changes the rows in place and reports the changed ones (dataChanged); any
// other snapshot replaces the whole table (a reset).
//
// Sorting by a column keeps the categories where they are and orders the
// securities below each heading up to the next one; the snapshot's own
// order (the list's order) is kept and comes back when sorting is cleared.
class QuoteListModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // Data roles (column 0 holds the row's flags; any column answers them).
    static constexpr int CategoryRole = Qt::UserRole + 1; // bool: a category heading on "Kurse"
    static constexpr int ImageRole = Qt::UserRole + 2;    // int: 0 blank, 1 the web-page symbol
    static constexpr int ValueRole = Qt::UserRole + 3;    // a cell's value for its column's painter
    static constexpr int GreyedRole = Qt::UserRole + 4;   // bool: the figures did not come
    static constexpr int BellRole = Qt::UserRole + 5;     // bool: an alert fired (a bell instead of the icon)
    static constexpr int EntryRole = Qt::UserRole + 6;    // int: the row's position in the list
    static constexpr int BoldRole = Qt::UserRole + 7;     // bool: an unread headline, drawn bold

    // One row given on its own (QuoteRows is what the window hands over).
    struct Row {
        int entry = -1; // position in the list (WatchList entries or headlines)
        bool category = false;
        int image = 0;
        bool greyed = false;
        bool bell = false;
        bool bold = false;
        QStringList texts;      // one per column; missing ones are empty
        QList<QVariant> values; // one per column or none
        QString toolTip;
        QDateTime fetched; // when the figures came: the tool tip tells their age
        QString source;    // where they come from
    };

    // A security's tool tip at the time now: "Stand 14:32, vor 12 Min.",
    // the source of its figures, and why it is grey (reason).
    static QString ToolTipOf(const QDateTime& fetched, const QString& source, const QString& reason,
                             const QDateTime& now);

    explicit QuoteListModel(QObject* parent = nullptr);

    // Sets the columns and empties the table.
    void SetColumns(const QList<QuoteColumn>& columns);
    const QList<QuoteColumn>& Columns() const { return columns; }
    int ColumnOf(const QString& id) const;

    // The rows in the list's order; see above for in place or anew.
    void SetRows(QuoteRows rows);
    void SetRows(const QList<Row>& rows);
    void Clear();

    // The list position of a row of the table (-1 outside) and back.
    int EntryAt(int row) const;
    int RowOfEntry(int entry) const;

    // Sorting inside the categories by the column with this id; "" the list's order.
    void SortBy(const QString& columnId, Qt::SortOrder order);
    QString SortColumnId() const { return sortId; }
    Qt::SortOrder SortOrder() const { return sortOrder; }
    // A column can be sorted by when its cells have texts.
    bool Sortable(int column) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    bool SameShape(const QuoteRows& other) const;
    // The table's order for the current sorting; empty for the list's own.
    QList<int> SortedOrder() const;
    // Puts the rows into the sorted order, telling the views (their selection follows).
    void Reorder();
    // The index into rows of a table row, -1 outside.
    qsizetype RowAt(int row) const;
    void SetOrder(QList<int> newOrder);

    QList<QuoteColumn> columns;
    QuoteRows rows; // in the list's order
    // Both empty while the table shows the list's own order.
    QList<int> order;    // table row -> index into rows
    QList<int> position; // index into rows -> table row
    qsizetype OrderAt(int tableRow) const { return order.isEmpty() ? tableRow : order[tableRow]; }
    int PositionOf(qsizetype listRow) const { return position.isEmpty() ? int(listRow) : position[listRow]; }
    static bool IsIdentity(const QList<int>& sorted);
    QString sortId; // "" unsorted
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
};
