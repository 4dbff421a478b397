/*
 * Saves and restores the flags that tell which alert marks the last price lay beyond. LoadOnce
 * reads the file and has Apply set the flags; SaveIfChanged has Text copy them out and then
 * replaces the file. The list's lock guards entries and flags, fileMutex the file. SaveIfChanged
 * may take the list's lock while holding fileMutex, so taking fileMutex under the list's lock
 * could deadlock.
 */
#include "history/AlertSides.h"

#include "history/HistoryRecorder.h"
#include "model/WatchList.h"
#include "text/AtomicFile.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace {

// Two runs may end at once: one writer at a time.
QMutex fileMutex;

struct Side {
    AlertRule rule;
    const char* name;
    bool AlertState::*beyond;
};
constexpr Side Sides[] = {
    {AlertRule::Above, "above", &AlertState::aboveBeyond},
    {AlertRule::Below, "below", &AlertState::belowBeyond},
    {AlertRule::Change, "change", &AlertState::changeBeyond},
};

} // namespace

QString AlertSides::Path() {
    return QFileInfo(HistoryRecorder::HistoryPath()).absolutePath() + QStringLiteral("/Alarmstand.tsv");
}

QByteArray AlertSides::Text(const WatchList& watchList) {
    QByteArray text;
    for (const QuoteEntry* e : watchList.entries) {
        if (e->IsCategory() || !e->Stock().alerts.Any())
            continue;
        for (const Side& side : Sides) {
            const std::optional<double> mark = e->Stock().alerts.Mark(side.rule);
            if (mark && e->alertState.*side.beyond)
                text += e->symbol.toUtf8() + '\t' + side.name + '\t' +
                        PriceAlert::WriteNumber(*mark).toUtf8() + '\n';
        }
    }
    return text;
}

void AlertSides::Apply(WatchList& watchList, const QByteArray& text) {
    // Text ends each line with a newline, so the last piece is empty, has one field and is
    // skipped.
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != 3)
            continue;
        const QString symbol = QString::fromUtf8(fields[0]);
        for (QuoteEntry* e : watchList.entries) {
            if (e->IsCategory() || e->symbol != symbol)
                continue;
            for (const Side& side : Sides) {
                const std::optional<double> mark = e->Stock().alerts.Mark(side.rule);
                // The mark is compared as text, in the form Text wrote it, so no parsing or
                // rounding comes in. Flags are only set here, never cleared.
                if (fields[1] == side.name && mark && PriceAlert::WriteNumber(*mark).toUtf8() == fields[2])
                    e->alertState.*side.beyond = true;
            }
        }
    }
}

void AlertSides::LoadOnce(WatchList& watchList) {
    {
        QMutexLocker lock(&watchList.Mutex());
        if (watchList.alertSidesLoaded)
            return;
        // Set before the file is read: a file that could not be read is not tried again for this
        // list.
        watchList.alertSidesLoaded = true;
    }
    QByteArray text;
    {
        QMutexLocker lock(&fileMutex);
        if (AtomicFile::Read(Path(), text) != 0)
            return; // none yet: every alert starts afresh
    }
    QMutexLocker lock(&watchList.Mutex());
    Apply(watchList, text);
}

bool AlertSides::SaveIfChanged(WatchList& watchList) {
    QByteArray text;
    {
        QMutexLocker lock(&watchList.Mutex());
        if (!watchList.alertSidesChanged)
            return true;
        // Cleared under the same lock as the copy, so a change flagged during the write stays
        // flagged for the next save.
        watchList.alertSidesChanged = false;
        text = Text(watchList);
    }
    QMutexLocker lock(&fileMutex);
    if (AtomicFile::Replace(Path(), text) == 0)
        return true;
    QMutexLocker listLock(&watchList.Mutex());
    watchList.alertSidesChanged = true;
    return false;
}
