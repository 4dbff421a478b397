/*
 * Reads the news source and the feeds and replaces the watch list's news with the merged result.
 * Run copies what it needs under the list's mutex, fetches without holding it, the news source
 * first and then the feeds on several threads, and locks again for the exchange. A source that
 * fails contributes its previous items instead. A run cancelled before the exchange leaves the
 * list as it was.
 */
#include "update/FeedNewsRun.h"

#include "model/Message.h"
#include "model/StringTable.h"
#include "model/WatchList.h"
#include "net/HttpFetcher.h"
#include "script/PageScript.h"
#include "script/RecordLoop.h"
#include "storage/Settings.h"
#include "update/FeedReader.h"
#include "update/NewsMerge.h"
#include "update/RunProgress.h"
#include "update/UpdateNotice.h"

#include <QMutexLocker>
#include <QUrl>
#include <thread>
#include <vector>

namespace {

bool Cancelled(const std::atomic<bool>* cancel) {
    return cancel && cancel->load();
}

// A slot no thread has filled looks like a failure without a reason. That happens only after a
// cancel, and Run returns then before it looks at the slots.
struct SourceRead {
    bool read = false;
    QString reason; // why not, for the message
    QList<FeedItem> items;
};

// A fetched feed's page into items; false with the reason.
bool ReadFeedPage(const QString& page, const QString& url, QList<FeedItem>& items, QString& reason) {
    if (!FeedReader::LooksLikeFeed(page)) {
        reason = QStringLiteral("kein RSS- oder Atom-Feed");
        return false;
    }
    return FeedReader::ReadItems(page, url, items, &reason);
}

// One feed, quietly: its failure is reported with the others.
SourceRead FetchFeed(HttpFetcher& fetcher, const NewsFeed& feed, const std::atomic<bool>* cancel) {
    SourceRead out;
    const FetchResult result = [&] {
        UrlParts address;
        if (!UrlParts::Split(feed.url, address)) {
            FetchResult r;
            r.code = HttpFetcher::InternetError;
            r.errorText = QStringLiteral("keine http- oder https-Adresse");
            return r;
        }
        return fetcher.Fetch(address);
    }();
    // Checked before the result is judged, so that a fetch broken off by the user gets no reason
    // of its own.
    if (Cancelled(cancel))
        return out;
    if (result.code == HttpFetcher::StatusError)
        out.reason = QStringLiteral("Status %1").arg(result.status);
    else if (!result.PageRead())
        out.reason = result.errorText;
    else
        out.read = ReadFeedPage(result.text, feed.url, out.items, out.reason);
    return out;
}

// Every feed, FeedsAtOnce at a time: each thread takes the next feed not yet
// taken until none is left.
std::vector<SourceRead> FetchFeeds(const NewsFeedList& feeds, const NetLimits& limits,
                                   const std::atomic<bool>* cancel, RunProgress* progress) {
    // Sized once and never grown while the threads run: each writes only the slots whose index it
    // drew, so the slots need no lock.
    std::vector<SourceRead> reads(size_t(feeds.size()));
    std::atomic<qsizetype> next{0};
    const auto work = [&] {
        HttpFetcher fetcher(limits);
        fetcher.SetQuiet(true);
        fetcher.SetCancelFlag(cancel);
        // The atomic counter gives each index to one thread. With three feeds and two threads, 0
        // and 1 go out first, 2 to whichever finishes sooner, and the draws of 3 and 4 end the
        // loops. RequestDone is thus called from several threads.
        for (qsizetype i = next++; i < feeds.size() && !Cancelled(cancel); i = next++) {
            reads[size_t(i)] = FetchFeed(fetcher, feeds[i], cancel);
            if (progress)
                progress->RequestDone(reads[size_t(i)].read);
        }
    };
    std::vector<std::thread> threads;
    const qsizetype count = std::min<qsizetype>(FeedNewsRun::FeedsAtOnce, feeds.size());
    for (qsizetype t = 0; t < count; ++t)
        threads.emplace_back(work);
    // The threads hold references to locals of this function and to its arguments, so all must end
    // before it returns, after a cancel too.
    for (std::thread& t : threads)
        t.join();
    return reads;
}

// The news source's page as its own run reads it: the feed reader for a
// feed without a script, else the script's records. A feed it cannot read
// is reported as by itself.
bool ReadNewsSourcePage(const QString& page, const QString& newsUrl, const QString& newsTsd,
                        QList<NewsItem>& items, const QString& source) {
    if (newsTsd.isEmpty() && FeedReader::LooksLikeFeed(page)) {
        QList<FeedItem> feed;
        QString error;
        if (!FeedReader::ReadItems(page, newsUrl, feed, &error)) {
            ShowMessage(FeedReader::ReadFailedMessage(newsUrl, error), MessageIcon::Stop, MessageButtons::Ok);
            return false;
        }
        items = NewsMerge::FromFeed(source, std::move(feed));
        return true;
    }
    // A script takes precedence even when the page is a feed. The result is true however few
    // records it yields: with none, Run takes the empty list and does not go back to the previous
    // items.
    PageScript script;
    script.SetPage(page);
    script.LoadScript(newsTsd);
    TakeRecords(script, [&](const PageScript& s) {
        NewsItem item(s.slots[0], s.slots[1]);
        item.source = source;
        items.append(std::move(item));
    });
    return true;
}

// The previous items of a source, kept when it fails this time. A list from
// a run of the news source alone has no sources named: all of it is the news source's.
QList<NewsItem> PreviousItems(const QList<NewsItem>& previous, const QString& source, bool newsSource) {
    bool anyNamed = false;
    for (const NewsItem& item : previous)
        anyNamed = anyNamed || !item.source.isEmpty();
    QList<NewsItem> kept;
    for (const NewsItem& item : previous) {
        // The index, not the name, tells the two kinds apart: a feed that bears the news source's
        // name does not get its items, nor the other way round.
        if (newsSource ? (!anyNamed || item.newsSourceIndex >= 0)
                       : (item.source == source && item.newsSourceIndex < 0)) {
            kept.append(item);
            // Matters for the news source, whose items may carry no name or one it had before.
            kept.back().source = source;
        }
    }
    return kept;
}

QString NewsSourceName(const QString& newsName, const QString& newsUrl) {
    if (!newsName.isEmpty())
        return newsName;
    const QString host = QUrl(newsUrl).host();
    return host.isEmpty() ? QStringLiteral("News") : host;
}

} // namespace

