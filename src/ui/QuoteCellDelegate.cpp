/*
 * Draws the cells of the quote list and shows the full text of cut figures as a tool tip. A column
 * with a paint function of its own draws its cells itself, except in category rows; other cells
 * are drawn as text in the colour TextColour picks. Painting and tool tip both go through Margin
 * and Shown, so they agree on what counts as cut.
 */
#include "QuoteCellDelegate.h"

#include "QuoteListView.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace {
// The share is that of a: 0.75 keeps three quarters of a and adds a quarter of b. Alpha is not
// carried over, the result is opaque.
QColor Mixed(const QColor& a, const QColor& b, double share) {
    return QColor::fromRgbF(float(a.redF() * share + b.redF() * (1 - share)),
                            float(a.greenF() * share + b.greenF() * (1 - share)),
                            float(a.blueF() * share + b.blueF() * (1 - share)));
}
} // namespace

QuoteCellDelegate::QuoteCellDelegate(QuoteListView* list) : QStyledItemDelegate(list), list(list) {}

int QuoteCellDelegate::Margin(const QFontMetrics& metrics) {
    return 2 * metrics.horizontalAdvance(QLatin1Char(' '));
}

// Grey is decided first, so a greyed row loses its signed colours too. A signed column keeps its
// own colour even on the selection band.
QColor QuoteCellDelegate::TextColour(const QuoteColumn* column, const QString& text, bool highlighted,
                                     bool greyed, const QPalette& palette) {
    const QColor normal = palette.color(highlighted ? QPalette::HighlightedText : QPalette::Text);
    // Grey: halfway to the background, or a quarter on the selection band,
    // where half would no longer read.
    if (greyed)
        return highlighted ? Mixed(normal, palette.color(QPalette::Highlight), 0.75)
                           : Mixed(normal, palette.color(QPalette::Base), 0.5);
    if (column && column->colour == QuoteColumn::Colour::Signed)
        return QuoteListView::SignedColour(text);
    return normal;
}

void QuoteCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const QList<QuoteColumn>& columns = list->Columns();
    const int column = index.column();
    // Null when the list describes no such column; the text is then drawn left-aligned, in the
    // normal colour and without an ellipsis.
    const QuoteColumn* described = column >= 0 && column < columns.size() ? &columns[column] : nullptr;
    const bool highlighted = option.state & QStyle::State_Selected;
    const bool greyed = index.data(QuoteListModel::GreyedRole).toBool();
    const bool category = index.data(QuoteListModel::CategoryRole).toBool();
    const QRect& cell = option.rect;
    painter->save();
    painter->setFont(option.font); // bold for an unread headline
    if (described && described->paint && !category) {
        // Intersecting keeps the clip the painter already had, so a column's paint function can
        // draw neither outside its cell nor outside that area.
        painter->setClipRect(cell, Qt::IntersectClip);
        const QuoteColumn::PaintState state{&option.palette, highlighted, greyed};
        described->paint(*painter, cell, index.data(QuoteListModel::ValueRole), state);
    } else if (const QString text = index.data(Qt::DisplayRole).toString(); !text.isEmpty()) {
        // Narrowed by one margin on each side and cut there: no ellipsis, but
        // for our own figures, whose cut digits would show another amount.
        const int margin = Margin(option.fontMetrics);
        const QRect inner = cell.adjusted(margin, 0, -margin, 0);
        const Qt::Alignment alignment = described ? described->alignment : Qt::AlignLeft;
        // With a margin of 8 a cell 100 wide leaves 84 for the text; at 16 or less nothing is left
        // and nothing is drawn.
        if (inner.width() > 0) {
            const QString shown =
                Shown(text, inner.width(), option.fontMetrics, described && described->elide);
            painter->setClipRect(inner, Qt::IntersectClip);
            painter->setPen(TextColour(described, text, highlighted, greyed, option.palette));
            // Only the column's horizontal alignment is used; vertically the text is always
            // centred.
            painter->drawText(
                inner, (alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        }
    }
    painter->restore();
}

QSize QuoteCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Every row is as high as the list says: the rows are painted by its
    // PaintRow, which the default size hint does not know of (it sees no icon).
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(list->RowHeight());
    return size;
}

QString QuoteCellDelegate::Shown(const QString& text, int innerWidth, const QFontMetrics& metrics, bool elide,
                                 bool* elided) {
    // Text exactly as wide as the space still fits and stays whole.
    const bool cut = elide && metrics.horizontalAdvance(text) > innerWidth;
    if (elided)
        *elided = cut;
    return cut ? metrics.elidedText(text, Qt::ElideRight, innerWidth) : text;
}

bool QuoteCellDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                  const QStyleOptionViewItem& option, const QModelIndex& index) {
    const QList<QuoteColumn>& columns = list->Columns();
    const int column = index.column();
    if (event && event->type() == QEvent::ToolTip && column >= 0 && column < columns.size() &&
        columns[column].elide) {
        const QString text = index.data(Qt::DisplayRole).toString();
        // Must match the inner width in paint. In a column narrower than its two margins this is
        // zero or less, so any figure counts as cut and the tool tip shows what paint left out.
        const int inner = option.rect.width() - 2 * Margin(option.fontMetrics);
        bool elided = false;
        Shown(text, inner, option.fontMetrics, true, &elided);
        if (elided) {
            QToolTip::showText(event->globalPos(), text, view, option.rect);
            return true;
        }
    }
    // Reached when nothing was cut or the column does not elide; the base class then shows the
    // model's own tool tip.
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
