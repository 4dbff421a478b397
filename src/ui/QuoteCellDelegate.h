#pragma once
#include <QColor>
#include <QStyledItemDelegate>

class QuoteListView;
struct QuoteColumn;

// The painter of the list's cells (all but the first, which the list paints
// with its row): a cell's text, narrowed by a margin and cut there with no
// ellipsis (our own figure columns end in "…" instead and show the whole
// figure in a tool tip), in the row's colour (red or green for a signed figure, grey for a
// row whose figures did not come), or the picture of a column that draws
// itself. It also gives every row the list's height.
class QuoteCellDelegate : public QStyledItemDelegate {
public:
    explicit QuoteCellDelegate(QuoteListView* list);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The text as a cell of that width shows it: whole when it fits, else cut
    // (elide: ending in "…"); elided tells whether the ellipsis stands.
    static QString Shown(const QString& text, int innerWidth, const QFontMetrics& metrics, bool elide,
                         bool* elided = nullptr);

    // The colour of a text of the column (nullptr: the first column) on a row.
    static QColor TextColour(const QuoteColumn* column, const QString& text, bool highlighted, bool greyed,
                             const QPalette& palette);
    // The room between a cell's edges and its text: two blanks of the font.
    static int Margin(const QFontMetrics& metrics);

private:
    const QuoteListView* list;
};
