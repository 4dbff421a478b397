/*
 * Keeps a snapshot of rows in the list's own order and shows it to the views through an optional
 * permutation. A new snapshot is first compared with the old one: a different shape resets the
 * model, the same shape is taken over in place, sorted again and reported by runs of changed rows.
 * Table rows and indices into the snapshot differ while a sorting is active, so accesses go
 * through OrderAt and PositionOf. Those two lists must be rebuilt whenever rows or the sorting
 * change.
 */
#include "QuoteListModel.h"

#include "text/FigureText.h"

#include <algorithm>
#include <optional>

namespace {
// A cell's figure for sorting: the whole text, or its first word ("+12,30
// (+4,1 %)" sorts by the amount).
std::optional<double> SortFigure(const QString& text) {
    if (std::optional<double> value = FigureText::Read(text))
        return value;
    // A blank at 0 or none at all (-1) leaves no first word to read, so the text then counts as a
    // word.
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    return blank > 0 ? FigureText::Read(text.left(blank)) : std::nullopt;
}

// Figures before words, and empty cells last whichever way the column is sorted.
int CompareCells(const QString& a, const QString& b, bool descending) {
    // Decided before the direction is looked at, which keeps empty cells at the end in a
    // descending sort too.
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() == b.isEmpty() ? 0 : a.isEmpty() ? 1 : -1;
    const std::optional<double> x = SortFigure(a);
    const std::optional<double> y = SortFigure(b);
    int result;
    if (x && y)
        result = *x < *y ? -1 : *x > *y ? 1 : 0;
    else if (x || y)
        return x ? -1 : 1;
    else
        result = a.compare(b, Qt::CaseInsensitive);
    // Only two figures or two words get here; a mixed pair has returned above, so figures also
    // lead when descending.
    return descending ? -result : result;
}
} // namespace

QuoteListModel::QuoteListModel(QObject* parent) : QAbstractItemModel(parent) {}

QString QuoteListModel::ToolTipOf(const QDateTime& fetched, const QString& source, const QString& reason,
                                  const QDateTime& now) {
    QStringList lines;
    if (fetched.isValid()) {
        // A fetch time later than now, as after the clock was set back, counts as zero minutes.
        const qint64 minutes = std::max<qint64>(0, fetched.secsTo(now)) / 60;
        // 70 minutes give "vor 1 Std. 10 Min."; 59 still give "vor 59 Min.".
        const QString age = minutes < 1 ? QStringLiteral("gerade eben")
                            : minutes < 60
                                ? QStringLiteral("vor %1 Min.").arg(minutes)
                                : QStringLiteral("vor %1 Std. %2 Min.").arg(minutes / 60).arg(minutes % 60);
        lines << QStringLiteral("Stand ") + fetched.toString(QStringLiteral("HH:mm")) + QStringLiteral(", ") +
                     age;
    } else if (!source.isEmpty()) {
        lines << QStringLiteral("Noch keine Zahlen seit dem Start");
    }
    if (!source.isEmpty())
        lines << QStringLiteral("Quelle: ") + source;
    if (!reason.isEmpty())
        lines << reason;
    // With no time, source or reason this is empty, which data() turns into no tool tip.
    return lines.join(QLatin1Char('\n'));
}

void QuoteListModel::SetColumns(const QList<QuoteColumn>& newColumns) {
    beginResetModel();
    columns = newColumns;
    rows = QuoteRows(int(columns.size()));
    // The old permutation refers to rows that are gone. The sorting itself survives if its column
    // is still among the new ones, and the next SetRows applies it.
    SetOrder({});
    if (ColumnOf(sortId) < 0)
        sortId.clear();
    endResetModel();
}

int QuoteListModel::ColumnOf(const QString& id) const {
    // An empty id means unsorted and must not match a column.
    if (id.isEmpty())
        return -1;
    for (int c = 0; c < columns.size(); ++c)
        if (columns[c].id == id)
            return c;
    return -1;
}

// Compares kind, entry and first text at each list position. A renamed, inserted or moved row
// therefore leads to a reset, while other differences are left to SameRow.
bool QuoteListModel::SameShape(const QuoteRows& other) const {
    if (other.Size() != rows.Size() || other.Columns() != rows.Columns())
        return false;
    for (qsizetype r = 0; r < rows.Size(); ++r)
        if (other.Category(r) != rows.Category(r) || other.Entry(r) != rows.Entry(r) ||
            other.Text(r, 0) != rows.Text(r, 0))
            return false;
    return true;
}

