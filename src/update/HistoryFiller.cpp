#include "update/HistoryFiller.h"

#include "history/HistoryRecorder.h"
#include "history/PriceHistory.h"
#include "history/RecentPrices.h"
#include "model/QuoteEntry.h"
#include "update/PastCloses.h"
#include "update/QuoteService.h"

#include <QDateTime>
#include <QHash>
#include <algorithm>
#include <utility>
#include <vector>

HistoryFiller::HistoryFiller(std::function<void(const Done&)> d) : done(std::move(d)) {}

HistoryFiller::~HistoryFiller() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
        jobs.clear();
    }
    cancel = true;
    changed.notify_all();
    for (std::thread& t : threads)
        t.join();
}

void HistoryFiller::Fill(const QStringList& symbols) {
    Enqueue(symbols, false);
}

void HistoryFiller::FillThin(const QStringList& symbols) {
    Enqueue(symbols, true);
}

void HistoryFiller::Enqueue(const QStringList& symbols, bool onlyThin) {
    std::lock_guard lock(mutex);
    if (stopping)
        return;
    sourceGives.clear(); // the settings may have changed since
    // The waiting securities by symbol, in a table of their places (four
    // bytes a slot, only while this runs): a long list's symbols are looked
    // up, not compared with every job before them. A place counts the
    // waiting ones in order; the new batch's come after them.
    std::vector<qsizetype> firstPlace; // of each batch's next (rising: no batch waits empty)
    qsizetype waiting = 0;
    for (const Batch& b : jobs) {
        firstPlace.push_back(waiting);
        waiting += b.symbols.size() - b.next;
    }
    // The batch and the index in it of a waiting place.
    const auto jobAt = [&](qsizetype place) -> std::pair<Batch*, qsizetype> {
        const size_t b =
            size_t(std::upper_bound(firstPlace.cbegin(), firstPlace.cend(), place) - firstPlace.cbegin()) - 1;
        return {&jobs[b], jobs[b].next + place - firstPlace[b]};
    };
    size_t capacity = 16;
    while (capacity < 2 * size_t(waiting + symbols.size()))
        capacity *= 2;
    std::vector<qint32> slots(capacity, -1);
    const auto symbolAt = [&](qint32 place) -> const QString& {
        if (place >= waiting)
            return symbols[place - waiting];
        const auto [batch, index] = jobAt(place);
        return batch->symbols.at(index);
    };
    const auto slotOf = [&](const QString& symbol) -> qint32& {
        size_t i = qHash(symbol) & (capacity - 1);
        while (slots[i] >= 0 && symbolAt(slots[i]) != symbol)
            i = (i + 1) & (capacity - 1);
        return slots[i];
    };
    for (size_t b = 0; b < jobs.size(); ++b)
        for (qsizetype i = jobs[b].next; i < jobs[b].symbols.size(); ++i)
            if (qint32& slot = slotOf(jobs[b].symbols.at(i)); slot < 0)
                slot = qint32(firstPlace[b] + i - jobs[b].next);
    // Those not waiting yet, as a list of their own only where some are:
    // otherwise the caller's list itself waits.
    std::vector<bool> fresh(size_t(symbols.size()), false);
    qsizetype freshCount = 0;
    for (qsizetype k = 0; k < symbols.size(); ++k) {
        qint32& slot = slotOf(symbols[k]);
        if (slot < 0) {
            slot = qint32(waiting + k);
            fresh[size_t(k)] = true;
            ++freshCount;
            continue;
        }
        if (onlyThin || slot >= waiting)
            continue;
        // Asked for now: no longer only if thin, in its place.
        const auto [batch, index] = jobAt(slot);
        if (!batch->onlyThin)
            continue;
        if (batch->asked.empty())
            batch->asked.resize(size_t(batch->symbols.size()), false);
        batch->asked[size_t(index)] = true;
    }
    if (freshCount > 0) {
        Batch batch;
        batch.onlyThin = onlyThin;
        if (freshCount == symbols.size()) {
            batch.symbols = symbols; // shared: a shared list's and text's counts are atomic
        } else {
            batch.symbols.reserve(freshCount);
            for (qsizetype k = 0; k < symbols.size(); ++k)
                if (fresh[size_t(k)])
                    batch.symbols.append(symbols[k]);
        }
        jobs.push_back(std::move(batch));
    }
    // The threads start with the first work and stay until the filler goes.
    while (threads.size() < size_t(Workers) && threads.size() < size_t(waiting + freshCount))
        threads.emplace_back([this] { Work(); });
    changed.notify_all();
}

bool HistoryFiller::TakeJob(Job& job) {
    if (jobs.empty())
        return false;
    Batch& b = jobs.front();
    job.symbol = b.symbols.at(b.next); // at(): the shared list is not copied
    job.onlyThin = b.onlyThin && (b.asked.empty() || !b.asked[size_t(b.next)]);
    if (++b.next == b.symbols.size())
        jobs.pop_front(); // the list is let go once taken
    return true;
}

bool HistoryFiller::SourceGivesCloses(const QString& symbol) {
    QuoteEntry entry;
    entry.symbol = symbol;
    const int choice = int(ServiceChoiceOf(entry));
    {
        std::lock_guard lock(mutex);
        if (const auto known = sourceGives.constFind(choice); known != sourceGives.cend())
            return known.value();
    }
    QuoteSource source;
    QString error;
    const bool gives = PastClosesSource(symbol, source, error);
    std::lock_guard lock(mutex);
    sourceGives.insert(choice, gives);
    return gives;
}

bool HistoryFiller::Thin(const QString& symbol, qint64 now) const {
    PriceHistory history(HistoryRecorder::HistoryPath());
    qint64 oldest = 0;
    // No points, or the file cannot be read: worth a try (the writer says what is wrong with it).
    return !history.Oldest(symbol, oldest) || oldest > now - Year;
}

void HistoryFiller::Work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return stopping || !jobs.empty(); });
            if (stopping)
                return;
            TakeJob(job); // there is one: the wait saw it
        }
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        if (job.onlyThin && !SourceGivesCloses(job.symbol))
            continue; // the usual case of a long list: told nothing, asked nothing
        if (job.onlyThin) {
            bool lookedAtToday = false;
            {
                std::lock_guard lock(mutex);
                qint64& day = thinCheckedDay[job.symbol];
                lookedAtToday = day == now / 86400;
                day = now / 86400;
            }
            if (lookedAtToday || !Thin(job.symbol, now))
                continue;
        }
        Done d;
        d.symbol = job.symbol;
        d.asked = !job.onlyThin;
        const PastCloses past = FetchPastCloses(job.symbol, &cancel);
        d.answered = past.answered;
        d.error = past.error;
        if (past.answered && !cancel.load()) {
            const HistoryRecorder::FillOutcome outcome =
                HistoryRecorder::Instance().Fill(job.symbol, past.closes, now);
            d.added = outcome.added;
            if (!outcome.note.isEmpty())
                d.error = outcome.note;
            // A security without points of its own shows its last close as its day.
            if (d.added > 0)
                RecentPrices::Instance().Load(HistoryRecorder::HistoryPath(), {job.symbol});
        }
        if (!cancel.load() && done)
            done(d);
    }
}
