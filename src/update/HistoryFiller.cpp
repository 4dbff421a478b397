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
    // The waiting jobs by symbol, in a table of their positions (four bytes a
    // slot): a long list's symbols are looked up, not compared with every job
    // before them, and the table costs less than the jobs themselves.
    size_t capacity = 16;
    while (capacity < 2 * (jobs.size() + size_t(symbols.size())))
        capacity *= 2;
    std::vector<qint32> slots(capacity, -1);
    const auto slotOf = [&](const QString& symbol) -> qint32& {
        size_t i = qHash(symbol) & (capacity - 1);
        while (slots[i] >= 0 && jobs[size_t(slots[i])].symbol != symbol)
            i = (i + 1) & (capacity - 1);
        return slots[i];
    };
    for (size_t i = 0; i < jobs.size(); ++i)
        if (qint32& slot = slotOf(jobs[i].symbol); slot < 0)
            slot = qint32(i);
    for (const QString& s : symbols) {
        qint32& slot = slotOf(s);
        if (slot < 0) {
            slot = qint32(jobs.size());
            jobs.push_back({s, onlyThin}); // shared: a shared text's count is atomic
        } else if (!onlyThin) {            // asked for now: no longer only if thin
            jobs[size_t(slot)].onlyThin = false;
        }
    }
    // The threads start with the first work and stay until the filler goes.
    while (threads.size() < size_t(Workers) && threads.size() < jobs.size())
        threads.emplace_back([this] { Work(); });
    changed.notify_all();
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
            job = jobs.front();
            jobs.pop_front();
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
