#include "update/UpdateRuns.h"

#include "history/AlertSides.h"
#include "history/QuoteHistoryRun.h"
#include "model/Message.h"
#include "model/StringTable.h"
#include "model/WatchList.h"
#include "net/HttpFetcher.h"
#include "net/UrlParts.h"
#include "script/PageScript.h"
#include "script/RecordLoop.h"
#include "storage/FeedListFile.h"
#include "storage/Settings.h"
#include "update/FeedNewsRun.h"
#include "update/FeedReader.h"
#include "update/QuoteService.h"
#include "update/QuoteSource.h"
#include "update/QuoteStoring.h"
#include "update/RatesUpdate.h"
#include "update/RunProgress.h"
#include "update/SourceHealth.h"
#include "update/SourceRun.h"
#include "update/UpdateNotice.h"

#include <QHash>
#include <QMutexLocker>
#include <QSet>
#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace {

// A symbol that leaves the lock for the progress report, as a copy of its own:
// the report outlives the run and is read on the window's thread.
QString Copy(const QString& text) {
    return QString(text.constData(), text.size());
}

bool Cancelled(const std::atomic<bool>* cancel) {
    return cancel && cancel->load();
}

struct QuoteRecord {
    QString key;
    std::array<QString, SlotCount> slots;
};

// Takes the records of one page; the caller stores them. The records share
// their texts with the script and, once stored, with the entries; Qt's
// reference counts are atomic, so no deep copy is needed (the stress test runs
// clean under ThreadSanitizer without one). The caller drops them while it
// still holds the lock, though: the last reference to a text may go inside
// Qt's own code, which the sanitizer cannot see, and the lock is what orders
// that release against ours.
std::vector<QuoteRecord> QuoteRecords(PageScript& script, const QString& page, const char* scriptName) {
    std::vector<QuoteRecord> records;
    script.SetPage(page);
    script.LoadScript(QString::fromLatin1(scriptName));
    TakeRecords(script, [&records](const PageScript& s) {
        QuoteRecord r;
        r.key = s.checkValue;
        for (int i = 0; i < SlotCount; ++i)
            r.slots[i] = s.slots[i];
        records.push_back(std::move(r));
    });
    return records;
}

// Why the figures of a batch did not come, as the details of a row say it.
QString MissedReason(const FetchResult& result) {
    if (result.code == HttpFetcher::StatusError)
        return QStringLiteral("Der Kursdienst antwortete mit dem Status %1.").arg(result.status);
    if (result.errorText.isEmpty())
        return LoadText(IDS_NO_CONNECTION);
    return result.errorText; // a German sentence of its own
}

// The symbols of the entries of one choice, batch by batch (the requests a
// service will make); requests only, or every symbol as well.
QList<QStringList> BatchesOf(ServiceChoice chosen, WatchList* watchList) {
    QList<QStringList> batches;
    QMutexLocker lock(&watchList->Mutex());
    const qsizetype count = watchList->entries.size();
    for (qsizetype first = 0; first < count; first += QuoteBatchPositions) {
        QStringList symbols;
        for (qsizetype i = first; i < std::min(first + QuoteBatchPositions, count); ++i)
            if (ServiceChoiceOf(*watchList->entries[i]) == chosen)
                symbols.append(Copy(watchList->entries[i]->symbol));
        if (!symbols.isEmpty())
            batches.append(symbols);
    }
    return batches;
}

// The symbols of the batches for a message: the first ten, then how many more.
QString SymbolsNamed(const QList<QStringList>& batches) {
    QStringList symbols;
    for (const QStringList& batch : batches)
        symbols += batch;
    constexpr qsizetype Named = 10;
    if (symbols.size() <= Named)
        return symbols.join(QStringLiteral(", "));
    return QStringLiteral("%1 und %2 weitere")
        .arg(symbols.mid(0, Named).join(QStringLiteral(", ")))
        .arg(symbols.size() - Named);
}

