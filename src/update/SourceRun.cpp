#include "update/SourceRun.h"

#include "history/QuoteHistoryRun.h"
#include "model/WatchList.h"
#include "net/HttpFetcher.h"
#include "script/PageScript.h"
#include "script/RecordLoop.h"
#include "storage/Settings.h"
#include "text/TextOps.h"
#include "update/QuoteStoring.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <algorithm>
#include <thread>

namespace {

// A source's name for the entries it delivered, from a table that keeps every
// such text for the life of the program: entries of overlapping runs and the
// editor then only ever share it, and no run's own copy is freed under an
// entry that another run or the window is writing (each run reads its own
// source file, and its texts would go with it).
QString Kept(const QString& text) {
    static QMutex mutex;
    static QSet<QString> kept;
    QMutexLocker lock(&mutex);
    const auto it = kept.constFind(text);
    if (it != kept.constEnd())
        return *it;
    return *kept.insert(QString(text.constData(), text.size()));
}

// One request: the symbols as they go into the address, and as the list writes them.
struct Job {
    QStringList asked;
    QStringList listed;
};

bool Cancelled(const std::atomic<bool>* cancel) {
    return cancel && cancel->load();
}

// The jobs for the entries of the choice, in list order; a symbol asked for
// twice is asked once.
std::vector<Job> Jobs(const QuoteSource& source, ServiceChoice choice, WatchList* watchList,
                      const QSet<QString>* only) {
    std::vector<Job> jobs;
    QSet<QString> seen; // a set: a list's contains() made this quadratic in the entries
    QMutexLocker lock(&watchList->Mutex());
    for (const QuoteEntry* e : std::as_const(watchList->entries)) {
        if (ServiceChoiceOf(*e) != choice || (only && !only->contains(e->symbol)))
            continue;
        const QString asked = source.serviceSymbol ? e->GetServiceSymbol() : e->symbol;
        if (seen.contains(asked))
            continue;
        seen.insert(asked);
        if (jobs.empty() || jobs.back().asked.size() >= source.batch)
            jobs.push_back({});
        jobs.back().asked.append(asked);
        jobs.back().listed.append(e->symbol);
    }
    return jobs;
}

QString TraceLine(const PageScript::TraceStep& step) {
    if (step.endOfRun)
        return QStringLiteral("Lauf %1 endet %2")
            .arg(step.run)
            .arg(step.outcome == PageScript::Outcome::NoRecord ? QStringLiteral("ohne Datensatz")
                                                               : QStringLiteral("mit einem Datensatz"));
    return QStringLiteral("Lauf %1, Zeile %2: %3 (Position %4, Feld %5: \u201E%6\u201C)")
        .arg(step.run)
        .arg(step.lineNumber)
        .arg(step.line.toString())
        .arg(step.cursor)
        .arg(step.selectedSlot)
        .arg(step.slotText.toString());
}

// A copy of its own of the symbol: the outcome leaves the run for the
// window's thread, and the listed symbol shares its text with the entry.
MissedQuote Missed(const QString& symbol, const QString& reason) {
    return {QString(symbol.constData(), symbol.size()), reason};
}

// The securities of the job for which no record with a price came back.
QList<MissedQuote> WithoutPrice(const Job& job, const std::vector<SourceRecord>& records) {
    QList<MissedQuote> missed;
    for (qsizetype i = 0; i < job.asked.size(); ++i)
        if (!PricedRecordAbout(records, job.asked[i], job.listed[i]))
            missed.append(Missed(job.listed[i], QStringLiteral("kein Kurs")));
    return missed;
}

// Shared by the workers of one source.
struct Shared {
    Shared(const QuoteSource& source, WatchList* watchList, QuoteHistoryRun& history,
           const std::atomic<bool>* cancel, const std::vector<Job>& jobs)
        : source(source), watchList(watchList), history(history), cancel(cancel), jobs(jobs) {}
    const QuoteSource& source;
    WatchList* watchList;
    QuoteHistoryRun& history; // used under the WatchList's lock only
    const std::atomic<bool>* cancel;
    const std::vector<Job>& jobs;
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false}; // an internet error: no further request
    QMutex mutex;                  // guards outcome
    SourceOutcome outcome;
};

