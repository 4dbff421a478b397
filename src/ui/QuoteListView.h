#pragma once
#include <QColor>
#include <QIcon>
#include <QPointer>
#include <QTreeWidget>

// The main window's list: the watch list on "Kurse", the headlines on "News".
//
// Rows are painted by drawRow: a category heading on a grey band across the
// whole row, the change column in red or green, the selection band from the
// label area to the right edge of the client area, one icon area per row.
// The painter reads only the row's own data (its texts, its image index and
// the category flag stored with it by the main window), never the WatchList,
// so painting needs no lock.
//
// A press on a row's icon area posts WM_OPEN_IN_BROWSER with the row index to
// the list's parent, and then selects the row as any press does.
class QuoteListView : public QTreeWidget {
    Q_OBJECT
public:
    // Data roles of column 0.
    static constexpr int CategoryRole = Qt::UserRole + 1; // bool: a category heading on "Kurse"
    static constexpr int ImageRole = Qt::UserRole + 2;    // int: 0 blank, 1 the web-page symbol

    static const QColor CategoryGrey; // 170, 170, 170
    static const QColor FallingRed;   // 255, 0, 0
    static const QColor RisingGreen;  // 0, 170, 0

    explicit QuoteListView(QWidget* parent = nullptr);

    // The row images: image 0 is blank, image 1 the web-page symbol. A null
    // icon means the list has no row images; rows are painted without icons.
    void SetRowImage(const QIcon& icon);
    bool HasRowImages() const { return !rowImage.isNull(); }
    int ImageWidth() const;

    // Rectangles of a row in viewport coordinates, as the painter uses them.
    QRect RowBounds(int row) const;
    QRect IconArea(int row) const;
    QRect LabelArea(int row) const;

    // Where the open request goes; the parent widget unless set.
    void SetNoticeReceiver(QObject* receiver) { noticeReceiver = receiver; }

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void PostOpenRequest(int row);
    QRect RowBoundsAt(int top, int height) const;

    QIcon rowImage;
    QPointer<QObject> noticeReceiver;
};
