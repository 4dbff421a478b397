/*
 * Turns the window's successive symbol lists into fill jobs: the first SetSymbols hands over the
 * whole list and starts the daily timer, later calls hand over just the symbols not in the list
 * before. Finished jobs that added points come back as the queued signal Filled.
 */
#include "BackgroundHistoryFill.h"

#include "update/HistoryFiller.h"

#include <QSet>
#include <QTimer>

BackgroundHistoryFill::BackgroundHistoryFill(QObject* parent) : QObject(parent) {
    filler = std::make_unique<HistoryFiller>([this](const HistoryFiller::Done& d) {
        if (d.added > 0)
            QMetaObject::invokeMethod(
                this, [this, symbol = d.symbol, added = d.added] { Q_EMIT Filled(symbol, added); },
                Qt::QueuedConnection);
    });
    daily = new QTimer(this);
    daily->setInterval(24 * 3600 * 1000);
    connect(daily, &QTimer::timeout, this, [this] { filler->FillThin(known); });
}

// The filler's threads end before the object they tell goes.
BackgroundHistoryFill::~BackgroundHistoryFill() {
    filler.reset();
}

void BackgroundHistoryFill::SetSymbols(const QStringList& symbols) {
    if (!started) {
        started = true;
        filler->FillThin(symbols);
        daily->start();
    } else {
        const QSet<QString> before(known.cbegin(), known.cend());
        QStringList added;
        for (const QString& s : symbols)
            if (!before.contains(s))
                added.append(s);
        if (!added.isEmpty())
            filler->Fill(added);
    }
    // Set after the comparison above, which needs the previous list; the daily run reads it, so a
    // removed symbol is no longer looked at.
    known = symbols;
}
