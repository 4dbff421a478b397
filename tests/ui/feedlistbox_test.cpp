// The feeds of the news dialog: add by address under the feed's own title,
// rename, remove, import and export OPML; OK writes Nachrichten.opml, Cancel
// leaves it as it was.
#include "FeedListBox.h"
#include "MessageRecorder.h"
#include "NewsSourceDialog.h"
#include "TestDirs.h"
#include "TestHttpServer.h"

#include "model/WatchList.h"
#include "storage/FeedListFile.h"

#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <deque>
#include <gtest/gtest.h>

namespace {

// Runs the feed list of the news dialog without a user: queued strings and a preset path stand in
// for its questions, and a local HTTP server supplies two feeds and one page that is no feed. The
// tests call the box's methods directly and compare the rows shown. They then end the dialog with
// accept or reject to see whether the stored list changes. Answer has to run before the first step
// that asks something, because it installs both callbacks.
class FeedListBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.Get("/items.xml", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(ReadFixture("feeds/items/rss20.xml").toStdString(), "application/rss+xml");
        });
        server.Get("/atom.xml", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(ReadFixture("feeds/items/atom.xml").toStdString(), "application/atom+xml");
        });
        server.Get("/page.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><body>kein Feed</body></html>", "text/html");
        });
        ASSERT_TRUE(server.Start());
    }

    // Answers the box's questions from a queue.
    void Answer(FeedListBox* box) {
        box->askText = [this](const QString&, const QString& label, const QString& text) {
            asked.append(label + "=" + text);
            // An exhausted queue yields a null string, as front() and pop_front() on an empty
            // deque are undefined. A test therefore refills the queue before each step that asks.
            const QString a = answers.empty() ? QString() : answers.front();
            if (!answers.empty())
                answers.pop_front();
            return a;
        };
        // The path is read at the time of the call, so a test can change it between steps. Import
        // and export get the same one, since the argument is ignored.
        box->askFile = [this](bool) { return file; };
    }

    QStringList Shown(FeedListBox* box) const {
        QStringList texts;
        auto* list = box->findChild<QListWidget*>("feedList");
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    }

    TempProgramDir dir{true};
    TestHttpServer server;
    MessageRecorder messages;
    std::deque<QString> answers;
    QStringList asked;
    QString file;
};

} // namespace

TEST_F(FeedListBoxTest, AddRenameRemoveAndOkWritesTheList) {
    WatchList watchList;
    NewsSourceDialog dialog(&watchList);
    auto* box = dialog.findChild<FeedListBox*>("feedBox");
    ASSERT_NE(box, nullptr);
    Answer(box);
    answers = {server.Url("/items.xml"), "Börse heute"};
    box->AddFeed();
    // The name proposed is the feed's own title.
    EXPECT_EQ(asked, (QStringList{"Adresse des Feeds:=", "Name des Feeds:=Börse heute"}));
    answers = {server.Url("/atom.xml"), "Mein Atom"};
    box->AddFeed();
    EXPECT_EQ(Shown(box), (QStringList{"Börse heute", "Mein Atom"}));

    // Only an address is queued: the page loads, but as HTML, and exactly one message is expected.
    answers = {server.Url("/page.html")};
    box->AddFeed();
    ASSERT_EQ(messages.Count(), 1);
    EXPECT_TRUE(messages.Texts()[0].contains("ist kein lesbarer Feed")) << messages.Texts()[0].toStdString();
    // This address is already listed as "Mein Atom", so the repeat has to be recognised by
    // address, not by title.
    answers = {server.Url("/atom.xml")};
    box->AddFeed();
    EXPECT_TRUE(messages.Texts().last().contains("steht schon in der Liste"));

    box->findChild<QListWidget*>("feedList")->setCurrentRow(0);
    answers = {"Heute an der Börse"};
    box->RenameFeed();
    box->findChild<QListWidget*>("feedList")->setCurrentRow(1);
    box->RemoveFeed();
    // A single row also shows that neither the HTML page nor the repeated address was added.
    EXPECT_EQ(Shown(box), QStringList{"Heute an der Börse"});
    EXPECT_FALSE(QFile::exists(FeedListFile::Path())) << "nothing written before OK";

    dialog.accept();
    EXPECT_EQ(FeedListFile::Load(), (NewsFeedList{{"Heute an der Börse", server.Url("/items.xml"), {}}}));
}

TEST_F(FeedListBoxTest, ImportExportAndCancel) {
    QString error;
    // Saved before the dialog is built, which shows the stored "Alt" from the start.
    ASSERT_TRUE(FeedListFile::Save({{"Alt", "http://alt.example/rss", {}}}, error));
    const QByteArray before = dir.Read("Nachrichten.opml");
    WatchList watchList;
    NewsSourceDialog dialog(&watchList);
    auto* box = dialog.findChild<FeedListBox*>("feedBox");
    Answer(box);
    EXPECT_EQ(Shown(box), QStringList{"Alt"});

    file = FixturePath("opml/nested.opml");
    box->ImportFeeds();
    // Import appends: "Alt" stays first and four feeds follow, with nested folders flattened into
    // names joined by " / ".
    EXPECT_EQ(Shown(box), (QStringList{"Alt", "Wirtschaft / Börse / Märkte & Kurse", "Wirtschaft / Nur Titel",
                                       "http://c.example/feed", "Technik / Heise"}));
    file = dir.File("export.opml");
    box->ExportFeeds();
    NewsFeedList exported;
    ASSERT_TRUE(FeedListFile::Import(file, exported, error)) << error.toStdString();
    EXPECT_EQ(exported, box->Feeds());

    file = dir.File("Config.xml"); // no OPML: said, the list stays
    dir.Write("Config.xml", "<TickoraConfig/>");
    box->ImportFeeds();
    // One message in total, so the import and export before it raised none.
    EXPECT_EQ(messages.Count(), 1);
    EXPECT_EQ(box->Feeds().size(), 5);

    // The box now holds five feeds against one on disk, so there are real changes to discard.
    dialog.reject();
    EXPECT_EQ(dir.Read("Nachrichten.opml"), before) << "Cancel writes nothing";
}
