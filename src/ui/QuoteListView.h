#pragma once
#include "QuoteColumn.h"
#include "QuoteListModel.h"

#include <QColor>
#include <QHeaderView>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QTableView>

// The main window's list: the watch list on "Kurse", the headlines on "News".
//
// The list shows a QuoteListModel of its own. The columns are described by a
// table (QuoteColumn): heading, alignment, colouring, and for a column that
// draws itself, its painter. It is a table (a long list's rows cost it no
// layout of their own) that paints row by row, as a report does: a category
// heading on a grey band across the whole row, the
// selection band from the label area to the right edge of the client area,
// the row icon (blended when selected); the cells after the first go through
// the list's delegate (QuoteCellDelegate), which paints the red and green of
// signed figures, and rows whose figures did not come in grey. Both read only
// the model's rows, never the WatchList, so painting needs no lock.
//
// A press on a security's or a headline's icon area posts WM_OPEN_IN_BROWSER
// with the row's position in the list to the list's parent, and then selects
// the row as any press does. The icon area of a category heading (it has no
// icon) does nothing.
//
// Rows are counted as the table shows them (sorted or not); EntryAt gives a
// row's position in the list. The keys move as in a report: Home and End go
// to the first and the last row, Left and Right scroll sideways.
class QuoteListView : public QTableView {
    Q_OBJECT
public:
    // Data roles of the model (QuoteListModel).
    static constexpr int CategoryRole = QuoteListModel::CategoryRole;
    static constexpr int ImageRole = QuoteListModel::ImageRole;
    static constexpr int GreyedRole = QuoteListModel::GreyedRole;
    static constexpr int BellRole = QuoteListModel::BellRole;
    static constexpr int ValueRole = QuoteListModel::ValueRole;

    static const QColor CategoryGrey; // 170, 170, 170
    static const QColor FallingRed;   // 255, 0, 0
    static const QColor RisingGreen;  // 0, 170, 0

    explicit QuoteListView(QWidget* parent = nullptr);

    // The column headings.
    QHeaderView* header() const { return horizontalHeader(); }

    // Sets the columns (count, headings, alignment, how cells are painted)
    // and empties the list. Rows and column widths are left to the caller.
    void SetColumns(const QList<QuoteColumn>& columns);
    const QList<QuoteColumn>& Columns() const { return rows->Columns(); }
    QuoteListModel& Rows() const { return *rows; }

    // The rows as the table shows them.
    int RowCount() const { return rows->rowCount(); }
    int columnCount() const { return rows->columnCount(); }
    QString Text(int row, int column) const;
    QVariant Data(int row, int column, int role) const;
    QString HeaderText(int column) const;
    int EntryAt(int row) const { return rows->EntryAt(row); }
    // The first selected row, -1 when none.
    int SelectedRow() const;
    void SelectRow(int row, bool selected = true);
    void SetCurrentRow(int row);

    // A click on a heading sorts by that column (a second one the other way,
    // a third one back to the list's order); off unless set.
    void SetSortable(bool sortable);
    // Shows the model's sorting in the heading.
    void ShowSorting();
    // Enter asks for the current row's chart instead of opening the row.
    void SetEnterOpensChart(bool on) { enterOpensChart = on; }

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

    // Colour of a signed figure: red when it begins with "-", green otherwise,
    // the same on a selected row.
    static QColor SignedColour(const QString& text);

    // Where the open request goes; the parent widget unless set.
    void SetNoticeReceiver(QObject* receiver) { noticeReceiver = receiver; }

Q_SIGNALS:
    // The user chose another sorting in the heading.
    void SortingChanged();
    // Enter on a row (SetEnterOpensChart): the row's position in the list.
    void ChartRequested(int entry);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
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
    // One row across all columns; option.rect gives its top and height.
    void PaintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void UpdateRowHeight();
    bool Opens(int row) const;
    void PostOpenRequest(int row);
    QRect RowBoundsAt(int top, int height) const;
    void OnHeadingClicked(int column);

    QuoteListModel* rows = nullptr;
    QIcon rowImage;
    QPointer<QObject> noticeReceiver;
    bool sortable = false;
    bool enterOpensChart = false;
};