// The figures of these symbols did not come, for this reason: told to the
// outcome and, when there is one, to the progress.
void Miss(RunOutcome& outcome, RunProgress* progress, const QStringList& symbols, const QString& reason) {
    for (const QString& symbol : symbols)
        outcome.missed.append({symbol, reason});
    if (progress)
        progress->Missed(symbols, reason);
}

RunOutcome::Status StatusOf(int fetchResult) {
    if (fetchResult == HttpFetcher::PageRead)
        return RunOutcome::Status::Finished;
    if (fetchResult == HttpFetcher::StatusError)
        return RunOutcome::Status::HttpStatusError;
    return RunOutcome::Status::NoConnection;
}

RunOutcome CancelledOutcome() {
    RunOutcome outcome;
    outcome.status = RunOutcome::Status::Cancelled;
    return outcome;
}

// One built-in service over the whole list, batch by batch, for the entries
// of one choice. Returns the status of its last request, or status when it
// made none (also when cancelled: the caller looks at the flag).
int RunService(const QuoteService& service, ServiceChoice chosen, WatchList* watchList, HttpFetcher& fetcher,
               PageScript& script, QuoteHistoryRun& history, int status, const std::atomic<bool>* cancel,
               RunProgress* progress, RunOutcome& outcome, const QSet<QString>* only,
               QList<MissedQuote>& missed) {
    const auto miss = [&missed](const QStringList& symbols, const QString& reason) {
        for (const QString& symbol : symbols)
            missed.append({symbol, reason});
    };
    const UrlParts base = service.BaseAddress();
    qsizetype count;
    {
        QMutexLocker lock(&watchList->Mutex());
        count = watchList->entries.size();
    }
    // One request for these securities (pieces of the address, symbols as
    // listed); their records are stored, and those without figures named.
    const auto ask = [&](const QStringList& pieces, QStringList asked,
                         bool counted) -> std::optional<FetchResult> {
        UrlParts address = base;
        address.object += pieces.join(QString());
        if (service.dropsLastCharacter)
            address.object.chop(1);
        const FetchResult result = fetcher.Fetch(address);
        if (Cancelled(cancel)) // a cancelled fetch ends with the flag set
            return std::nullopt;
        outcome.requested = true;
        outcome.pageRead = outcome.pageRead || result.PageRead();
        if (progress && counted)
            progress->RequestsDone(int(asked.size()), result.PageRead());
        if (result.code != HttpFetcher::PageRead)
            return result;
        std::vector<QuoteRecord> records = QuoteRecords(script, result.text, service.script);
        if (Cancelled(cancel))
            return std::nullopt;
        QMutexLocker lock(&watchList->Mutex());
        const QString currency = QLatin1String(service.currency);
        StoreFetchedQuotes(*watchList, records, history, [&](const QuoteRecord&, qsizetype index) {
            if (index < 0)
                return;
            QuoteEntry& e = *watchList->entries[index];
            asked.removeAll(e.symbol);
            e.EditQuote().currency = currency;
            if (QuoteFigures& f = e.EditQuote(); !f.sourceId.isEmpty()) {
                f.source.clear(); // the built-in service's now
                f.sourceId.clear();
            }
        });
        records.clear(); // they share their texts with the entries now
        miss(asked, QStringLiteral("Der Kursdienst lieferte keine Zahlen für diesen Wert."));
        return result;
    };
    for (qsizetype first = 0; first < count; first += QuoteBatchPositions) {
        if (Cancelled(cancel))
            return status;
        QStringList pieces, asked;
        {
            // Positions, not entries: an entry removed meanwhile is
            // simply no longer there to be asked for.
            QMutexLocker lock(&watchList->Mutex());
            const qsizetype end = std::min({first + QuoteBatchPositions, count, watchList->entries.size()});
            for (qsizetype i = first; i < end; ++i) {
                const QuoteEntry& e = *watchList->entries[i];
                if (ServiceChoiceOf(e) == chosen && (!only || only->contains(e.symbol))) {
                    pieces.append(service.Piece(e));
                    asked.append(Copy(e.symbol));
                }
            }
        }
        if (pieces.isEmpty())
            continue; // no candidate in this batch: no request, status unchanged
        const std::optional<FetchResult> result = ask(pieces, asked, true);
        if (!result)
            return status;
        status = result->code;
        if (result->code == HttpFetcher::StatusError && pieces.size() > 1) {
            // A service may answer a whole batch with an error for one symbol
            // it cannot serve: the others are asked one by one, so that only
            // that one is named as failed. The batch's failure was told already.
            const bool quiet = fetcher.Quiet();
            fetcher.SetQuiet(true);
            for (qsizetype i = 0; i < pieces.size(); ++i) {
                const std::optional<FetchResult> single = ask({pieces[i]}, {asked[i]}, false);
                if (!single) {
                    fetcher.SetQuiet(quiet);
                    return status;
                }
                if (single->code != HttpFetcher::PageRead)
                    miss({asked[i]}, MissedReason(*single));
                status = single->code == HttpFetcher::PageRead || status == HttpFetcher::PageRead
                             ? HttpFetcher::PageRead
                             : single->code;
                if (single->code == HttpFetcher::InternetError) {
                    status = single->code;
                    break;
                }
            }
            fetcher.SetQuiet(quiet);
        } else if (result->code != HttpFetcher::PageRead) {
            miss(asked, MissedReason(*result));
        }
    }
    return status;
}

