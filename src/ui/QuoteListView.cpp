#include "QuoteListView.h"

#include "HoldingColumns.h"
#include "OpenInBrowserEvent.h"
#include "QuoteCellDelegate.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <cmath>

namespace {
// Room between the row's left edge and its icon, and between icon and label.
constexpr int IconGap = 2;
constexpr int RowImageSize = 16;
// Room above and below the taller of icon and text.
constexpr int RowPadding = 2;

QRect IconAreaOf(const QRect& bounds, int imageWidth) {
    if (imageWidth <= 0)
        return QRect(bounds.left(), bounds.top(), 0, bounds.height());
    return QRect(bounds.left() + IconGap, bounds.top(), imageWidth, bounds.height());
}

QRect LabelAreaOf(const QRect& bounds, int imageWidth, int firstColumnWidth) {
    const int left = bounds.left() + (imageWidth > 0 ? IconGap + imageWidth + IconGap : 0);
    return QRect(left, bounds.top(), std::max(0, bounds.left() + firstColumnWidth - left), bounds.height());
}
} // namespace

const QColor QuoteListView::CategoryGrey(170, 170, 170);
const QColor QuoteListView::FallingRed(255, 0, 0);
const QColor QuoteListView::RisingGreen(0, 170, 0);

QuoteListView::QuoteListView(QWidget* parent) : QTableView(parent) {
    rows = new QuoteListModel(this);
    setModel(rows);
    setShowGrid(false);
    setCornerButtonEnabled(false);
    // Tab leaves the list, as it leaves any other field.
    setTabKeyNavigation(false);
    // Every row as high as RowHeight; no row headings.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSortingEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setTextElideMode(Qt::ElideNone);
    setWordWrap(false);
    setFrameShape(QFrame::StyledPanel);
    connect(this, &QAbstractItemView::iconSizeChanged, this, &QuoteListView::UpdateRowHeight);
    setIconSize(QSize(RowImageSize, RowImageSize));
    setItemDelegate(new QuoteCellDelegate(this));
    header()->setHighlightSections(false);
    header()->setSectionsClickable(false);
    header()->setSectionsMovable(false);
    // The last column runs to the right edge, so that headlines and headings use the width.
    header()->setStretchLastSection(true);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    UpdateRowHeight();
}

void QuoteListView::UpdateRowHeight() {
    verticalHeader()->setDefaultSectionSize(RowHeight());
}

void QuoteListView::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        UpdateRowHeight();
}

void QuoteListView::SetColumns(const QList<QuoteColumn>& newColumns) {
    rows->SetColumns(newColumns);
    ShowSorting();
}

QString QuoteListView::Text(int row, int column) const {
    return rows->index(row, column).data(Qt::DisplayRole).toString();
}

QVariant QuoteListView::Data(int row, int column, int role) const {
    return rows->index(row, column).data(role);
}

QString QuoteListView::HeaderText(int column) const {
    return rows->headerData(column, Qt::Horizontal).toString();
}

int QuoteListView::SelectedRow() const {
    // From the selection's ranges, not by asking each of a long list's rows.
    int first = -1;
    if (const QItemSelectionModel* selection = selectionModel())
        for (const QItemSelectionRange& range : selection->selection())
            if (range.isValid() && !range.parent().isValid() && (first < 0 || range.top() < first))
                first = range.top();
    return first;
}

