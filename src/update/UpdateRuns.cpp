#include "update/UpdateRuns.h"

#include "model/Message.h"
#include "model/StringTable.h"
#include "model/WatchList.h"
#include "net/HttpFetcher.h"
#include "net/QueryEncoding.h"
#include "net/Settings.h"
#include "net/UrlParts.h"
#include "script/PageScript.h"
#include "script/RecordLoop.h"
#include "update/FeedReader.h"
#include "update/UpdateNotice.h"

#include <QMutexLocker>
#include <algorithm>
#include <array>
#include <vector>

const QuoteService QuoteServices[3] = {
    {"YahooGerman", "/q?&d=t&s=", "yahoo.tsd"},
    {"Teledata", "/dab/channel/detailanz_main.html?", "diraba.tsd"},
    {"YahooUs", "/d/quotes.csv?e=.csv&f=sl1d1t1c1ohgv&s=", "yahoous_lo.tsd"},
};

QString QuoteServiceBaseUrl(const QuoteService& service) {
    return QStringLiteral("http://") + Settings::Authority(QString::fromLatin1(service.hostKey)) +
           QString::fromLatin1(service.path);
}

namespace {

// Texts cross between the run and the document as copies of their own: no
// buffer is shared between a run and the window (or another run), so that
// every reference to a document text is taken and dropped under the lock.
QString Own(const QString& text) {
    return QString(text.constData(), text.size());
}

bool Cancelled(const std::atomic<bool>* cancel) {
    return cancel && cancel->load();
}

// The piece an entry adds to a service's query, or "" when the service does
// not ask for it. Symbols are percent-encoded where they are not plain.
QString Piece(int service, const QuoteEntry& e) {
    if (e.IsCategory())
        return {};
    switch (service) {
    case 0:
        if (e.IsGermanExchange() && e.HasWknSymbol())
            return EncodeQuerySymbol(e.GetServiceSymbol()) + QLatin1Char('+');
        break;
    case 1:
        if (e.IsGermanExchange() && !e.HasWknSymbol())
            return QStringLiteral("&set+") + EncodeQuerySymbol(e.symbol) + QStringLiteral("=on");
        break;
    case 2:
        if (e.IsUsExchange())
            return EncodeQuerySymbol(e.GetServiceSymbol()) + QLatin1Char('+');
        break;
    }
    return {};
}

struct QuoteRecord {
    QString key;
    std::array<QString, PageScript::SlotCount> slots;
};

// Takes the records of one page; the caller stores them.
std::vector<QuoteRecord> QuoteRecords(PageScript& script, const QString& page, const char* scriptName) {
    std::vector<QuoteRecord> records;
    script.SetPage(page);
    script.LoadScript(QString::fromLatin1(scriptName));
    TakeRecords(script, [&records](const PageScript& s) {
        QuoteRecord r;
        r.key = Own(s.checkValue);
        for (int i = 0; i < PageScript::SlotCount; ++i)
            r.slots[i] = Own(s.slots[i]);
        records.push_back(std::move(r));
    });
    return records;
}

} // namespace

int QuoteUpdateRun(WatchList* watchList, const std::atomic<bool>* cancel) {
    HttpFetcher fetcher;
    fetcher.SetCancelFlag(cancel);
    PageScript script;

    bool empty;
    {
        QMutexLocker lock(&watchList->Mutex());
        empty = watchList->entries.isEmpty();
    }
    if (!empty) {
        int runStatus = HttpFetcher::PageRead;
        for (int service = 0; service < 3; ++service) {
            // Only an internet error stops the later services; an HTTP status does not.
            if (service > 0 && runStatus == HttpFetcher::InternetError)
                continue;
            UrlParts base;
            UrlParts::Split(QuoteServiceBaseUrl(QuoteServices[service]), base);
            qsizetype count;
            {
                QMutexLocker lock(&watchList->Mutex());
                count = watchList->entries.size();
            }
            for (qsizetype first = 0; first < count; first += QuoteBatchPositions) {
                if (Cancelled(cancel))
                    return 0;
                QString object = base.object;
                {
                    // Positions, not entries: an entry removed meanwhile is
                    // simply no longer there to be asked for.
                    QMutexLocker lock(&watchList->Mutex());
                    const qsizetype end =
                        std::min({first + QuoteBatchPositions, count, watchList->entries.size()});
                    for (qsizetype i = first; i < end; ++i)
                        object += Piece(service, *watchList->entries[i]);
                }
                if (object == base.object)
                    continue; // no candidate in this batch: no request, status unchanged
                if (service != 1)
                    object.chop(1); // the final "+"
                const int result = fetcher.Fetch(base.server, base.port, object, base.secure);
                if (fetcher.WasCancelled() || Cancelled(cancel))
                    return 0;
                runStatus = result;
                if (result != HttpFetcher::PageRead)
                    continue;
                std::vector<QuoteRecord> records =
                    QuoteRecords(script, fetcher.response, QuoteServices[service].script);
                if (Cancelled(cancel))
                    return 0;
                QMutexLocker lock(&watchList->Mutex());
                for (const QuoteRecord& r : records)
                    watchList->CheckAlerts(watchList->StoreQuote(r.key, r.slots.data()));
                records.clear(); // they share their texts with the entries now
            }
        }
        QMutexLocker lock(&watchList->Mutex());
        watchList->statusText =
            LoadText(runStatus == HttpFetcher::PageRead ? IDS_UPDATE_FINISHED : IDS_NO_CONNECTION);
    }
    if (Cancelled(cancel))
        return 0;
    PostUpdateFinished(watchList);
    return 0;
}