// The sources of one choice's [Services] list, one after the other: each
// asks for what the ones before did not deliver; the figures of a security
// come from the one source that delivered them. The last one asked says how
// the choice ended (its messages, its misses, its internet error); a source
// before it leaves its misses to the next one, quietly.
struct ChoiceRun {
    const ServiceSetting& setting;
    WatchList* watchList;
    HttpFetcher& fetcher;
    PageScript& script;
    QuoteHistoryRun& history;
    const std::atomic<bool>* cancel;
    RunProgress* progress;

    // What one source of the list did.
    struct Stage {
        int status = HttpFetcher::PageRead;
        bool requested = false;
        bool pageRead = false;
        bool deliveredAny = false;
        QString internetError;     // a source file's, not shown yet
        QList<MissedQuote> missed; // for the next source: every security it did not deliver
        QList<MissedQuote> named;  // for the run's end: the securities whose requests failed
    };

    // Returns the run status after the choice.
    int Run(const QStringList& names, int runStatus, int planned, const QList<QStringList>* batches,
            RunOutcome& outcome, QList<MissedQuote>& failed) const {
        std::optional<QSet<QString>> only;
        bool readBefore = false;
        for (qsizetype k = 0; k < names.size(); ++k) {
            const bool last = k + 1 == names.size();
            Stage stage = RunStage(names[k], runStatus, only ? &*only : nullptr, last, k == 0 ? planned : 0,
                                   k == 0 ? batches : nullptr, outcome);
            if (Cancelled(cancel))
                return runStatus;
            if (names.size() > 1 && stage.requested)
                SourceHealth::Instance().RunEnded(names[k], stage.deliveredAny);
            outcome.requested = outcome.requested || stage.requested;
            outcome.pageRead = outcome.pageRead || stage.pageRead;
            if (!last && !stage.missed.isEmpty()) {
                readBefore = readBefore || stage.pageRead;
                only.emplace();
                for (const MissedQuote& m : std::as_const(stage.missed))
                    only->insert(m.symbol);
                continue;
            }
            // The last source asked: what it missed, no source delivered.
            for (const MissedQuote& m : std::as_const(stage.named))
                Miss(outcome, progress, {m.symbol}, m.reason);
            failed += stage.named;
            if (!stage.internetError.isEmpty())
                ShowMessage(HttpFetcher::InternetErrorMessage(stage.internetError));
            if (readBefore && stage.status != HttpFetcher::InternetError)
                return HttpFetcher::PageRead;
            return stage.status;
        }
        return runStatus;
    }