void Work(Shared& shared) {
    HttpFetcher fetcher(Settings::Net());
    fetcher.SetQuiet(true);
    fetcher.SetCancelFlag(shared.cancel);
    fetcher.SetUserAgent(shared.source.userAgent.toUtf8(),
                         shared.source.SettingText(QStringLiteral("UserAgent")));
    PageScript script;
    while (!shared.stop.load() && !Cancelled(shared.cancel)) {
        const size_t i = shared.next.fetch_add(1);
        if (i >= shared.jobs.size())
            return;
        const Job& job = shared.jobs[i];
        UrlParts address;
        // An address that a [Hosts] value spoilt fails in the fetch with its reason.
        shared.source.Address(job.asked, address);
        const FetchResult result = fetcher.Fetch(address);
        if (Cancelled(shared.cancel))
            return;
        if (result.code == HttpFetcher::InternetError) {
            shared.stop.store(true);
            QMutexLocker lock(&shared.mutex);
            shared.outcome.requested = true;
            if (shared.outcome.internetError.isEmpty())
                shared.outcome.internetError = result.errorText;
            return;
        }
        if (result.code == HttpFetcher::StatusError) {
            QMutexLocker lock(&shared.mutex);
            shared.outcome.requested = true;
            for (const QString& s : job.listed)
                shared.outcome.failed.append(Missed(s, QStringLiteral("Status %1").arg(result.status)));
            continue;
        }
        std::vector<SourceRecord> records;
        QString error;
        const bool read =
            SourcePageRecords(shared.source, script, result.text,
                              job.asked.size() == 1 ? job.asked.first() : QString(), records, error);
        {
            QMutexLocker lock(&shared.mutex);
            shared.outcome.requested = true;
            shared.outcome.anyPageRead = true;
            if (!read)
                for (const QString& s : job.listed)
                    shared.outcome.failed.append(Missed(s, error));
        }
        if (read) {
            // A security that got no price keeps its figures, and is named.
            const QList<MissedQuote> missed = WithoutPrice(job, records);
            if (!missed.isEmpty()) {
                QMutexLocker lock(&shared.mutex);
                shared.outcome.failed += missed;
            }
        }
        if (Cancelled(shared.cancel))
            return;
        const QString name = Kept(shared.source.name), fileName = Kept(shared.source.fileName);
        QMutexLocker lock(&shared.watchList->Mutex());
        std::erase_if(records, [](const SourceRecord& r) { return r.slots[PriceSlot].isEmpty(); });
        QStringList stored;
        StoreFetchedQuotes(*shared.watchList, records, shared.history,
                           [&](const SourceRecord& r, qsizetype index) {
                               if (index < 0)
                                   return;
                               QuoteEntry& e = *shared.watchList->entries[index];
                               e.EditQuote().source = name;
                               e.EditQuote().sourceId = fileName;
                               // A source that names no currency leaves the one
                               // another source told (a fallback for dollars
                               // must not make them euros).
                               if (!r.currency.isEmpty())
                                   e.EditQuote().currency = r.currency;
                               stored.append(QString(e.symbol.constData(), e.symbol.size()));
                           });
        records.clear(); // dropped under the lock: they share their texts with the entries now
        lock.unlock();
        QMutexLocker outcomeLock(&shared.mutex);
        shared.outcome.delivered += stored;
    }
}

} // namespace

const SourceRecord* PricedRecordAbout(const std::vector<SourceRecord>& records, const QString& asked,
                                      const QString& listed) {
    const QString a = TextOps::ToUpper(asked);
    const QString l = TextOps::ToUpper(listed);
    for (const SourceRecord& r : records) {
        const QString key = TextOps::ToUpper(r.key);
        if ((key == a || key == l) && !r.slots[PriceSlot].isEmpty())
            return &r;
    }
    return nullptr;
}