void QuoteListView::SelectRow(int row, bool selected) {
    selectionModel()->select(rows->index(row, 0),
                             (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                 QItemSelectionModel::Rows);
}

void QuoteListView::SetCurrentRow(int row) {
    selectionModel()->setCurrentIndex(rows->index(row, 0),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void QuoteListView::SetSortable(bool on) {
    if (sortable == on)
        return;
    sortable = on;
    header()->setSectionsClickable(on);
    if (on)
        connect(header(), &QHeaderView::sectionClicked, this, &QuoteListView::OnHeadingClicked);
    else
        disconnect(header(), &QHeaderView::sectionClicked, this, &QuoteListView::OnHeadingClicked);
    ShowSorting();
}

void QuoteListView::OnHeadingClicked(int column) {
    if (!rows->Sortable(column))
        return;
    const QString id = rows->Columns()[column].id;
    // Up, down, and back to the list's own order.
    if (rows->SortColumnId() != id)
        rows->SortBy(id, Qt::AscendingOrder);
    else if (rows->SortOrder() == Qt::AscendingOrder)
        rows->SortBy(id, Qt::DescendingOrder);
    else
        rows->SortBy(QString(), Qt::AscendingOrder);
    ShowSorting();
    Q_EMIT SortingChanged();
}

void QuoteListView::ShowSorting() {
    const int column = rows->ColumnOf(rows->SortColumnId());
    header()->setSortIndicatorShown(sortable && column >= 0);
    if (column >= 0)
        header()->setSortIndicator(column, rows->SortOrder());
}

void QuoteListView::SetRowImage(const QIcon& icon) {
    rowImage = icon;
    viewport()->update();
}

int QuoteListView::ImageWidth() const {
    return HasRowImages() ? iconSize().width() : 0;
}

int QuoteListView::RowHeight() const {
    const QFontMetrics metrics(font());
    // The tight bounds of accented capitals and descenders reach beyond the
    // ascent of some fonts; the line's own height is the least.
    const int text = std::max(metrics.height(), metrics.boundingRect(QStringLiteral("ÜÄÖgjp")).height());
    return std::max(iconSize().height(), text) + 2 * RowPadding;
}

int QuoteListView::HeightForRows(int rows) const {
    // A heading with no columns yet has no height of its own: the height of one with a text.
    int headerHeight = 0;
    if (!header()->isHidden()) {
        QStyleOptionHeader heading;
        heading.initFrom(header());
        heading.text = QStringLiteral("Üg");
        const QSize text = style()->sizeFromContents(QStyle::CT_HeaderSection, &heading, QSize(), header());
        headerHeight = std::max(header()->sizeHint().height(), text.height());
    }
    // A narrow window scrolls sideways: the scroll bar takes its height from the rows.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return headerHeight + rows * RowHeight() + scrollBar + 2 * frameWidth();
}

QRect QuoteListView::RowBoundsAt(int top, int height) const {
    // The whole row: every column, scrolled with the header.
    return QRect(header()->sectionViewportPosition(0), top, header()->length(), height);
}

QRect QuoteListView::RowBounds(int row) const {
    const QRect r = visualRect(model()->index(row, 0));
    return r.isValid() ? RowBoundsAt(r.top(), r.height()) : QRect();
}

QRect QuoteListView::IconArea(int row) const {
    const QRect bounds = RowBounds(row);
    return bounds.isValid() ? IconAreaOf(bounds, ImageWidth()) : QRect();
}

QRect QuoteListView::LabelArea(int row) const {
    const QRect bounds = RowBounds(row);
    return bounds.isValid() ? LabelAreaOf(bounds, ImageWidth(), columnWidth(0)) : QRect();
}

QColor QuoteListView::SignedColour(const QString& text) {
    return text.startsWith(QLatin1Char('-')) ? FallingRed : RisingGreen;
}

void QuoteListView::PaintBackground(QPainter& painter, const QRect& bounds, const QRect& band,
                                    const RowLook& look, const QPalette& palette) const {
    if (look.highlighted)
        painter.fillRect(band, palette.brush(QPalette::Highlight));
    else if (look.category)
        painter.fillRect(bounds, CategoryGrey);
    else
        painter.fillRect(band, palette.brush(QPalette::Base));
}

void QuoteListView::PaintIcon(QPainter& painter, const QRect& icon, const RowLook& look,
                              const QPalette& palette) const {
    const QSize size(ImageWidth(), ImageWidth());
    QPixmap pixmap = rowImage.pixmap(size);
    if (look.highlighted) {
        // Blended with the selection colour at 50 %, transparent parts kept.
        QPainter blend(&pixmap);
        blend.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        QColor selection = palette.color(QPalette::Highlight);
        selection.setAlpha(128);
        blend.fillRect(QRect(QPoint(0, 0), pixmap.size()), selection);
    }
    if (look.greyed)
        painter.setOpacity(0.5);
    painter.drawPixmap(QPoint(icon.left(), icon.top() + (icon.height() - size.height()) / 2), pixmap);
    painter.setOpacity(1.0);
}

void QuoteListView::paintEvent(QPaintEvent* event) {
    const int count = rows->rowCount();
    if (count == 0 || rows->columnCount() == 0)
        return;
    const QRect area = event->rect();
    int first = rowAt(std::max(0, area.top()));
    if (first < 0)
        return; // below the last row: the viewport's own background
    int last = rowAt(area.bottom());
    if (last < 0)
        last = count - 1;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    if (isActiveWindow())
        option.state |= QStyle::State_Active;
    for (int row = first; row <= last; ++row) {
        if (isRowHidden(row))
            continue;
        option.rect = QRect(0, rowViewportPosition(row), viewport()->width(), rowHeight(row));
        PaintRow(&painter, option, rows->index(row, 0));
    }
}

QModelIndex QuoteListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const int count = rows->rowCount();
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    switch (action) {
    case MoveHome:
    case MoveEnd:
        return count > 0 ? rows->index(action == MoveHome ? 0 : count - 1, column) : QModelIndex();
    case MoveLeft:
    case MoveRight: {
        QScrollBar* bar = horizontalScrollBar();
        bar->setValue(bar->value() + (action == MoveLeft ? -bar->singleStep() : bar->singleStep()));
        return currentIndex();
    }
    default:
        return QTableView::moveCursor(action, modifiers);
    }
}

void QuoteListView::PaintRow(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const QModelIndex first = index.sibling(index.row(), 0);
    const QPalette& palette = option.palette;
    RowLook look;
    look.category = first.data(CategoryRole).toBool();
    // The list always shows its selection, with or without focus; a heading
    // is never highlighted: it stays on its grey band, framed while it is the
    // current row.
    const bool selected = selectionModel() && selectionModel()->isSelected(first);
    look.highlighted = selected && !look.category;
    look.greyed = first.data(GreyedRole).toBool();

    const QRect bounds = RowBoundsAt(option.rect.top(), option.rect.height());
    const QRect icon = IconAreaOf(bounds, ImageWidth());
    // A heading's text may run across all columns; other first cells end at their column.
    const QRect label = look.category ? bounds : LabelAreaOf(bounds, ImageWidth(), columnWidth(0));
    const QRect firstCell =
        look.category ? bounds : QRect(bounds.left(), bounds.top(), columnWidth(0), bounds.height());
    // The selection band runs from the label to the right edge of the client area.
    QRect band = bounds;
    band.setLeft(label.left());
    band.setRight(std::max(bounds.right(), viewport()->rect().right()));

    QFont font = option.font;
    if (first.data(QuoteListModel::BoldRole).toBool())
        font.setBold(true); // an unread headline
    const QFontMetrics metrics(font);
    const int blank = metrics.horizontalAdvance(QLatin1Char(' '));
    const int margin = QuoteCellDelegate::Margin(metrics);

    painter->save();
    PaintBackground(*painter, bounds, band, look, palette);

    painter->save();
    painter->setClipRect(firstCell, Qt::IntersectClip);
    // A rung bell takes the icon's place until the row is tapped.
    if (first.data(BellRole).toBool())
        HoldingColumns::PaintBell(*painter, icon);
    else if (HasRowImages() && first.data(ImageRole).toInt() == 1)
        PaintIcon(*painter, icon, look, palette);
    // Laid out one blank in from the label's left edge and one margin before
    // its right edge, but cut only at the first cell (or the heading's row).
    painter->setPen(
        QuoteCellDelegate::TextColour(nullptr, QString(), look.highlighted, look.greyed, palette));
    painter->setFont(font);
    painter->drawText(label.adjusted(blank, 0, -margin, 0),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                      first.data(Qt::DisplayRole).toString());
    painter->restore();

    QStyleOptionViewItem cellOption = option;
    cellOption.font = font;
    if (look.highlighted)
        cellOption.state |= QStyle::State_Selected;
    else
        cellOption.state &= ~QStyle::State_Selected;
    for (int c = 1; c < rows->columnCount(); ++c) {
        if (header()->isSectionHidden(c))
            continue;
        cellOption.rect = QRect(header()->sectionViewportPosition(c), bounds.top(), header()->sectionSize(c),
                                bounds.height());
        itemDelegate()->paint(painter, cellOption, index.sibling(index.row(), c));
    }
    if (selected && look.category) {
        painter->setPen(QPen(palette.color(QPalette::Text), 1, Qt::DotLine));
        painter->drawRect(bounds.adjusted(0, 0, -1, -1));
    }
    painter->restore(); // no other focus rectangle
}

bool QuoteListView::Opens(int row) const {
    return row >= 0 && row < rows->rowCount() && !Data(row, 0, CategoryRole).toBool();
}

void QuoteListView::PostOpenRequest(int row) {
    QObject* receiver = noticeReceiver ? noticeReceiver.data() : parentWidget();
    if (receiver)
        QCoreApplication::postEvent(receiver, new OpenInBrowserEvent(EntryAt(row)));
}

void QuoteListView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QPoint point = event->position().toPoint();
        const QModelIndex hit = indexAt(point);
        // Posted, so that it is handled after the press has selected the row.
        if (hit.isValid() && Opens(hit.row()) && IconArea(hit.row()).contains(point))
            PostOpenRequest(hit.row());
    }
    QTableView::mousePressEvent(event);
}

void QuoteListView::keyPressEvent(QKeyEvent* event) {
    // The keyboard's way to the icon: Enter opens the current row (or its
    // chart, where the list says so; Ctrl+Enter then opens the row).
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (modifiers == Qt::NoModifier || modifiers == Qt::ControlModifier)) {
        const QModelIndex current = currentIndex();
        if (current.isValid() && Opens(current.row())) {
            if (enterOpensChart && modifiers == Qt::NoModifier)
                Q_EMIT ChartRequested(EntryAt(current.row()));
            else
                PostOpenRequest(current.row());
        }
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}