    Stage RunStage(const QString& name, int runStatus, const QSet<QString>* only, bool last, int planned,
                   const QList<QStringList>* batches, RunOutcome& outcome) const {
        Stage stage;
        stage.status = runStatus;
        if (const QuoteService* service = BuiltInQuoteService(name)) {
            // The service marks the outcome; what this stage did is read off it.
            const bool requestedBefore = outcome.requested, readBefore = outcome.pageRead;
            outcome.requested = outcome.pageRead = false;
            stage.status = RunService(*service, setting.choice, watchList, fetcher, script, history,
                                      runStatus, cancel, progress, outcome, only, stage.missed);
            stage.requested = outcome.requested;
            stage.pageRead = stage.deliveredAny = outcome.pageRead;
            outcome.requested = requestedBefore || stage.requested;
            outcome.pageRead = readBefore || stage.pageRead;
            if (last) // a built-in service's misses grey their rows; its boxes were its own
                for (const MissedQuote& m : std::as_const(stage.missed))
                    Miss(outcome, progress, {m.symbol}, m.reason);
            return stage;
        }
        QuoteSource source;
        QString error;
        if (!QuoteSource::Load(name, source, error)) {
            if (Cancelled(cancel))
                return stage;
            // Said only when the list holds securities of that case.
            QList<QStringList> affected = batches ? *batches : BatchesOf(setting.choice, watchList);
            if (only)
                for (QStringList& batch : affected)
                    batch.removeIf([only](const QString& s) { return !only->contains(s); });
            affected.removeIf([](const QStringList& batch) { return batch.isEmpty(); });
            if (affected.isEmpty())
                return stage;
            ShowMessage(last ? error + QStringLiteral("\nDiese Wertpapiere werden nicht abgerufen: %1.")
                                           .arg(SymbolsNamed(affected))
                             : error);
            for (const QStringList& batch : std::as_const(affected))
                for (const QString& symbol : batch)
                    stage.missed.append({symbol, error});
            if (last)
                for (const MissedQuote& m : std::as_const(stage.missed))
                    Miss(outcome, progress, {m.symbol}, m.reason);
            return stage;
        }
        const SourceOutcome ran = RunQuoteSource(source, setting.choice, watchList, history, cancel, only);
        if (Cancelled(cancel))
            return stage;
        if (progress && planned > 0)
            progress->RequestsDone(planned, ran.anyPageRead);
        stage.requested = ran.requested;
        stage.pageRead = ran.anyPageRead;
        stage.deliveredAny = !ran.delivered.isEmpty();
        stage.internetError = ran.internetError;
        stage.status = ran.Status(runStatus);
        stage.named = ran.failed;
        // Every security asked and not delivered goes to the next source, with its reason.
        const QSet<QString> delivered(ran.delivered.begin(), ran.delivered.end());
        QHash<QString, QString> reasons;
        for (const MissedQuote& m : ran.failed)
            reasons.insert(m.symbol, m.reason);
        const QString unreached =
            ran.internetError.isEmpty() ? LoadText(IDS_NO_CONNECTION) : ran.internetError;
        for (const QString& symbol : ran.asked)
            if (!delivered.contains(symbol))
                stage.missed.append({symbol, reasons.value(symbol, unreached)});
        return stage;
    }
};

} // namespace

