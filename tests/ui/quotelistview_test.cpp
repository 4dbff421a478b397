// The list's row painter, read back from a rendered image, and its taps.
#include "HoldingColumns.h"
#include "OpenInBrowserEvent.h"
#include "Pictures.h"
#include "QuoteCellDelegate.h"
#include "QuoteListView.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {
const QColor Selection(0, 0, 200);
const QColor SelectionText(255, 255, 255);
const QColor Window(255, 255, 255);
const QColor Text(0, 0, 0);

// Collects the open requests the list posts.
class RequestCatcher : public QObject {
public:
    QList<int> rows;

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::Type(WM_OPEN_IN_BROWSER)) {
            rows.append(static_cast<OpenInBrowserEvent*>(e)->row);
            return true;
        }
        return QObject::event(e);
    }
};

struct Row {
    QString name, price, change;
    bool category = false;
};

class ListFixture : public ::testing::Test {
protected:
    QuoteListView view;
    RequestCatcher catcher;

    void SetUp() override {
        QPalette palette = view.palette();
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
            palette.setColor(g, QPalette::Highlight, Selection);
            palette.setColor(g, QPalette::HighlightedText, SelectionText);
            palette.setColor(g, QPalette::Base, Window);
            palette.setColor(g, QPalette::Text, Text);
        }
        view.setPalette(palette);
        view.SetRowImage(Pictures::RowIcon());
        view.SetNoticeReceiver(&catcher);
        view.resize(600, 300);
    }

    void Fill(const QList<Row>& rows, int columns = 3) {
        view.SetColumns(columns == 3 ? QuoteColumns::Standard().mid(0, 3)
                                     : QList<QuoteColumn>{QuoteColumns::Headline("News")});
        const int widths[] = {100, 70, 110};
        for (int c = 0; c < columns; ++c)
            view.setColumnWidth(c, columns == 3 ? widths[c] : 240);
        QList<QuoteListModel::Row> shown;
        for (const Row& r : rows) {
            QuoteListModel::Row row;
            row.entry = int(shown.size());
            row.texts = columns > 1 ? QStringList{r.name, r.price, r.change} : QStringList{r.name};
            row.image = r.category ? 0 : 1;
            row.category = r.category;
            shown.append(row);
        }
        view.Rows().SetRows(shown);
        view.show();
        QApplication::processEvents();
    }

    QImage Render() {
        QApplication::processEvents();
        return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    QRect Cell(int row, int column) const {
        const QRect bounds = view.RowBounds(row);
        const int left = view.header()->sectionViewportPosition(column);
        return QRect(left, bounds.top(), view.columnWidth(column), bounds.height());
    }

    // Pixels in the rectangle that are close to the colour.
    static int Count(const QImage& image, const QRect& rect, const std::function<bool(QColor)>& test) {
        int n = 0;
        const QRect r = rect.intersected(image.rect());
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += test(image.pixelColor(x, y)) ? 1 : 0;
        return n;
    }
    static bool Reddish(QColor c) { return c.red() > 200 && c.green() < 70 && c.blue() < 70; }
    static bool Greenish(QColor c) { return c.green() > 130 && c.red() < 70 && c.blue() < 70; }
    static bool Is(QColor c, QColor want) { return c.rgb() == want.rgb(); }
    static bool Dark(QColor c) { return c.red() < 128 && c.green() < 128 && c.blue() < 128; }
};