void QuoteListModel::SetRows(const QList<Row>& given) {
    QuoteRows table(int(columns.size()));
    qsizetype texts = 0;
    // The texts are counted first so that the table can reserve its room in one go.
    for (const Row& row : given)
        texts += row.texts.size();
    table.Reserve(given.size(), texts);
    for (const Row& row : given) {
        table.Append(row.entry, row.category, row.image, row.greyed, row.bell, row.bold);
        for (int c = 0; c < row.texts.size(); ++c)
            table.AddText(c, row.texts[c]);
        for (int c = 0; c < row.values.size(); ++c)
            table.SetValue(table.Size() - 1, c, row.values[c]);
        table.SetToolTip(table.Size() - 1, row.toolTip);
        if (row.fetched.isValid() || !row.source.isEmpty()) {
            QStringList names{row.source};
            table.SetSources(names);
            table.SetAge(table.Size() - 1, row.fetched.isValid() ? row.fetched.toSecsSinceEpoch() : 0, 0);
        }
    }
    SetRows(std::move(table));
}

// Takes over a snapshot and tells the views as little as it can; if no row differs, the old table
// stays and no signal goes out.
void QuoteListModel::SetRows(QuoteRows newRows) {
    if (!SameShape(newRows)) {
        beginResetModel();
        rows = std::move(newRows);
        // Must follow the move: SortedOrder reads the texts of the new rows.
        SetOrder(SortedOrder());
        endResetModel();
        return;
    }
    // Gathered before the move, while old and new rows can still be compared.
    QList<int> changed; // list positions
    for (qsizetype r = 0; r < rows.Size(); ++r)
        if (!rows.SameRow(newRows, r))
            changed.append(int(r));
    if (changed.isEmpty())
        return;
    // The same rows in the same places: the new ones take over, the views keep their rows.
    rows = std::move(newRows);
    // A changed figure can move its row in a sorted table, so the order is settled before the
    // changed rows are turned into table positions.
    Reorder();
    // The changed rows as runs of neighbouring table rows.
    QList<int> at;
    at.reserve(changed.size());
    for (int r : changed)
        at.append(PositionOf(r));
    // Neighbours in the list may lie apart in the table. Positions 4, 2, 7, 3 become 2, 3, 4, 7
    // and are reported as 2 to 4 and then 7.
    std::sort(at.begin(), at.end());
    for (qsizetype i = 0; i < at.size();) {
        qsizetype j = i;
        while (j + 1 < at.size() && at[j + 1] == at[j] + 1)
            ++j;
        Q_EMIT dataChanged(index(at[i], 0), index(at[j], int(columns.size()) - 1));
        i = j + 1;
    }
}

// Goes through SetRows, so clearing a table that is already empty, with the same number of
// columns, sends no reset.
void QuoteListModel::Clear() {
    SetRows(QuoteRows(int(columns.size())));
}

int QuoteListModel::EntryAt(int row) const {
    const qsizetype r = RowAt(row);
    return r >= 0 ? rows.Entry(r) : -1;
}

int QuoteListModel::RowOfEntry(int entry) const {
    // The rows of a snapshot usually are the list's entries in their order.
    if (entry >= 0 && entry < rows.Size() && rows.Entry(entry) == entry)
        return PositionOf(entry);
    // Otherwise the rows are searched from the top, and the first with this entry counts.
    for (int r = 0; r < rows.Size(); ++r)
        if (rows.Entry(r) == entry)
            return PositionOf(r);
    return -1;
}

bool QuoteListModel::IsIdentity(const QList<int>& sorted) {
    for (int t = 0; t < sorted.size(); ++t)
        if (sorted[t] != t)
            return false;
    return true;
}

// Expects a permutation of all the rows, or an empty list for the list's own order. It must run
// after rows has its new size, since position is sized from it.
void QuoteListModel::SetOrder(QList<int> newOrder) {
    // The list's own order is kept as none: a long unsorted list costs nothing here.
    bool identity = true;
    for (int t = 0; identity && t < newOrder.size(); ++t)
        identity = newOrder[t] == t;
    order.clear();
    position.clear();
    if (identity)
        return;
    order = std::move(newOrder);
    // The inverse of order: {2, 0, 1} gives position {1, 2, 0}, so list row 2 is found at table
    // row 0.
    position = QList<int>(rows.Size(), -1);
    for (int t = 0; t < order.size(); ++t)
        position[order[t]] = t;
}

qsizetype QuoteListModel::RowAt(int row) const {
    return row >= 0 && row < rows.Size() ? OrderAt(row) : -1;
}

bool QuoteListModel::Sortable(int column) const {
    return column >= 0 && column < columns.size() && bool(columns[column].text);
}

// An unknown or unsortable column clears the sorting instead of keeping the previous one.
void QuoteListModel::SortBy(const QString& columnId, Qt::SortOrder newOrder) {
    sortId = Sortable(ColumnOf(columnId)) ? columnId : QString();
    sortOrder = newOrder;
    Reorder();
}

// A column outside the table, such as Qt's -1, brings back the list's own order.
void QuoteListModel::sort(int column, Qt::SortOrder newOrder) {
    SortBy(column >= 0 && column < columns.size() ? columns[column].id : QString(), newOrder);
}