RunOutcome QuoteUpdate(WatchList* watchList, const std::atomic<bool>* cancel, RunProgress* progress) {
    HttpFetcher fetcher(Settings::Net());
    fetcher.SetCancelFlag(cancel);
    PageScript script;
    QuoteHistoryRun history;
    RunOutcome outcome;
    // Before the first price: the sides of the alerts as the last run left them.
    AlertSides::LoadOnce(*watchList);
    RatesUpdate::LoadKeptCurrencies(*watchList);

    bool empty;
    {
        QMutexLocker lock(&watchList->Mutex());
        empty = watchList->entries.isEmpty();
    }
    if (!empty) {
        // The securities each setting will ask for (a user counts securities,
        // not requests): the batches of a built-in service, every security
        // for a source of a file.
        int planned[ServiceChoiceCount] = {};
        QList<QStringList> batches[ServiceChoiceCount];
        if (progress) {
            int total = 0;
            for (int i = 0; i < ServiceChoiceCount; ++i) {
                const QString name = SourceNameFor(ServiceSettings[i]);
                if (name.isEmpty())
                    continue;
                batches[i] = BatchesOf(ServiceSettings[i].choice, watchList);
                for (const QStringList& batch : std::as_const(batches[i]))
                    planned[i] += int(batch.size());
                total += planned[i];
            }
            progress->Plan(total);
        }
        int runStatus = HttpFetcher::PageRead;
        QList<MissedQuote> failed;
        bool first = true;
        for (int i = 0; i < ServiceChoiceCount; ++i) {
            const ServiceSetting& setting = ServiceSettings[i];
            const QString name = SourceNameFor(setting);
            // Only an internet error stops the later services; an HTTP status does not.
            if (!first && runStatus == HttpFetcher::InternetError) {
                if (!name.isEmpty())
                    for (const QStringList& batch :
                         progress ? batches[i] : BatchesOf(setting.choice, watchList))
                        Miss(outcome, progress, batch, LoadText(IDS_NO_CONNECTION));
                continue;
            }
            first = false;
            if (name.isEmpty())
                continue;
            const ChoiceRun choiceRun{setting, watchList, fetcher, script, history, cancel, progress};
            runStatus = choiceRun.Run(SourceHealth::Instance().Ordered(SourceNamesFor(setting)), runStatus,
                                      planned[i], progress ? &batches[i] : nullptr, outcome, failed);
            if (Cancelled(cancel))
                return CancelledOutcome();
        }
        // One message for every security whose request failed, not one box each.
        if (!failed.isEmpty() && !Cancelled(cancel))
            ShowMessage(FailedSecuritiesMessage(failed));
        history.Store(); // handed to the history's writer: written on its thread
        AlertSides::SaveIfChanged(*watchList);
        // The rates after the quotes: the currencies that need one are known now.
        if (const QString note = RatesUpdate::Refresh(*watchList, fetcher, cancel); !note.isEmpty())
            outcome.currencyNotes.append(note);
        if (Cancelled(cancel))
            return CancelledOutcome();
        outcome.currencyNotes += RatesUpdate::MissingRateNotes(*watchList);
        outcome.status = StatusOf(runStatus);
        QMutexLocker lock(&watchList->Mutex());
        watchList->statusText =
            LoadText(runStatus == HttpFetcher::PageRead ? IDS_UPDATE_FINISHED : IDS_NO_CONNECTION);
    }
    if (Cancelled(cancel))
        return CancelledOutcome();
    if (progress)
        progress->Finish();
    PostUpdateFinished(watchList, outcome);
    return outcome;
}

int QuoteUpdateRun(WatchList* watchList, const std::atomic<bool>* cancel, RunProgress* progress) {
    QuoteUpdate(watchList, cancel, progress);
    return 0;
}