TEST_F(ListFixture, CategoryRowIsGreyAcrossTheWholeRowAndNeverHighlighted) {
    Fill({{"Banken & Versicherungen und Finanzdienstleister", "", "", true},
          {"714300.FSE", "12,50", "+0,30"}});
    const QImage image = Render();
    const QRect bounds = view.RowBounds(0);
    const int totalWidth = view.header()->length();
    ASSERT_EQ(bounds.width(), totalWidth);

    // The top line of the row lies above the text: grey from the left edge to
    // the end of the last column, no selection colour anywhere in the row.
    for (int x = bounds.left(); x < bounds.left() + totalWidth; ++x)
        EXPECT_TRUE(Is(image.pixelColor(x, bounds.top()), QuoteListView::CategoryGrey)) << "x " << x;
    EXPECT_EQ(Count(image, bounds, [](QColor c) { return Is(c, Selection); }), 0);

    // The heading starts one blank in (over the empty icon area) and runs on
    // into the columns beyond the first.
    const int blank = view.fontMetrics().horizontalAdvance(' ');
    EXPECT_EQ(Count(image, QRect(bounds.left(), bounds.top(), blank, bounds.height()), Dark), 0);
    EXPECT_GT(Count(image, QRect(bounds.left() + blank, bounds.top(), 2 * blank + 4, bounds.height()), Dark),
              0);
    EXPECT_GT(Count(image, Cell(0, 1), Dark), 0);

    // Selected (with the keys, say), the heading stays grey with its text in
    // the window's text colour; a dotted frame shows where the cursor is.
    view.SetCurrentRow(0);
    const QImage selected = Render();
    EXPECT_EQ(Count(selected, view.viewport()->rect(), [](QColor c) { return Is(c, Selection); }), 0);
    EXPECT_EQ(Count(selected, bounds, [](QColor c) { return Is(c, SelectionText); }), 0);
    for (int x = bounds.left() + 1; x < bounds.left() + totalWidth - 1; ++x)
        EXPECT_TRUE(Is(selected.pixelColor(x, bounds.top() + 1), QuoteListView::CategoryGrey)) << "x " << x;
    EXPECT_GT(Count(selected, QRect(bounds.left(), bounds.top(), totalWidth, 1), Dark), 0) << "the frame";
    EXPECT_GT(Count(selected, Cell(0, 1), Dark), 0);
}

TEST_F(ListFixture, ChangeColumnIsRedWhenFallingAndGreenOtherwiseSelectedOrNot) {
    Fill({{"A", "10", "-1,20"},
          {"B", "10", "+0,40"},
          {"C", "10", "0,00"},
          {"D", "10", "n.a."},
          {"E", "10", "-0,10"}});
    view.SelectRow(3, true);
    view.SelectRow(4, false);
    const QImage plain = Render();
    struct Case {
        int row;
        bool red;
    };
    for (const Case c : {Case{0, true}, Case{1, false}, Case{2, false}, Case{4, true}}) {
        const QRect cell = Cell(c.row, 2);
        EXPECT_EQ(Count(plain, cell, Reddish) > 0, c.red) << "row " << c.row;
        EXPECT_EQ(Count(plain, cell, Greenish) > 0, !c.red) << "row " << c.row;
    }
    // The same red 255,0,0 and green 0,170,0 on a selected row; its other
    // columns are in the selection text colour.
    view.clearSelection();
    view.SelectRow(0, true);
    const QImage selected = Render();
    EXPECT_GT(Count(selected, Cell(0, 2), [](QColor c) { return Is(c, QuoteListView::FallingRed); }), 0);
    EXPECT_GT(Count(plain, Cell(3, 2), [](QColor c) { return Is(c, QuoteListView::RisingGreen); }), 0);
    EXPECT_EQ(QuoteListView::FallingRed, QColor(255, 0, 0));
    EXPECT_EQ(QuoteListView::RisingGreen, QColor(0, 170, 0));
    EXPECT_GT(Count(selected, Cell(0, 1), [](QColor c) { return Is(c, SelectionText); }), 0);
    EXPECT_EQ(Count(selected, Cell(0, 1), Dark), 0);
}