QList<int> QuoteListModel::SortedOrder() const {
    const int column = ColumnOf(sortId);
    if (column < 0)
        return {}; // the list's own order
    QList<int> sorted(rows.Size());
    for (int r = 0; r < rows.Size(); ++r)
        sorted[r] = r;
    const bool descending = sortOrder == Qt::DescendingOrder;
    // Compares indices into rows, not table rows, so the result does not depend on the order now
    // shown.
    const auto before = [&](int a, int b) {
        return CompareCells(rows.Text(a, column), rows.Text(b, column), descending) < 0;
    };
    // Each run of securities between two headings on its own; ties keep the list's order.
    auto begin = sorted.begin();
    // With headings at 0 and 3, and the texts B, A below the first and D, C below the second, an
    // ascending sort gives {0, 2, 1, 3, 5, 4}.
    while (begin != sorted.end()) {
        if (rows.Category(*begin)) {
            ++begin;
            continue;
        }
        auto end = std::find_if(begin, sorted.end(), [&](int r) { return rows.Category(r); });
        std::stable_sort(begin, end, before);
        begin = end;
    }
    return sorted;
}

// Does nothing when the order would stay the same. SetRows calls it with the new rows already in
// place; the old order still fits them because SameShape has found the same number of rows.
void QuoteListModel::Reorder() {
    QList<int> sorted = SortedOrder();
    // std::equal rather than QList's ==, which hands an empty list's null data to memcmp.
    if (std::equal(sorted.cbegin(), sorted.cend(), order.cbegin(), order.cend()) ||
        (order.isEmpty() && IsIdentity(sorted)))
        return;
    // Has to go out before the persistent indexes are read, as views and selection models may
    // create some in answer to it.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The views' selection and current row stay with their rows.
    const QModelIndexList before = persistentIndexList();
    // Each index is noted by its list row while the old order still stands; after SetOrder that
    // link would be lost.
    QList<int> listRows;
    listRows.reserve(before.size());
    for (const QModelIndex& i : before)
        listRows.append(i.row() < rows.Size() ? OrderAt(i.row()) : -1);
    SetOrder(std::move(sorted));
    QModelIndexList after;
    after.reserve(before.size());
    // With the new order {2, 0, 1}, an index that stood on list row 1 moves to table row 2 and
    // keeps its column.
    for (qsizetype i = 0; i < before.size(); ++i)
        after.append(listRows[i] >= 0 ? index(PositionOf(listRows[i]), before[i].column()) : QModelIndex());
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QModelIndex QuoteListModel::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || row >= rows.Size() || column < 0 || column >= columns.size())
        return {};
    return createIndex(row, column);
}

QModelIndex QuoteListModel::parent(const QModelIndex&) const {
    return {};
}

// Only the root has rows: a valid parent must answer 0, or the flat table would look like a tree.
int QuoteListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows.Size());
}

int QuoteListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns.size());
}

QVariant QuoteListModel::data(const QModelIndex& index, int role) const {
    const qsizetype r = index.isValid() ? RowAt(index.row()) : -1;
    if (r < 0)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return rows.Text(r, index.column());
    case Qt::ToolTipRole: {
        // 0 stands for figures that never came, and gives an invalid time below.
        const qint64 fetched = rows.Fetched(r);
        // A heading shows its stored tip as it is; a security's is composed when asked for, so its
        // age is current without any dataChanged.
        const QString tip =
            rows.Category(r) ? rows.ToolTip(r)
                             : ToolTipOf(fetched > 0 ? QDateTime::fromSecsSinceEpoch(fetched) : QDateTime(),
                                         rows.Source(r), rows.ToolTip(r), QDateTime::currentDateTime());
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(columns[index.column()].alignment | Qt::AlignVCenter);
    case ValueRole:
        return rows.Value(r, index.column());
    case CategoryRole:
        return rows.Category(r);
    case ImageRole:
        return rows.Image(r);
    case GreyedRole:
        return rows.Greyed(r);
    case BellRole:
        return rows.Bell(r);
    case EntryRole:
        return rows.Entry(r);
    case BoldRole:
        return rows.Bold(r);
    default:
        return {};
    }
}

// Changes one cell's text or a row's flag in the snapshot. The row keeps its place even if the
// text is in the sorted column, as Reorder is not called here.
bool QuoteListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.row() >= rows.Size())
        return false;
    const qsizetype r = OrderAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        rows.SetText(r, index.column(), value.toString());
        break;
    case BellRole:
        rows.SetBell(r, value.toBool());
        break;
    case GreyedRole:
        rows.SetGreyed(r, value.toBool());
        break;
    default:
        return false;
    }
    // Reported for the whole row, since the bell and the grey belong to the row and not to the
    // column of the index.
    Q_EMIT dataChanged(this->index(index.row(), 0), this->index(index.row(), int(columns.size()) - 1),
                       {role});
    return true;
}

// Only the horizontal headings have data; their alignment follows that of the column's cells.
QVariant QuoteListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columns.size())
        return {};
    if (role == Qt::DisplayRole)
        return columns[section].header;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(columns[section].alignment | Qt::AlignVCenter);
    return {};
}

// Cells are not marked editable, so the views open no editor; setData serves calls from code.
Qt::ItemFlags QuoteListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