QString FeedNewsRun::FailedFeedsMessage(const QStringList& failures) {
    return (failures.size() == 1 ? QStringLiteral("Dieser Feed konnte nicht gelesen werden:\n")
                                 : QStringLiteral("Diese Feeds konnten nicht gelesen werden:\n")) +
           failures.join(u'\n');
}

RunOutcome FeedNewsRun::Run(WatchList* watchList, const NewsFeedList& feeds, const std::atomic<bool>* cancel,
                            RunProgress* progress) {
    RunOutcome cancelled;
    cancelled.status = RunOutcome::Status::Cancelled;
    QString newsName, newsUrl, newsTsd;
    QList<NewsItem> previous;
    {
        // The list's items are reached through pointers, so they are copied while the lock is
        // held; the fetches below can take long and work on the copies.
        QMutexLocker lock(&watchList->Mutex());
        newsName = watchList->newsName;
        newsUrl = watchList->newsUrl;
        newsTsd = watchList->newsTsd;
        for (const NewsItem* n : watchList->newsItems)
            previous.append(*n);
    }
    // One step for each RequestDone to come: three feeds and a news address make four.
    if (progress)
        progress->Plan(int(feeds.size()) + (newsUrl.isEmpty() ? 0 : 1));
    const QString mainSource = NewsSourceName(newsName, newsUrl);
    const NetLimits limits = Settings::Net();

    QList<NewsSourceItems> sources;
    bool anyRead = false;
    QString failedStatus = LoadText(IDS_NO_CONNECTION);
    RunOutcome outcome;
    outcome.requested = !newsUrl.isEmpty() || !feeds.isEmpty();
    // Holds unless something below replaces it. Failed feeds do not change it; they are named in
    // the message.
    outcome.status = RunOutcome::Status::NoConnection;
    if (!newsUrl.isEmpty()) {
        NewsSourceItems main{mainSource, {}, true};
        HttpFetcher fetcher(limits);
        fetcher.SetCancelFlag(cancel);
        const int result = fetcher.FetchUrl(newsUrl);
        if (Cancelled(cancel))
            return cancelled;
        if (progress)
            progress->RequestDone(result == HttpFetcher::PageRead);
        bool read = false;
        if (result == HttpFetcher::StatusError)
            outcome.status = RunOutcome::Status::HttpStatusError;
        if (result == HttpFetcher::PageRead) {
            // Set as soon as the page has arrived, even if its content then proves unreadable.
            outcome.pageRead = true;
            read = ReadNewsSourcePage(fetcher.response, newsUrl, newsTsd, main.items, mainSource);
            if (!read) {
                failedStatus = FeedReader::ReadFailedStatus();
                outcome.status = RunOutcome::Status::Unreadable;
            }
        }
        anyRead = anyRead || read;
        if (!read)
            main.items = PreviousItems(previous, mainSource, true);
        sources.append(std::move(main));
    }

    std::vector<SourceRead> reads = FetchFeeds(feeds, limits, cancel, progress);
    if (Cancelled(cancel))
        return cancelled;
    QStringList failures;
    // Goes by the order of feeds, not by the order in which the threads finished, so the sources
    // reach the merge in the same order each time.
    for (qsizetype i = 0; i < feeds.size(); ++i) {
        SourceRead& r = reads[size_t(i)];
        const NewsFeed& feed = feeds[i];
        NewsSourceItems s{feed.name, {}, false};
        if (r.read) {
            anyRead = true;
            s.items = NewsMerge::FromFeed(feed.name, std::move(r.items));
        } else {
            failures.append(QStringLiteral("%1 (%2): %3").arg(feed.name, feed.url, r.reason));
            s.items = PreviousItems(previous, feed.name, false);
        }
        sources.append(std::move(s));
    }
    previous.clear();
    QList<NewsItem> merged = NewsMerge::Merge(std::move(sources));
    // Shown while the mutex is free, so that the list is not locked for as long as the message is
    // up.
    if (!failures.isEmpty())
        ShowMessage(FailedFeedsMessage(failures));
    // The last chance to cancel: from here on the list is replaced. The cancelled returns skip
    // both progress->Finish and PostUpdateFinished.
    if (Cancelled(cancel))
        return cancelled;
    {
        // Emptying and refilling share one lock, so whoever takes the mutex sees the old list or
        // the new one, never a part. This is done even if nothing was read; the list then gets its
        // kept items back.
        QMutexLocker lock(&watchList->Mutex());
        watchList->RemoveAllNewsItems();
        for (NewsItem& item : merged)
            watchList->AddNewsItem(std::move(item));
        merged.clear(); // the texts are the list's now; released under the lock
        watchList->statusText = anyRead ? LoadText(IDS_UPDATE_FINISHED) : failedStatus;
    }
    // One source read is enough: if the news source answers with an error status but a feed is
    // read, the outcome is Finished, not HttpStatusError.
    if (anyRead) {
        outcome.status = RunOutcome::Status::Finished;
        outcome.pageRead = true;
    }
    if (progress)
        progress->Finish();
    PostUpdateFinished(watchList, outcome);
    return outcome;
}