TEST_F(ListFixture, SelectionBandRunsFromTheLabelToTheRightEdgeOfTheClientArea) {
    // Without the stretched last column the columns end before the client area.
    view.header()->setStretchLastSection(false);
    Fill({{"714300.FSE", "12,50", "+0,30"}, {"RTFB.ETR", "8,10", "-0,05"}});
    view.SelectRow(1, true);
    const QImage image = Render();
    const int right = view.viewport()->width() - 1;
    ASSERT_GT(right, view.header()->length() + 20) << "the columns must end before the client area";
    const QRect selectedRow = view.RowBounds(1);
    const QRect label = view.LabelArea(1);
    const int y = selectedRow.top() + 1;
    EXPECT_TRUE(Is(image.pixelColor(right, y), Selection));
    EXPECT_TRUE(Is(image.pixelColor(view.header()->length() + 10, y), Selection));
    EXPECT_TRUE(Is(image.pixelColor(label.left(), y), Selection));
    // Left of the label (the icon area) is not part of the band.
    EXPECT_FALSE(Is(image.pixelColor(label.left() - 1, y), Selection));
    EXPECT_TRUE(Is(image.pixelColor(right, view.RowBounds(0).top() + 1), Window));

    // The icon of a highlighted row is blended half with the selection colour:
    // a white part of the page becomes the mean of white and the selection.
    const QRect icon = view.IconArea(1);
    const int iconTop = icon.top() + (icon.height() - view.ImageWidth()) / 2;
    const QColor page = image.pixelColor(icon.left() + 7, iconTop + 13);
    const QColor unselectedPage = image.pixelColor(
        icon.left() + 7, view.IconArea(0).top() + 13 + (icon.height() - view.ImageWidth()) / 2);
    EXPECT_TRUE(Is(unselectedPage, QColor(255, 255, 255)));
    EXPECT_NEAR(page.red(), 127, 4);
    EXPECT_NEAR(page.green(), 127, 4);
    EXPECT_NEAR(page.blue(), 227, 4);
}

TEST_F(ListFixture, TextsAreCutAtTheirCellsWithoutEllipsis) {
    Fill({{"WWWWWWWWWWWWWWWWWWWWWWWWW", "88888888888888888888", "+1"}});
    const QImage image = Render();
    const int blank = view.fontMetrics().horizontalAdvance(' ');
    const int margin = 2 * blank;
    const QRect first = Cell(0, 0);
    const QRect price = Cell(0, 1);
    // The symbol fills its cell up to the edge and not a pixel beyond it.
    EXPECT_GT(Count(image, QRect(first.right() - margin, first.top(), margin, first.height()), Dark), 0);
    EXPECT_EQ(Count(image, QRect(price.left(), price.top(), margin, price.height()), Dark), 0);
    // The price ends one margin before its column's right edge.
    EXPECT_GT(Count(image, QRect(price.right() - 2 * margin, price.top(), margin, price.height()), Dark), 0);
    EXPECT_EQ(Count(image, QRect(price.right() - margin + 1, price.top(), margin, price.height()), Dark), 0);
    // No "...": the last visible part of the price is eights, drawn up to the clip edge.
    const int before = Count(image, QRect(price.left(), price.top(), price.width(), price.height()), Dark);
    view.Rows().setData(view.Rows().index(0, 1), QString(40, QLatin1Char('8')));
    EXPECT_EQ(Count(Render(), QRect(price.left(), price.top(), price.width(), price.height()), Dark), before);
}

