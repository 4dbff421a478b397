// The ticker strip ("Laufband") with 1,000 entries, offscreen:
// - one frame as the GUI thread paints it (the strip 1,920 pixels wide, into
//   an image like the window's backing store), the phase moving on by a
//   60th of a second's motion each frame (goal: at most 4 ms);
// - the timer wake-ups of a strip that was shown and then hidden, counted
//   over half a second (goal: none).
//
//   ui_tickerstrip_bench --benchmark_counters_tabular=true
#include "support/BenchMain.h"

#include "TickerStrip.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

// Runs the event loop for a while, as a user's desktop would.
void Wait(int ms) {
    const QDeadlineTimer until(ms);
    while (!until.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents,
                                        int(std::max<qint64>(1, until.remainingTime())));
}

QList<TickerStrip::Entry> Entries(int n) {
    QList<TickerStrip::Entry> entries;
    for (int i = 0; i < n; ++i)
        entries.append({i, QStringLiteral("%1.ETR").arg(100000 + i),
                        QStringLiteral("%1.%2").arg(10 + i % 90).arg(i % 100, 2, 10, QLatin1Char('0')),
                        (i % 3 ? QStringLiteral("+0.%1") : QStringLiteral("-1.%1"))
                            .arg(i % 100, 2, 10, QLatin1Char('0')),
                        QStringLiteral("Gruppe %1").arg(i / 30)});
    return entries;
}

void BM_StripFrame(benchmark::State& state) {
    TickerStrip strip;
    strip.resize(1920, strip.height());
    strip.SetEntries(Entries(int(state.range(0))));
    QImage image(strip.size(), QImage::Format_ARGB32_Premultiplied);
    double phase = 0;
    for (auto _ : state) {
        QPainter painter(&image);
        strip.PaintFrame(painter, phase);
        painter.end();
        phase += strip.Speed() / 60.0;
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["entries"] = double(state.range(0));
}

// Counts the timer events of an object and its children.
class TimerCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

void BM_StripHidden(benchmark::State& state) {
    TickerStrip strip;
    strip.SetEntries(Entries(1000));
    strip.SetAtTop(false);
    TimerCounter timers;
    strip.installEventFilter(&timers);
    for (QObject* child : strip.children())
        child->installEventFilter(&timers);
    for (auto _ : state) {
        strip.show();
        Wait(50);
        strip.hide();
        timers.count = 0;
        Wait(500);
    }
    state.counters["wakeups"] = double(timers.count);
}

} // namespace

BENCHMARK(BM_StripFrame)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StripHidden)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return RunBenchmarks<QApplication>(argc, argv, [] {});
}
