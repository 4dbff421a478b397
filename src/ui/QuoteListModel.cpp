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
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    return blank > 0 ? FigureText::Read(text.left(blank)) : std::nullopt;
}

// Figures before words, and empty cells last whichever way the column is sorted.
int CompareCells(const QString& a, const QString& b, bool descending) {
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
    return descending ? -result : result;
}
} // namespace

QuoteListModel::QuoteListModel(QObject* parent) : QAbstractItemModel(parent) {}

void QuoteListModel::SetColumns(const QList<QuoteColumn>& newColumns) {
    beginResetModel();
    columns = newColumns;
    rows.clear();
    SetOrder({});
    if (ColumnOf(sortId) < 0)
        sortId.clear();
    endResetModel();
}

int QuoteListModel::ColumnOf(const QString& id) const {
    if (id.isEmpty())
        return -1;
    for (int c = 0; c < columns.size(); ++c)
        if (columns[c].id == id)
            return c;
    return -1;
}

bool QuoteListModel::SameShape(const QList<Row>& other) const {
    if (other.size() != rows.size())
        return false;
    for (qsizetype r = 0; r < rows.size(); ++r)
        if (other[r].category != rows[r].category || other[r].entry != rows[r].entry ||
            other[r].texts.value(0) != rows[r].texts.value(0))
            return false;
    return true;
}

void QuoteListModel::SetRows(QList<Row> newRows) {
    if (!SameShape(newRows)) {
        beginResetModel();
        rows = std::move(newRows);
        SetOrder(SortedOrder());
        endResetModel();
        return;
    }
    QList<int> changed; // list positions
    for (qsizetype r = 0; r < rows.size(); ++r) {
        Row& row = rows[r];
        Row& next = newRows[r];
        if (row.greyed != next.greyed || row.bell != next.bell || row.bold != next.bold ||
            row.image != next.image || row.texts != next.texts || row.values != next.values ||
            row.toolTip != next.toolTip) {
            row = std::move(next);
            changed.append(int(r));
        }
    }
    if (changed.isEmpty())
        return;
    Reorder();
    // The changed rows as runs of neighbouring table rows.
    QList<int> at;
    at.reserve(changed.size());
    for (int r : changed)
        at.append(position[r]);
    std::sort(at.begin(), at.end());
    for (qsizetype i = 0; i < at.size();) {
        qsizetype j = i;
        while (j + 1 < at.size() && at[j + 1] == at[j] + 1)
            ++j;
        Q_EMIT dataChanged(index(at[i], 0), index(at[j], int(columns.size()) - 1));
        i = j + 1;
    }
}

void QuoteListModel::Clear() {
    SetRows({});
}

int QuoteListModel::EntryAt(int row) const {
    const Row* r = RowAt(row);
    return r ? r->entry : -1;
}

int QuoteListModel::RowOfEntry(int entry) const {
    // The rows of a snapshot usually are the list's entries in their order.
    if (entry >= 0 && entry < rows.size() && rows[entry].entry == entry)
        return position[entry];
    for (int r = 0; r < rows.size(); ++r)
        if (rows[r].entry == entry)
            return position[r];
    return -1;
}

void QuoteListModel::SetOrder(QList<int> newOrder) {
    order = std::move(newOrder);
    position = QList<int>(rows.size(), -1);
    for (int t = 0; t < order.size(); ++t)
        position[order[t]] = t;
}

const QuoteListModel::Row* QuoteListModel::RowAt(int row) const {
    return row >= 0 && row < order.size() ? &rows[order[row]] : nullptr;
}

bool QuoteListModel::Sortable(int column) const {
    return column >= 0 && column < columns.size() && bool(columns[column].text);
}

void QuoteListModel::SortBy(const QString& columnId, Qt::SortOrder newOrder) {
    sortId = Sortable(ColumnOf(columnId)) ? columnId : QString();
    sortOrder = newOrder;
    Reorder();
}

void QuoteListModel::sort(int column, Qt::SortOrder newOrder) {
    SortBy(column >= 0 && column < columns.size() ? columns[column].id : QString(), newOrder);
}

QList<int> QuoteListModel::SortedOrder() const {
    QList<int> sorted(rows.size());
    for (int r = 0; r < rows.size(); ++r)
        sorted[r] = r;
    const int column = ColumnOf(sortId);
    if (column < 0)
        return sorted;
    const bool descending = sortOrder == Qt::DescendingOrder;
    const auto before = [&](int a, int b) {
        return CompareCells(rows[a].texts.value(column), rows[b].texts.value(column), descending) < 0;
    };
    // Each run of securities between two headings on its own; ties keep the list's order.
    auto begin = sorted.begin();
    while (begin != sorted.end()) {
        if (rows[*begin].category) {
            ++begin;
            continue;
        }
        auto end = std::find_if(begin, sorted.end(), [&](int r) { return rows[r].category; });
        std::stable_sort(begin, end, before);
        begin = end;
    }
    return sorted;
}

void QuoteListModel::Reorder() {
    QList<int> sorted = SortedOrder();
    if (sorted == order)
        return;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The views' selection and current row stay with their rows.
    const QModelIndexList before = persistentIndexList();
    QList<int> listRows;
    listRows.reserve(before.size());
    for (const QModelIndex& i : before)
        listRows.append(i.row() < order.size() ? order[i.row()] : -1);
    SetOrder(std::move(sorted));
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        after.append(listRows[i] >= 0 ? index(position[listRows[i]], before[i].column()) : QModelIndex());
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QModelIndex QuoteListModel::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || row >= order.size() || column < 0 || column >= columns.size())
        return {};
    return createIndex(row, column);
}

QModelIndex QuoteListModel::parent(const QModelIndex&) const {
    return {};
}

int QuoteListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(order.size());
}

int QuoteListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns.size());
}

QVariant QuoteListModel::data(const QModelIndex& index, int role) const {
    const Row* row = index.isValid() ? RowAt(index.row()) : nullptr;
    if (!row)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return row->texts.value(index.column());
    case Qt::ToolTipRole:
        return row->toolTip.isEmpty() ? QVariant() : QVariant(row->toolTip);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(columns[index.column()].alignment | Qt::AlignVCenter);
    case ValueRole:
        return row->values.value(index.column());
    case CategoryRole:
        return row->category;
    case ImageRole:
        return row->image;
    case GreyedRole:
        return row->greyed;
    case BellRole:
        return row->bell;
    case EntryRole:
        return row->entry;
    case BoldRole:
        return row->bold;
    default:
        return {};
    }
}

bool QuoteListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.row() >= order.size())
        return false;
    Row& row = rows[order[index.row()]];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        while (row.texts.size() <= index.column())
            row.texts.append(QString());
        row.texts[index.column()] = value.toString();
        break;
    case BellRole:
        row.bell = value.toBool();
        break;
    case GreyedRole:
        row.greyed = value.toBool();
        break;
    default:
        return false;
    }
    Q_EMIT dataChanged(this->index(index.row(), 0), this->index(index.row(), int(columns.size()) - 1),
                       {role});
    return true;
}

QVariant QuoteListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columns.size())
        return {};
    if (role == Qt::DisplayRole)
        return columns[section].header;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(columns[section].alignment | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags QuoteListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