// Our own figures (Wert, Gewinn, the headings' sums) never lose digits
// silently: too narrow, they end in "…" and show whole in a tool tip.
TEST_F(ListFixture, OwnFiguresEndInAnEllipsisAndShowWholeInATooltip) {
    const QFontMetrics fm = view.fontMetrics();
    bool elided = false;
    const QString cut =
        QuoteCellDelegate::Shown("2.414.400,00", fm.horizontalAdvance("414.400,00"), fm, true, &elided);
    EXPECT_TRUE(elided);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
    EXPECT_TRUE(cut.startsWith("2.4")) << cut.toStdString();
    EXPECT_EQ(QuoteCellDelegate::Shown("2.414.400,00", 1000, fm, true, &elided), "2.414.400,00");
    EXPECT_FALSE(elided);
    EXPECT_EQ(QuoteCellDelegate::Shown("2.414.400,00", 10, fm, false, &elided), "2.414.400,00")
        << "the Part's columns";

    QList<QuoteColumn> columns = QuoteColumns::Standard().mid(0, 2);
    columns += HoldingColumns::Columns();
    view.SetColumns(columns);
    view.setColumnWidth(0, 100);
    view.setColumnWidth(1, 70);
    const int narrow = fm.horizontalAdvance("400,00") + 4 * fm.horizontalAdvance(' ');
    view.setColumnWidth(2, narrow);
    QuoteListModel::Row row;
    row.texts = {"BIG.ETR", "2414.40", "2.414.400,00", "+15,00"};
    row.image = 1;
    QuoteListModel::Row fits = row;
    fits.entry = 1;
    fits.texts[2] = "4,00";
    view.Rows().SetRows({row, fits});
    view.show();
    const QImage before = Render();
    const QRect cell = Cell(0, 2);
    QHelpEvent help(QEvent::ToolTip, cell.center(), view.viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(view.viewport(), &help);
    EXPECT_EQ(QToolTip::text(), "2.414.400,00");
    QToolTip::hideText();
    // A figure that fits gets no tool tip of its own.
    const QRect small = Cell(1, 2);
    QHelpEvent none(QEvent::ToolTip, small.center(), view.viewport()->mapToGlobal(small.center()));
    QApplication::sendEvent(view.viewport(), &none);
    EXPECT_NE(QToolTip::text(), "4,00");
    // Wide enough, the same cell shows the figure whole: other pixels than the "…".
    view.setColumnWidth(2, 400);
    QImage wide = Render();
    EXPECT_NE(before.copy(Cell(0, 2).intersected(QRect(0, 0, narrow, 1000))),
              wide.copy(Cell(0, 2).intersected(QRect(0, 0, narrow, 1000))));
}

TEST_F(ListFixture, NewsRowsHaveNoBandAndNoColouring) {
    // A news row at an index where "Kurse" might hold a category, text starting with "-".
    Fill({{"-Kurseinbruch bei Nordwagen", "", ""}, {"Zweite Meldung", "", ""}}, 1);
    view.SelectRow(1, true);
    const QImage image = Render();
    const QRect topLine(view.LabelArea(0).left(), view.RowBounds(0).top(), 200, 1);
    EXPECT_EQ(Count(image, topLine, [](QColor c) { return Is(c, Window); }), 200);
    EXPECT_EQ(Count(image, view.RowBounds(0), Reddish), 0);
    EXPECT_GT(Count(image, view.RowBounds(0), Dark), 0);
    EXPECT_TRUE(Is(image.pixelColor(view.viewport()->width() - 1, view.RowBounds(1).top() + 1), Selection));
}

TEST_F(ListFixture, AmpersandIsDrawnAsItself) {
    Fill({{"A&B", "", "", true}});
    const QImage amp = Render();
    Fill({{"AB", "", "", true}});
    const QImage plain = Render();
    const QRect row = view.RowBounds(0);
    // "A&B" is wider than "AB": the "&" is drawn, not taken as a mnemonic.
    auto rightmostDark = [&](const QImage& image) {
        for (int x = row.right(); x >= row.left(); --x)
            if (Count(image, QRect(x, row.top(), 1, row.height()), Dark) > 0)
                return x;
        return -1;
    };
    EXPECT_GT(rightmostDark(amp), rightmostDark(plain) + view.fontMetrics().horizontalAdvance('&') / 2);
}

TEST_F(ListFixture, TapOnTheIconAreaPostsTheOpenRequestThenSelects) {
    Fill({{"Autowerte", "", "", true}, {"714300.FSE", "12,50", "+0,30"}, {"RTFB.ETR", "8,10", "-0,05"}});
    struct Case {
        QString what;
        QPoint point;
        QList<int> posted;
        int selected;
    };
    const QRect icon1 = view.IconArea(1);
    const QRect label2 = view.LabelArea(2);
    const QRect icon0 = view.IconArea(0);
    const QRect last = view.RowBounds(2);
    const QList<Case> cases = {
        {"icon of a security", icon1.center(), {1}, 1},
        {"left edge of the icon", QPoint(icon1.left(), icon1.bottom()), {1}, 1},
        {"text of a row", label2.center(), {}, 2},
        {"empty icon area of a category does nothing", icon0.center(), {}, 0},
        {"below the last row", QPoint(icon1.center().x(), last.bottom() + 3 * last.height()), {}, -1},
    };
    for (const Case& c : cases) {
        catcher.rows.clear();
        view.clearSelection();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, c.point);
        // The request is posted: the press has selected the row before it is handled.
        EXPECT_EQ(view.SelectedRow(), c.selected) << c.what.toStdString();
        EXPECT_TRUE(catcher.rows.isEmpty()) << c.what.toStdString();
        QApplication::processEvents();
        // As std::vector: QList<int>'s == hands a null pointer to memcmp when empty.
        EXPECT_EQ(std::vector<int>(catcher.rows.begin(), catcher.rows.end()),
                  std::vector<int>(c.posted.begin(), c.posted.end()))
            << c.what.toStdString();
    }
}

