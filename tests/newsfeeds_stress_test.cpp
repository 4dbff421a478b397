// The news run over many feeds fetches them on threads of its own: runs one
// after the other while another thread reads the headlines as the window
// does, and a run cancelled while its feeds are in flight.
#include "model/WatchList.h"
#include "storage/FeedListFile.h"
#include "update/FeedNewsRun.h"
#include "update/UpdateRuns.h"

#include "MessageRecorder.h"
#include "TestDirs.h"
#include "TestHttpServer.h"

#include <QMutexLocker>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Builds an RSS page of 40 items whose links depend on feed % 3: feeds 0, 3, 6 and 9 give the same
// 40 links under different titles, so twelve feeds hold 3 * 40 = 120 distinct links. The hours run
// from 10 to 19 and repeat every ten items, so many items share a time.
QByteArray Feed(int feed) {
    QByteArray page = "<rss version=\"2.0\"><channel><title>t</title>";
    for (int i = 0; i < 40; ++i)
        page += "<item><title>Feed " + QByteArray::number(feed) + " Nr. " + QByteArray::number(i) +
                "</title><link>http://news.example/" + QByteArray::number(feed % 3) + "/" +
                QByteArray::number(i) + "</link><pubDate>Sat, 02 Jan 2027 " +
                QByteArray::number(10 + i % 10) +
                ":00:00 +0100</pubDate><description>&lt;b&gt;Text&lt;/b&gt;</description></item>";
    return page + "</channel></rss>";
}

} // namespace

TEST(NewsFeedsStress, RunsWhileTheListIsReadAndACancelInFlight) {
    TempProgramDir dir(true);
    TestHttpServer server;
    server.Get("/feed/(\\d+)", [&server](const httplib::Request& req, httplib::Response& res) {
        server.Wait(std::chrono::milliseconds(5));
        res.set_content(Feed(std::stoi(req.matches[1])).toStdString(), "application/rss+xml");
    });
    ASSERT_TRUE(server.Start());
    NewsFeedList feeds;
    for (int f = 0; f < 12; ++f)
        feeds.append({QStringLiteral("Feed %1").arg(f), server.Url(QStringLiteral("/feed/%1").arg(f)), {}});
    QString error;
    // NewsUpdateRun takes no feed list, so its feeds go through the file; the cancelled run below
    // gets the same list as an argument.
    ASSERT_TRUE(FeedListFile::Save(feeds, error));

    MessageRecorder messages;
    WatchList watchList;
    std::atomic<bool> stop{false};
    // From here until the join the checks are EXPECT: an ASSERT would leave the test with a
    // joinable thread, and its destructor would end the process.
    std::thread reader([&] {
        while (!stop.load()) {
            QMutexLocker lock(&watchList.Mutex());
            qsizetype chars = 0;
            // The item pointers are used under the lock alone, since a run may replace the list
            // between two passes.
            for (const NewsItem* n : watchList.newsItems)
                chars += n->title.size() + n->summary.size() + n->source.size();
            EXPECT_GE(chars, 0);
        }
    });
    for (int round = 0; round < 4; ++round)
        NewsUpdateRun(&watchList);
    {
        QMutexLocker lock(&watchList.Mutex());
        EXPECT_EQ(watchList.newsItems.size(), 3 * 40) << "each link once";
    }
    std::atomic<bool> cancel{false};
    std::thread canceller([&] {
        // 3 ms is less than the 5 ms each answer waits, so the flag is meant to rise while
        // requests are still open.
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        cancel.store(true);
    });
    FeedNewsRun::Run(&watchList, feeds, &cancel);
    canceller.join();
    stop.store(true);
    reader.join();
    EXPECT_EQ(messages.Count(), 0) << messages.Texts().join(u'|').toStdString();
}