namespace {

// The headlines stored, or why not: the status and the text for the status line.
struct NewsStored {
    RunOutcome::Status status = RunOutcome::Status::Finished;
    QString statusText;
};

NewsStored StoreNews(WatchList& watchList, PageScript& script, const QString& page, const QString& newsUrl,
                     const QString& newsTsd, const std::atomic<bool>* cancel) {
    const NewsStored stored{RunOutcome::Status::Finished, LoadText(IDS_UPDATE_FINISHED)};
    if (newsTsd.isEmpty() && FeedReader::LooksLikeFeed(page)) {
        // No script named and the page is a feed: the feed reader takes the
        // headlines. It reads without the lock; a feed it cannot read keeps
        // the old headlines, and its message comes without the lock as well.
        QList<FeedHeadline> feed;
        QString error;
        const bool read = FeedReader::Read(page, newsUrl, feed, &error);
        if (Cancelled(cancel))
            return {RunOutcome::Status::Cancelled, {}};
        if (!read) {
            ShowMessage(FeedReader::ReadFailedMessage(newsUrl, error), MessageIcon::Stop, MessageButtons::Ok);
            return {RunOutcome::Status::Unreadable, FeedReader::ReadFailedStatus()};
        }
        QMutexLocker lock(&watchList.Mutex());
        watchList.RemoveAllNewsItems();
        for (const FeedHeadline& h : std::as_const(feed))
            watchList.AddNewsItem(h.title, h.link);
        feed.clear(); // they share their texts with the headlines now
        return stored;
    }
    script.SetPage(page);
    script.LoadScript(newsTsd);
    QList<std::pair<QString, QString>> headlines;
    TakeRecords(script, [&headlines](const PageScript& s) { headlines.append({s.slots[0], s.slots[1]}); });
    if (Cancelled(cancel))
        return {RunOutcome::Status::Cancelled, {}};
    QMutexLocker lock(&watchList.Mutex());
    watchList.RemoveAllNewsItems();
    for (const auto& [title, link] : std::as_const(headlines))
        watchList.AddNewsItem(title, link);
    headlines.clear(); // they share their texts with the headlines now
    return stored;
}

} // namespace

QString StoreNewsPage(WatchList& watchList, PageScript& script, const QString& page, const QString& newsUrl,
                      const QString& newsTsd, const std::atomic<bool>* cancel) {
    return StoreNews(watchList, script, page, newsUrl, newsTsd, cancel).statusText;
}

RunOutcome NewsUpdate(WatchList* watchList, const std::atomic<bool>* cancel, RunProgress* progress) {
    // With feeds besides the news source, the run merges them all.
    if (const NewsFeedList feeds = FeedListFile::Load(); !feeds.isEmpty())
        return FeedNewsRun::Run(watchList, feeds, cancel, progress);
    PageScript script;
    HttpFetcher fetcher(Settings::Net());
    fetcher.SetCancelFlag(cancel);
    RunOutcome outcome;

    QString newsUrl, newsTsd;
    {
        QMutexLocker lock(&watchList->Mutex());
        newsUrl = watchList->newsUrl;
        newsTsd = watchList->newsTsd;
    }
    if (!newsUrl.isEmpty()) {
        // An address that cannot be split (no server, another scheme) is
        // reported by the fetcher like an internet error: the old headlines
        // stay and the status line says there was no connection.
        if (progress)
            progress->Plan(1);
        const int result =
            fetcher.FetchUrl(newsUrl, QStringLiteral("Die Adresse der Nachrichten (NewsURL in Config.xml)"));
        if (Cancelled(cancel)) // a cancelled fetch ends with the flag set
            return CancelledOutcome();
        outcome.requested = true;
        outcome.pageRead = result == HttpFetcher::PageRead;
        if (progress)
            progress->RequestDone(result == HttpFetcher::PageRead);
        NewsStored stored{StatusOf(result), LoadText(IDS_NO_CONNECTION)};
        if (result == HttpFetcher::PageRead)
            stored = StoreNews(*watchList, script, fetcher.response, newsUrl, newsTsd, cancel);
        if (Cancelled(cancel))
            return CancelledOutcome();
        outcome.status = stored.status;
        QMutexLocker lock(&watchList->Mutex());
        watchList->statusText = std::move(stored.statusText);
    }
    if (Cancelled(cancel))
        return CancelledOutcome();
    if (progress)
        progress->Finish();
    PostUpdateFinished(watchList, outcome);
    return outcome;
}

int NewsUpdateRun(WatchList* watchList, const std::atomic<bool>* cancel, RunProgress* progress) {
    NewsUpdate(watchList, cancel, progress);
    return 0;
}
