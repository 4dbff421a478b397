// The chart window of a security with 100,000 stored points: from opening it
// (reading the points from Verlauf.sqlite) to its first paint, offscreen.
// Beside it the parts: reading the points alone, and painting the chart of
// points already in memory.
#include "support/BenchMain.h"

#include "ChartView.h"
#include "ChartWindow.h"
#include "TestDirs.h"

#include "history/PriceHistory.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

constexpr int Points = 100000;

struct Setup {
    TempProgramDir dir;
    QString path = dir.File(PriceHistory::FileName());
    Setup() {
        // One point a minute, stored with the first one's time as "now", so
        // that thinning leaves them all.
        const qint64 start = QDateTime::currentSecsSinceEpoch() - qint64(Points) * 60;
        QList<HistoryQuote> quotes;
        quotes.reserve(Points);
        for (int i = 0; i < Points; ++i) {
            HistoryQuote q;
            q.symbol = QStringLiteral("SAP.ETR");
            q.time = start + qint64(i) * 60;
            q.price = 100 + 20 * std::sin(i / 3000.0) + (i % 7) * 0.05;
            q.previousClose = 100;
            quotes.append(q);
        }
        PriceHistory(path).Store(quotes, start);
    }
};
Setup* setup = nullptr;

Setup& TheSetup() {
    if (!setup)
        setup = new Setup;
    return *setup;
}

void BM_OpenChart100k(benchmark::State& state) {
    Setup& s = TheSetup();
    for (auto _ : state) {
        ChartWindow window(
            {QStringLiteral("SAP.ETR"), QStringLiteral("SAP SE"), QStringLiteral("110,00"), {}}, s.path);
        window.RangeButton(ChartView::Range::All)->click();
        // The first paint of the whole window, as the screen would get it.
        const QImage image = window.grab().toImage();
        benchmark::DoNotOptimize(image.constBits());
        if (window.Chart()->Shown().size() != Points)
            state.SkipWithError("not all points shown");
    }
    state.SetItemsProcessed(state.iterations() * Points);
}

void BM_ReadPoints100k(benchmark::State& state) {
    Setup& s = TheSetup();
    PriceHistory history(s.path);
    for (auto _ : state) {
        QList<HistoryPoint> points;
        history.Read(QStringLiteral("SAP.ETR"), std::numeric_limits<qint64>::min(),
                     std::numeric_limits<qint64>::max(), points);
        benchmark::DoNotOptimize(points.size());
    }
    state.SetItemsProcessed(state.iterations() * Points);
}

void BM_PaintChart100k(benchmark::State& state) {
    Setup& s = TheSetup();
    QList<HistoryPoint> points;
    PriceHistory(s.path).Read(QStringLiteral("SAP.ETR"), std::numeric_limits<qint64>::min(),
                              std::numeric_limits<qint64>::max(), points);
    ChartView view;
    view.resize(720, 400);
    view.SetSeries(points);
    view.SetRange(ChartView::Range::All);
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        view.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * Points);
}

} // namespace

BENCHMARK(BM_OpenChart100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPoints100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintChart100k)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return RunBenchmarks<QApplication>(argc, argv, [] {
        delete setup;
        setup = nullptr;
    });
}
