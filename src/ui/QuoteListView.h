#pragma once
#include "QuoteColumn.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QTreeWidget>

// The main window's list: the watch list on "Kurse", the headlines on "News".
//
// The columns are described by a table (QuoteColumn): heading, alignment,
// colouring, and for a column that draws itself, its painter. drawRow paints
// only what the list needs beyond a plain report: a category heading on a grey
// band across the whole row, the selection band from the label area to the
// right edge of the client area, the row icon (blended when selected), the
// red and green of signed figures, and rows whose figures did not come in
// grey. It reads only the row's own data (its texts, the values of painted
// cells, the flags the window stored with it), never the WatchList, so
// painting needs no lock.
//
// A press on a security's or a headline's icon area posts WM_OPEN_IN_BROWSER
// with the row index to the list's parent, and then selects the row as any
// press does. The icon area of a category heading (it has no icon) does nothing.
class QuoteListView : public QTreeWidget {
    Q_OBJECT
public:
    // Data roles of column 0.
    static constexpr int CategoryRole = Qt::UserRole + 1; // bool: a category heading on "Kurse"
    static constexpr int ImageRole = Qt::UserRole + 2;    // int: 0 blank, 1 the web-page symbol
    static constexpr int GreyedRole = Qt::UserRole + 4;   // bool: the figures did not come
    static constexpr int BellRole = Qt::UserRole + 5;     // bool: an alert fired (a bell instead of the icon)
    // Data role of any cell: the column's value for its painter.
    static constexpr int ValueRole = Qt::UserRole + 3;

    static const QColor CategoryGrey; // 170, 170, 170
    static const QColor FallingRed;   // 255, 0, 0
    static const QColor RisingGreen;  // 0, 170, 0

    explicit QuoteListView(QWidget* parent = nullptr);

    // Sets the columns (count, headings, alignment, how cells are painted).
    // Rows and column widths are left to the caller.
    void SetColumns(const QList<QuoteColumn>& columns);
    const QList<QuoteColumn>& Columns() const { return columns; }

    // The row images: image 0 is blank, image 1 the web-page symbol. A null
    // icon means the list has no row images; rows are painted without icons.
    void SetRowImage(const QIcon& icon);
    bool HasRowImages() const { return !rowImage.isNull(); }
    int ImageWidth() const;

    // The height of every row: room for a 16-pixel icon and for the accents
    // above capitals ("Ü") in the list's font.
    int RowHeight() const;
    // The height the widget needs to show this many rows below its heading.
    int HeightForRows(int rows) const;

    // Rectangles of a row in viewport coordinates, as the painter uses them.
    QRect RowBounds(int row) const;
    QRect IconArea(int row) const;
    QRect LabelArea(int row) const;

    // Colour of a signed figure: red when it begins with "-", green otherwise;
    // on a selected row a tone that stays readable on the selection colour.
    static QColor SignedColour(const QString& text, bool highlighted, const QColor& selection);
    // Contrast ratio of two colours (1 to 21, as for readable text on screens).
    static double Contrast(const QColor& a, const QColor& b);

    // Where the open request goes; the parent widget unless set.
    void SetNoticeReceiver(QObject* receiver) { noticeReceiver = receiver; }

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct RowLook {
        bool category = false;
        bool highlighted = false;
        bool greyed = false;
    };
    void PaintBackground(QPainter& painter, const QRect& bounds, const QRect& band, const RowLook& look,
                         const QPalette& palette) const;
    void PaintIcon(QPainter& painter, const QRect& icon, const RowLook& look, const QPalette& palette) const;
    void PaintCell(QPainter& painter, int column, const QRect& cell, const QModelIndex& index,
                   const RowLook& look, const QPalette& palette, int margin) const;
    QColor TextColour(int column, const QString& text, const RowLook& look, const QPalette& palette) const;
    bool Opens(int row) const;
    void PostOpenRequest(int row);
    QRect RowBoundsAt(int top, int height) const;

    QList<QuoteColumn> columns;
    QIcon rowImage;
    QPointer<QObject> noticeReceiver;
};