QString StoreNewsPage(WatchList& watchList, PageScript& script, const QString& page, const QString& newsUrl,
                      const QString& newsTsd, const std::atomic<bool>* cancel) {
    if (newsTsd.isEmpty() && FeedReader::LooksLikeFeed(page)) {
        // No script named and the page is a feed: the feed reader takes the
        // headlines. It reads without the lock; a feed it cannot read keeps
        // the old headlines, and its message comes without the lock as well.
        QList<FeedHeadline> feed;
        QString error;
        const bool read = FeedReader::Read(page, newsUrl, feed, &error);
        if (Cancelled(cancel))
            return {};
        if (!read) {
            ShowMessage(FeedReader::ReadFailedMessage(newsUrl, error), MessageIcon::Stop, MessageButtons::Ok);
            return FeedReader::ReadFailedStatus();
        }
        QMutexLocker lock(&watchList.Mutex());
        watchList.RemoveAllNewsItems();
        for (const FeedHeadline& h : std::as_const(feed))
            watchList.AddNewsItem(h.title, h.link);
        feed.clear(); // they share their texts with the headlines now
        return LoadText(IDS_UPDATE_FINISHED);
    }
    script.SetPage(page);
    script.LoadScript(newsTsd);
    QList<std::pair<QString, QString>> headlines;
    TakeRecords(script, [&headlines](const PageScript& s) {
        headlines.append({Own(s.slots[0]), Own(s.slots[1])});
    });
    if (Cancelled(cancel))
        return {};
    QMutexLocker lock(&watchList.Mutex());
    watchList.RemoveAllNewsItems();
    for (const auto& [title, link] : std::as_const(headlines))
        watchList.AddNewsItem(title, link);
    headlines.clear(); // they share their texts with the headlines now
    return LoadText(IDS_UPDATE_FINISHED);
}

int NewsUpdateRun(WatchList* watchList, const std::atomic<bool>* cancel) {
    PageScript script;
    HttpFetcher fetcher;
    fetcher.SetCancelFlag(cancel);

    QString newsUrl, newsTsd;
    {
        QMutexLocker lock(&watchList->Mutex());
        newsUrl = Own(watchList->newsUrl);
        newsTsd = Own(watchList->newsTsd);
    }
    if (!newsUrl.isEmpty()) {
        // An address that cannot be split (no server, another scheme) is
        // reported by the fetcher like an internet error: the old headlines
        // stay and the status line says there was no connection.
        const int result = fetcher.FetchUrl(newsUrl);
        if (fetcher.WasCancelled() || Cancelled(cancel))
            return 0;
        QString status = LoadText(IDS_NO_CONNECTION);
        if (result == HttpFetcher::PageRead)
            status = StoreNewsPage(*watchList, script, fetcher.response, newsUrl, newsTsd, cancel);
        if (Cancelled(cancel))
            return 0;
        QMutexLocker lock(&watchList->Mutex());
        watchList->statusText = std::move(status);
    }
    if (Cancelled(cancel))
        return 0;
    PostUpdateFinished(watchList);
    return 0;
}
