#include "QuoteListView.h"

#include "HoldingColumns.h"
#include "OpenInBrowserEvent.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <cmath>

namespace {
// Room between the row's left edge and its icon, and between icon and label.
constexpr int IconGap = 2;
constexpr int RowImageSize = 16;
// Room above and below the taller of icon and text.
constexpr int RowPadding = 2;

// Every row is as high as the list says: the rows are painted by drawRow,
// which the default size hint does not know of (it sees no icon).
class RowHeightDelegate : public QStyledItemDelegate {
public:
    explicit RowHeightDelegate(const QuoteListView* list)
        : QStyledItemDelegate(const_cast<QuoteListView*>(list)), list(list) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(list->RowHeight());
        return size;
    }

private:
    const QuoteListView* list;
};

QColor Mixed(const QColor& a, const QColor& b, double share) {
    return QColor::fromRgbF(float(a.redF() * share + b.redF() * (1 - share)),
                            float(a.greenF() * share + b.greenF() * (1 - share)),
                            float(a.blueF() * share + b.blueF() * (1 - share)));
}

double Luminance(const QColor& c) {
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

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

QuoteListView::QuoteListView(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(0);
    setUniformRowHeights(true); // fixed-height rows
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setSortingEnabled(false);
    setTextElideMode(Qt::ElideNone);
    setWordWrap(false);
    setFrameShape(QFrame::StyledPanel);
    setIconSize(QSize(RowImageSize, RowImageSize));
    setItemDelegate(new RowHeightDelegate(this));
    header()->setSectionsClickable(false);
    header()->setSectionsMovable(false);
    // The last column runs to the right edge, so that headlines and headings use the width.
    header()->setStretchLastSection(true);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void QuoteListView::SetColumns(const QList<QuoteColumn>& newColumns) {
    columns = newColumns;
    QStringList headings;
    for (const QuoteColumn& c : columns)
        headings << c.header;
    setColumnCount(int(columns.size()));
    setHeaderLabels(headings);
    for (int c = 0; c < columns.size(); ++c)
        headerItem()->setTextAlignment(c, columns[c].alignment | Qt::AlignVCenter);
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
    const int headerHeight = header()->isHidden() ? 0 : header()->sizeHint().height();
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

double QuoteListView::Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor QuoteListView::SignedColour(const QString& text, bool highlighted, const QColor& selection) {
    const bool falling = text.startsWith(QLatin1Char('-'));
    const QColor plain = falling ? FallingRed : RisingGreen;
    if (!highlighted)
        return plain;
    // On the selection band the tone of the same hue that reads best on it:
    // the plain one, lighter ones on a dark band, a darker one on a light band.
    const QColor candidates[] = {plain, falling ? QColor(255, 140, 140) : QColor(140, 255, 140),
                                 falling ? QColor(255, 210, 210) : QColor(190, 255, 190),
                                 falling ? QColor(120, 0, 0) : QColor(0, 80, 0)};
    QColor best = plain;
    for (const QColor& c : candidates)
        if (Contrast(c, selection) > Contrast(best, selection) + 0.01)
            best = c;
    return best;
}

QColor QuoteListView::TextColour(int column, const QString& text, const RowLook& look,
                                 const QPalette& palette) const {
    const QColor normal = palette.color(look.highlighted ? QPalette::HighlightedText : QPalette::Text);
    // Grey: halfway to the background, or a quarter on the selection band,
    // where half would no longer read.
    if (look.greyed)
        return look.highlighted ? Mixed(normal, palette.color(QPalette::Highlight), 0.75)
                                : Mixed(normal, palette.color(QPalette::Base), 0.5);
    if (column > 0 && column < columns.size() && columns[column].colour == QuoteColumn::Colour::Signed)
        return SignedColour(text, look.highlighted, palette.color(QPalette::Highlight));
    return normal;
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

void QuoteListView::PaintCell(QPainter& painter, int column, const QRect& cell, const QModelIndex& index,
                              const RowLook& look, const QPalette& palette, int margin) const {
    const QModelIndex at = index.sibling(index.row(), column);
    painter.save();
    if (column < columns.size() && columns[column].paint && !look.category) {
        painter.setClipRect(cell, Qt::IntersectClip);
        const QuoteColumn::PaintState state{&palette, look.highlighted, look.greyed};
        columns[column].paint(painter, cell, at.data(ValueRole), state);
    } else if (const QString text = at.data(Qt::DisplayRole).toString(); !text.isEmpty()) {
        // Narrowed by one margin on each side and cut there: no ellipsis.
        const QRect inner = cell.adjusted(margin, 0, -margin, 0);
        const Qt::Alignment alignment = column < columns.size() ? columns[column].alignment : Qt::AlignLeft;
        if (inner.width() > 0) {
            painter.setClipRect(inner, Qt::IntersectClip);
            painter.setPen(TextColour(column, text, look, palette));
            painter.drawText(
                inner, (alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine, text);
        }
    }
    painter.restore();
}

void QuoteListView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    const QModelIndex first = index.sibling(index.row(), 0);
    const QPalette& palette = option.palette;
    RowLook look;
    look.category = first.data(CategoryRole).toBool();
    // The list always shows its selection, with or without focus.
    look.highlighted = selectionModel() && selectionModel()->isSelected(first);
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

    const QFontMetrics metrics(option.font);
    const int blank = metrics.horizontalAdvance(QLatin1Char(' '));
    const int margin = 2 * blank;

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
    painter->setPen(TextColour(0, QString(), look, palette));
    painter->drawText(label.adjusted(blank, 0, -margin, 0),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                      first.data(Qt::DisplayRole).toString());
    painter->restore();

    for (int c = 1; c < columnCount(); ++c) {
        if (header()->isSectionHidden(c))
            continue;
        const QRect cell(header()->sectionViewportPosition(c), bounds.top(), header()->sectionSize(c),
                         bounds.height());
        PaintCell(*painter, c, cell, index, look, palette, margin);
    }
    painter->restore(); // no focus rectangle
}

bool QuoteListView::Opens(int row) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    return item && !item->data(0, CategoryRole).toBool();
}

void QuoteListView::PostOpenRequest(int row) {
    QObject* receiver = noticeReceiver ? noticeReceiver.data() : parentWidget();
    if (receiver)
        QCoreApplication::postEvent(receiver, new OpenInBrowserEvent(row));
}

void QuoteListView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QPoint point = event->position().toPoint();
        const QModelIndex hit = indexAt(point);
        // Posted, so that it is handled after the press has selected the row.
        if (hit.isValid() && Opens(hit.row()) && IconArea(hit.row()).contains(point))
            PostOpenRequest(hit.row());
    }
    QTreeWidget::mousePressEvent(event);
}

void QuoteListView::keyPressEvent(QKeyEvent* event) {
    // The keyboard's way to the icon: Enter opens the current row.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        const QModelIndex current = currentIndex();
        if (current.isValid() && Opens(current.row()))
            PostOpenRequest(current.row());
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}