// An internet error outweighs pages that were read. Otherwise one page is enough: two requests
// answered with a status and one with a page give PageRead, even if that page gave no records.
int SourceOutcome::Status(int before) const {
    if (!internetError.isEmpty())
        return HttpFetcher::InternetError;
    if (!requested)
        return before;
    return anyPageRead ? HttpFetcher::PageRead : HttpFetcher::StatusError;
}

bool SourcePageRecords(const QuoteSource& source, PageScript& script, const QString& page,
                       const QString& askedSymbol, std::vector<SourceRecord>& out, QString& error,
                       QStringList* trace) {
    if (source.format == QuoteSource::Format::Json) {
        if (!JsonRecords(source, page, askedSymbol, out, error, trace))
            return false;
    } else {
        script.SetPage(page);
        script.LoadScript(source.script);
        if (trace)
            script.trace = [trace](const PageScript::TraceStep& step) { trace->append(TraceLine(step)); };
        TakeRecords(script, [&out](const PageScript& s) {
            SourceRecord r;
            r.key = s.checkValue;
            for (int i = 0; i < SlotCount; ++i)
                r.slots[i] = s.slots[i];
            out.push_back(std::move(r));
        });
        // The script belongs to the caller, and Work uses it again for its next page; the callback
        // must not stay behind with a pointer to this call's trace list.
        script.trace = nullptr;
    }
    // This converts the whole of out, not just what was added, so out has to be empty on entry, as
    // Work and ProbeQuoteSource pass it.
    for (SourceRecord& r : out)
        FinishRecord(source, r);
    return true;
}

SourceOutcome RunQuoteSource(const QuoteSource& source, ServiceChoice choice, WatchList* watchList,
                             QuoteHistoryRun& history, const std::atomic<bool>* cancel,
                             const QSet<QString>* only) {
    const std::vector<Job> jobs = Jobs(source, choice, watchList, only);
    if (jobs.empty())
        return {};
    Shared shared{source, watchList, history, cancel, jobs};
    const int workers = int(std::min<size_t>(size_t(source.parallel), jobs.size()));
    if (workers == 1) {
        Work(shared);
    } else {
        std::vector<std::thread> threads;
        for (int i = 0; i < workers; ++i)
            threads.emplace_back([&shared] { Work(shared); });
        for (std::thread& t : threads)
            t.join();
    }
    for (const Job& job : jobs)
        for (const QString& listed : job.listed)
            shared.outcome.asked.append(QString(listed.constData(), listed.size()));
    return shared.outcome;
}

SourceProbe ProbeQuoteSource(const QuoteSource& source, const QString& requestSymbol, bool trace) {
    SourceProbe probe;
    UrlParts address;
    if (!source.Address({requestSymbol}, address)) {
        probe.error = address.problem;
        return probe;
    }
    probe.address = source.AddressText({requestSymbol});
    HttpFetcher fetcher(Settings::Net());
    fetcher.SetQuiet(true);
    fetcher.SetUserAgent(source.userAgent.toUtf8(), source.SettingText(QStringLiteral("UserAgent")));
    probe.result = fetcher.Fetch(address);
    if (probe.result.code != HttpFetcher::PageRead)
        return probe;
    PageScript script;
    SourcePageRecords(source, script, probe.result.text, requestSymbol, probe.records, probe.error,
                      trace ? &probe.trace : nullptr);
    return probe;
}

QString FailedSecuritiesMessage(const QList<MissedQuote>& failed) {
    QStringList lines;
    for (const MissedQuote& m : failed)
        lines.append(QStringLiteral("%1 (%2)").arg(m.symbol, m.reason));
    return QStringLiteral("Für diese Wertpapiere kamen keine Kurse:\n") + lines.join(QLatin1Char('\n'));
}
