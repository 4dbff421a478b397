// The News tab with feeds besides the news source: its columns, the details
// with time, source and summary as plain text, the read state kept across a
// restart; and "Nachrichten zu …" of a security.
#include "MainDialog.h"
#include "MarketSimulator.h"
#include "MessageRecorder.h"
#include "NewsRows.h"
#include "QuoteListModel.h"
#include "QuoteListView.h"
#include "SecurityNewsWindow.h"
#include "TestDirs.h"
#include "TestHttpServer.h"
#include "WaitFor.h"

#include "storage/FeedListFile.h"
#include "storage/NewsReadState.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Runs the main window against two local HTTP servers: the market simulator, which serves the news
// source and the news of one security, and a second server with a single RSS feed. SetUp() only
// prepares files and servers; a test then saves a feed list if it wants one, calls Open() and
// UpdateNews(), and reads the result back from the widgets. The windows of one test share its
// temporary directory, which is how the read state survives a restart.
class NewsTab : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(market.IsRunning()) << market.StartError().toStdString();
        market.WriteSettings(dir.Path());
        QByteArray settings = dir.Read("Settings.ini");
        // WriteSettings() has to run first, since this adds a line to the file it leaves. The
        // match needs the CRLF line end; where the heading is not found, replace() changes nothing
        // and yahoo_news gets no host here.
        settings.replace("[Hosts]\r\n", "[Hosts]\r\nyahoo_news=" + market.Url({}).toUtf8() + "\r\n");
        dir.Write("Settings.ini", settings);
        QDir(dir.Path()).mkdir("sources");
        QFile::copy(BinDir() + "sources/yahoo_news.ini", dir.File("sources/yahoo_news.ini"));
        dir.Write("Config.xml", "<TickoraConfig><Stocks><Stock>MUBA.ETR</Stock></Stocks><General><NewsName>"
                                "Heise News</NewsName><NewsURL>" +
                                    market.Url("/pda/newsticker/").toUtf8() +
                                    "</NewsURL><NewsTSD>heise_pda.tsd</NewsTSD></General></TickoraConfig>");
        feeds.Get("/items.xml", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(ReadFixture("feeds/items/rss20.xml").toStdString(), "application/rss+xml");
        });
        ASSERT_TRUE(feeds.Start());
    }

    void Open() {
        dialog = std::make_unique<MainDialog>();
        dialog->show();
        QApplication::processEvents();
    }
    QuoteListView* List() const { return dialog->findChild<QuoteListView*>("quoteList"); }
    QString Status() const { return dialog->findChild<QLabel*>("statusLine")->text(); }
    // Tab 1 is the news. The click has to put the running text into the status line before it
    // returns, or the wait would end at once on the old text. A failed ASSERT_TRUE leaves only
    // this helper, and the calling test goes on.
    void UpdateNews() {
        dialog->findChild<QTabBar*>("tabControl")->setCurrentIndex(1);
        QTest::mouseClick(dialog->findChild<QToolButton*>("updateButton"), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return Status() != "Update läuft...."; }));
    }
    int RowOf(const QString& title) const {
        for (int i = 0; i < List()->RowCount(); ++i)
            if (List()->Text(i, 0) == title)
                return i;
        return -1;
    }
    bool Bold(int row) const { return List()->Rows().index(row, 0).data(QuoteListModel::BoldRole).toBool(); }

    // Members are destroyed in reverse order: the window goes first, while the recorder, both
    // servers and the directory still exist. A member the window uses belongs above it.
    TempProgramDir dir{true};
    MarketSimulator market{{"--time", QString::number(MarketSimulator::FrozenTime)}};
    TestHttpServer feeds;
    MessageRecorder messages;
    std::unique_ptr<MainDialog> dialog;
};

} // namespace

TEST_F(NewsTab, WithoutFeedsTheTabIsTheNewsSourcesAlone) {
    Open();
    UpdateNews();
    EXPECT_EQ(List()->Columns().size(), 1);
    EXPECT_EQ(List()->HeaderText(0), "Heise News");
    ASSERT_GT(List()->RowCount(), 0);
    // With no feeds there is no read state to show: a row nobody has opened is not bold, and its
    // details are the title alone.
    EXPECT_FALSE(Bold(0));
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, List()->LabelArea(0).center());
    EXPECT_EQ(dialog->NewsDetail(), List()->Text(0, 0));
}

