#include "QuoteListView.h"

#include "model/Notices.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
// Room between the row's left edge and its icon, and between icon and label.
constexpr int IconGap = 2;
constexpr int RowImageSize = 16;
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
    header()->setSectionsClickable(false);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void QuoteListView::SetRowImage(const QIcon& icon) {
    rowImage = icon;
    viewport()->update();
}

int QuoteListView::ImageWidth() const {
    return HasRowImages() ? iconSize().width() : 0;
}

QRect QuoteListView::RowBoundsAt(int top, int height) const {
    // The whole row: every column, scrolled with the header.
    return QRect(header()->sectionViewportPosition(0), top, header()->length(), height);
}

QRect QuoteListView::RowBounds(int row) const {
    const QRect r = visualRect(model()->index(row, 0));
    return r.isValid() ? RowBoundsAt(r.top(), r.height()) : QRect();
}

static QRect IconAreaOf(const QRect& bounds, int imageWidth) {
    if (imageWidth <= 0)
        return QRect(bounds.left(), bounds.top(), 0, bounds.height());
    return QRect(bounds.left() + IconGap, bounds.top(), imageWidth, bounds.height());
}

static QRect LabelAreaOf(const QRect& bounds, int imageWidth, int firstColumnWidth) {
    const int left = bounds.left() + (imageWidth > 0 ? IconGap + imageWidth + IconGap : 0);
    return QRect(left, bounds.top(), std::max(0, bounds.left() + firstColumnWidth - left), bounds.height());
}

QRect QuoteListView::IconArea(int row) const {
    const QRect bounds = RowBounds(row);
    return bounds.isValid() ? IconAreaOf(bounds, ImageWidth()) : QRect();
}

QRect QuoteListView::LabelArea(int row) const {
    const QRect bounds = RowBounds(row);
    return bounds.isValid() ? LabelAreaOf(bounds, ImageWidth(), columnWidth(0)) : QRect();
}

void QuoteListView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    painter->save();
    const QModelIndex first = index.sibling(index.row(), 0);
    const QPalette& palette = option.palette;
    const int imageIndex = first.data(ImageRole).toInt();
    // The list always shows its selection, with or without focus.
    const bool highlighted = selectionModel() && selectionModel()->isSelected(first);

    QRect bounds = RowBoundsAt(option.rect.top(), option.rect.height());
    QRect label = LabelAreaOf(bounds, ImageWidth(), columnWidth(0));
    const QRect icon = IconAreaOf(bounds, ImageWidth());
    QRect column = bounds;
    const QString firstText = first.data(Qt::DisplayRole).toString();

    const QFontMetrics metrics(option.font);
    const int blank = metrics.horizontalAdvance(QLatin1Char(' '));
    const int margin = 2 * blank;

    QRect band = bounds;
    band.setLeft(label.left());
    band.setRight(viewport()->rect().right());

    QColor firstColumnColour = palette.color(QPalette::Text);
    if (first.data(CategoryRole).toBool()) {
        // A heading: grey across the whole row, never highlighted, its text
        // free to run into the other columns.
        painter->fillRect(bounds, CategoryGrey);
        label = bounds;
        column = bounds;
    } else {
        if (highlighted) {
            firstColumnColour = palette.color(QPalette::HighlightedText);
            painter->fillRect(band, palette.brush(QPalette::Highlight));
        } else {
            painter->fillRect(band, palette.brush(QPalette::Base));
        }
        column.setWidth(columnWidth(0));
    }

    painter->save();
    painter->setClipRect(column, Qt::IntersectClip);
    if (HasRowImages() && imageIndex == 1) {
        const QSize size(ImageWidth(), ImageWidth());
        QPixmap pixmap = rowImage.pixmap(size);
        if (highlighted) {
            // Blended with the selection colour at 50 %, transparent parts kept.
            QPainter blend(&pixmap);
            blend.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            QColor selection = palette.color(QPalette::Highlight);
            selection.setAlpha(128);
            blend.fillRect(QRect(QPoint(0, 0), pixmap.size()), selection);
        }
        painter->drawPixmap(QPoint(icon.left(), icon.top() + (icon.height() - size.height()) / 2), pixmap);
    }
    // Laid out one blank in from the label's left edge and one margin before its
    // right edge, but clipped only to the column (or the whole heading row).
    painter->setPen(firstColumnColour);
    painter->drawText(label.adjusted(blank, 0, -margin, 0),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, firstText);
    painter->restore();

    if (band.right() > bounds.right())
        bounds.setRight(band.right());
    painter->setClipRect(bounds, Qt::IntersectClip);

    const QTreeWidgetItem* columns = headerItem();
    int left = column.left();
    int width = column.width();
    for (int c = 1; c < columnCount(); ++c) {
        left += width;
        width = columnWidth(c);
        const QString text = index.sibling(index.row(), c).data(Qt::DisplayRole).toString();
        if (text.isEmpty())
            continue;
        QColor colour;
        if (c == 2)
            colour = text.startsWith(QLatin1Char('-')) ? FallingRed : RisingGreen;
        else
            colour = palette.color(highlighted ? QPalette::HighlightedText : QPalette::Text);
        const int format = columns ? columns->textAlignment(c) : 0;
        Qt::Alignment alignment = Qt::AlignLeft;
        if (format & Qt::AlignRight)
            alignment = Qt::AlignRight;
        else if (format & Qt::AlignHCenter)
            alignment = Qt::AlignHCenter;
        const QRect cell = QRect(left, bounds.top(), width, bounds.height()).adjusted(margin, 0, -margin, 0);
        if (cell.width() <= 0)
            continue;
        painter->save();
        painter->setClipRect(cell, Qt::IntersectClip);
        painter->setPen(colour);
        painter->drawText(cell, alignment | Qt::AlignVCenter | Qt::TextSingleLine, text);
        painter->restore();
    }
    painter->restore(); // no focus rectangle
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
        if (hit.isValid() && IconArea(hit.row()).contains(point))
            PostOpenRequest(hit.row());
    }
    QTreeWidget::mousePressEvent(event);
}

void QuoteListView::keyPressEvent(QKeyEvent* event) {
    // The keyboard's way to the icon: Enter opens the current row.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        const QModelIndex current = currentIndex();
        if (current.isValid())
            PostOpenRequest(current.row());
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}
