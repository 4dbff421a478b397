// The search field's worker under a user who types fast: hundreds of texts,
// each cancelling the one before while a slow service answers, then the
// worker dropped while a request runs. Only the newest text is answered at
// the end, and nothing is answered after the worker is gone (run under the
// thread sanitizer too).
#include "TestDirs.h"
#include "TestHttpServer.h"
#include "WaitFor.h"

#include "update/SearchWorker.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(SearchWorkerStress, TypingFastKeepsOnlyTheNewestAndEndsCleanly) {
    TempProgramDir dir;
    QDir().mkpath(dir.File(QStringLiteral("sources")));
    QFile::copy(QStringLiteral(TICKORA_SOURCE_DIR "/data/sources/yahoo_search.ini"),
                dir.File(QStringLiteral("sources/yahoo_search.ini")));
    TestHttpServer server;
    server.Get("/v1/finance/search", [&server](const httplib::Request& req, httplib::Response& res) {
        server.Wait(std::chrono::milliseconds(req.get_param_value("q").size() % 3 * 20));
        res.set_content(R"({"quotes":[{"symbol":")" + req.get_param_value("q") + R"("}]})",
                        "application/json");
    });
    ASSERT_TRUE(server.Start());
    dir.Write(QStringLiteral("Settings.ini"),
              ("[Hosts]\r\nyahoo_search=http://" + server.Authority() + "\r\n").toUtf8());

    QMutex mutex;
    QList<std::pair<quint64, QString>> answers;
    std::atomic<int> afterEnd{0};
    std::atomic<bool> ended{false};
    auto worker = std::make_unique<SearchWorker>([&](quint64 number, const SearchOutcome& o) {
        if (ended.load())
            ++afterEnd;
        QMutexLocker lock(&mutex);
        answers.append({number, o.matches.value(0).symbol});
    });
    quint64 newest = 0;
    QString text;
    for (int i = 0; i < 300; ++i) {
        text += QChar(u'A' + i % 26);
        if (text.size() > 12)
            text = text.right(3);
        newest = worker->Ask(text);
        if (i % 50 == 0)
            QThread::msleep(30); // now and then a pause long enough for an answer
    }
    ASSERT_TRUE(WaitFor(
        [&] {
            QMutexLocker lock(&mutex);
            return !answers.isEmpty() && answers.last().first == newest;
        },
        10000));
    {
        QMutexLocker lock(&mutex);
        EXPECT_EQ(answers.last().second, text);
        for (qsizetype i = 1; i < answers.size(); ++i)
            EXPECT_LT(answers[i - 1].first, answers[i].first) << "an older answer came after a newer one";
    }
    // Dropped while a slow request runs: it waits for the request's end, and answers nothing more.
    worker->Ask(QStringLiteral("ZZ"));
    QThread::msleep(5);
    ended.store(true);
    worker.reset();
    EXPECT_EQ(afterEnd.load(), 0);
}

} // namespace