TEST_F(ListFixture, EnterOpensTheCurrentRow) {
    Fill({{"714300.FSE", "12,50", "+0,30"}, {"RTFB.ETR", "8,10", "-0,05"}});
    view.setFocus();
    view.SetCurrentRow(1);
    QTest::keyClick(&view, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(catcher.rows, QList<int>{1});
}

// The keys move through rows, never from cell to cell: Home and End go to the
// first and the last row, Left and Right scroll a list wider than its window.
TEST_F(ListFixture, KeysMoveByRowsAndScrollSideways) {
    QList<Row> rows;
    for (int i = 0; i < 30; ++i)
        rows.append({QStringLiteral("SYM%1").arg(i), QStringLiteral("1,%1").arg(i), "+0,01"});
    Fill(rows);
    view.header()->setStretchLastSection(false);
    view.setColumnWidth(2, 900);
    view.setFocus();
    view.SetCurrentRow(3);
    QApplication::processEvents();
    QScrollBar* sideways = view.horizontalScrollBar();
    ASSERT_GT(sideways->maximum(), 0);
    struct Case {
        Qt::Key key;
        int row;
        bool scrolled;
    };
    for (const Case& c : {Case{Qt::Key_End, 29, false}, Case{Qt::Key_Home, 0, false},
                          Case{Qt::Key_Right, 0, true}, Case{Qt::Key_Left, 0, false}}) {
        QTest::keyClick(&view, c.key);
        QApplication::processEvents();
        EXPECT_EQ(view.currentIndex().row(), c.row) << c.key;
        EXPECT_EQ(view.currentIndex().column(), 0) << c.key;
        EXPECT_EQ(view.SelectedRow(), c.row) << c.key;
        EXPECT_EQ(sideways->value() > 0, c.scrolled) << c.key;
    }
}

TEST_F(ListFixture, WithoutRowImagesTheRowsArePaintedAndTapsPostNothing) {
    view.SetRowImage(QIcon());
    Fill({{"714300.FSE", "12,50", "-0,30"}});
    EXPECT_GT(Count(Render(), Cell(0, 2), Reddish), 0);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                      view.RowBounds(0).topLeft() + QPoint(2, 2));
    QApplication::processEvents();
    EXPECT_TRUE(catcher.rows.isEmpty());
}
} // namespace

namespace {
// A column that draws itself (a small chart, say): its painter gets the cell
// and the value stored with it; a hidden column is not painted.
TEST_F(ListFixture, ColumnsThatPaintThemselvesGetTheirCellAndValue) {
    QList<QuoteColumn> columns = QuoteColumns::Standard().mid(0, 3);
    QList<std::pair<QRect, QVariant>> painted;
    QuoteColumn chart;
    chart.id = "chart";
    chart.header = "Bild";
    chart.paint = [&](QPainter& p, const QRect& cell, const QVariant& value,
                      const QuoteColumn::PaintState& s) {
        painted.append({cell, value});
        p.fillRect(cell.adjusted(2, 2, -2, -2), s.highlighted ? Qt::yellow : Qt::magenta);
    };
    columns.append(chart);
    columns.append(chart); // the same once more, hidden
    view.SetColumns(columns);
    for (int c = 0; c < 3; ++c)
        view.setColumnWidth(c, 80);
    view.header()->setSectionHidden(4, true);
    QuoteListModel::Row row;
    row.entry = 0;
    row.texts = QStringList{"714300.FSE"};
    row.image = 1;
    row.values = {QVariant(), QVariant(), QVariant(), QVariant::fromValue(QList<double>{1, 2, 3})};
    view.Rows().SetRows({row});
    view.show();
    const QImage image = Render();
    ASSERT_FALSE(painted.isEmpty());
    EXPECT_EQ(painted.last().first, Cell(0, 3));
    EXPECT_EQ(painted.last().second.value<QList<double>>(), (QList<double>{1, 2, 3}));
    for (const auto& p : painted)
        EXPECT_EQ(p.first.left(), view.header()->sectionViewportPosition(3)); // never the hidden one
    EXPECT_GT(Count(image, Cell(0, 3), [](QColor c) { return Is(c, QColor(Qt::magenta)); }), 0);
}
} // namespace