TEST_F(NewsTab, FeedsGiveTimeSourceSummaryAndAReadStateThatLasts) {
    QString error;
    ASSERT_TRUE(FeedListFile::Save({{"Börsenfeed", feeds.Url("/items.xml"), {}}}, error));
    Open();
    UpdateNews();
    EXPECT_EQ(Status(), "Update beendet.");
    ASSERT_EQ(List()->Columns().size(), 3);
    EXPECT_EQ(List()->HeaderText(0), "Heise News");
    EXPECT_EQ(List()->HeaderText(1), "Zeit");
    EXPECT_EQ(List()->HeaderText(2), "Quelle");
    EXPECT_EQ(List()->RowCount(), 12 + 3);
    // The feed's dated items first, newest first; the untimed after them.
    EXPECT_EQ(List()->Text(0, 0), "Zinsen steigen");
    EXPECT_EQ(List()->Text(0, 2), "Börsenfeed");
    // The feed's time is UTC and is shown in local time, so the expected text is worked out here
    // and not written down: 15:04 UTC reads 16:04 one hour east. The test thus holds in other time
    // zones too.
    const QDateTime first(QDate(2027, 1, 2), QTime(15, 4, 30), Qt::UTC);
    EXPECT_EQ(List()->Text(0, 1), NewsRows::TimeText(first));
    EXPECT_TRUE(NewsRows::TimeText(first).contains(first.toLocalTime().toString("HH:mm")));
    EXPECT_EQ(List()->Text(2, 2), "Heise News");
    for (int i = 0; i < List()->RowCount(); ++i)
        EXPECT_TRUE(Bold(i)) << "unread: " << i;

    // The details: the summary as text; the script and the picture of the
    // description are gone, an escaped "<script>" is shown as written.
    const int dc = RowOf("Nur dc:date");
    ASSERT_GE(dc, 0);
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, List()->LabelArea(dc).center());
    const QString detail = dialog->NewsDetail();
    EXPECT_TRUE(detail.startsWith("Nur dc:date\n")) << detail.toStdString();
    EXPECT_TRUE(detail.contains(" · Börsenfeed\n\nText mit Verweis über € und <script> als Text."))
        << detail.toStdString();
    auto* label = dialog->findChild<QLabel*>("newsDetail");
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), detail);
    // This also moves the selection off the dc row, so its two pictures below differ by the read
    // mark and not by the highlight.
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, List()->LabelArea(0).center());
    EXPECT_FALSE(dialog->NewsDetail().contains("alert")) << dialog->NewsDetail().toStdString();

    // Painted bold until read: the row's pixels change when it is marked.
    const auto rowImage = [&](int row) {
        // The picture has the viewport's size, so LabelArea() can be used on it unchanged; cutting
        // out one row keeps changes in other rows from counting.
        QImage image(List()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        List()->viewport()->render(&image);
        if (!qEnvironmentVariableIsEmpty("TICKORA_NEWSTAB_SHOT"))
            image.save(qEnvironmentVariable("TICKORA_NEWSTAB_SHOT"));
        return image.copy(List()->LabelArea(row));
    };
    const QImage unread = rowImage(dc);
    dialog->MarkNewsRead(dc, false);
    EXPECT_NE(rowImage(RowOf("Nur dc:date")), unread);
    EXPECT_FALSE(Bold(RowOf("Nur dc:date")));
    EXPECT_TRUE(Bold(RowOf("Zinsen steigen")));
    EXPECT_TRUE(dir.Read("Gelesen.txt").contains("\thttp://news.example/dc\n"));

    // Read stays read after a restart and the next update.
    dialog.reset();
    // The old window has to be gone by now: Open() builds the new one before the assignment drops
    // the one it replaces, and for a moment two would share the directory.
    Open();
    UpdateNews();
    EXPECT_FALSE(Bold(RowOf("Nur dc:date")));
    EXPECT_TRUE(Bold(RowOf("Zinsen steigen")));
    dialog->MarkNewsRead(-1, true);
    for (int i = 0; i < List()->RowCount(); ++i)
        EXPECT_FALSE(Bold(i)) << i;
    EXPECT_EQ(messages.Count(), 0) << messages.Texts().join(" | ").toStdString();
}

TEST_F(NewsTab, ReadStateForgetsWhatWasReadLongAgo) {
    NewsReadState state;
    QString error;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // One day past KeepDays is just beyond what is kept. The empty link in the next call must not
    // become an entry, so of three links one is left.
    ASSERT_TRUE(state.MarkRead({"http://old/1"}, error, now.addDays(-NewsReadState::KeepDays - 1)));
    ASSERT_TRUE(state.MarkRead({"http://new/1", ""}, error, now));
    // A second object reads the file, so the answers come from disk and not from the first
    // object's memory.
    NewsReadState again;
    again.Load();
    EXPECT_FALSE(again.IsRead("http://old/1"));
    EXPECT_TRUE(again.IsRead("http://new/1"));
    EXPECT_EQ(again.Count(), 1);
}

TEST_F(NewsTab, NewsOfOneSecurityInASmallWindow) {
    Open();
    SecurityNewsWindow* window = dialog->OpenSecurityNews(0);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->windowTitle().startsWith("Nachrichten zu "));
    ASSERT_TRUE(WaitFor([&] { return window->Done(); }));
    auto* list = window->findChild<QTreeWidget*>("securityNewsList");
    ASSERT_EQ(list->topLevelItemCount(), 6);
    EXPECT_TRUE(list->topLevelItem(0)->text(1).contains(": "))
        << list->topLevelItem(0)->text(1).toStdString();
    auto* summary = window->findChild<QLabel*>("securityNewsSummary");
    EXPECT_EQ(summary->textFormat(), Qt::PlainText);
    EXPECT_FALSE(summary->text().isEmpty());
    // Plain text would show tags as written, so markup has to be taken out before the label gets
    // the summary.
    EXPECT_FALSE(summary->text().contains('<')) << summary->text().toStdString();
    window->close();
}
