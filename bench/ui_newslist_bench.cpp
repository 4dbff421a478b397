// The News tab of the main window with the merged list of 20 feeds of 500
// items (bench/support/MergedFeeds.h), offscreen: merged newest first, each
// link once, stored as the list's headlines, the tab filled with its three
// columns and one screen of rows painted.
#include "support/BenchMain.h"
#include "support/MergedFeeds.h"

#include "MainDialog.h"
#include "QuoteListView.h"

#include "model/ProgramDirectory.h"
#include "model/WatchList.h"
#include "update/NewsMerge.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The directory, the main window built on it and its list. The constructor's order matters: the
// program directory is set and Config.xml written and closed before MainDialog is built, so the
// window starts with no stocks and one news source. list stays null if the window has no child of
// that name.
struct Window {
    Window() {
        SetProgramDirectory(dir.path());
        QFile config(dir.filePath(QStringLiteral("Config.xml")));
        if (config.open(QIODevice::WriteOnly))
            config.write("<TickoraConfig><Stocks></Stocks><General><NewsName>Schlagzeilen</NewsName><NewsURL>"
                         "</NewsURL><NewsTSD></NewsTSD></General></TickoraConfig>");
        config.close();
        window = std::make_unique<MainDialog>();
        window->show();
        QApplication::processEvents();
        list = window->findChild<QuoteListView*>(QStringLiteral("quoteList"));
    }
    void PaintScreen() {
        QImage image(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        list->viewport()->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    // Declared before window, so it is destroyed after it: the directory outlives the window that
    // runs on it.
    QTemporaryDir dir;
    std::unique_ptr<MainDialog> window;
    QuoteListView* list = nullptr;
};

Window* window = nullptr;

void BM_MergedNewsTab20x500(benchmark::State& state) {
    // Google Benchmark may call this function several times to settle the iteration count; the
    // window is built once and reused.
    if (!window)
        window = new Window;
    if (!window->list) {
        state.SkipWithError("the main window has no list");
        return;
    }
    const QList<QList<FeedItem>> feeds = MergedFeeds::Feeds();
    WatchList& watchList = window->window->GetWatchList();
    for (auto _ : state) {
        QList<NewsSourceItems> sources;
        for (int f = 0; f < MergedFeeds::kFeeds; ++f) {
            const QString name = QStringLiteral("Feed %1").arg(f);
            // A copy is handed on, so feeds still holds its items for the next iteration.
            QList<FeedItem> read = feeds[f];
            sources.append({name, NewsMerge::FromFeed(name, std::move(read)), false});
        }
        QList<NewsItem> merged = NewsMerge::Merge(std::move(sources));
        {
            // One lock covers emptying and refilling, so no other holder of the mutex meets a
            // half-filled list. The block ends it before the tab is filled.
            QMutexLocker lock(&watchList.Mutex());
            watchList.RemoveAllNewsItems();
            for (NewsItem& item : merged)
                watchList.AddNewsItem(std::move(item));
            merged.clear();
        }
        window->window->OnTabChange(1); // the list is filled from the headlines
        window->PaintScreen();
    }
    // Checked once, on the last iteration's list: 20 * 500 = 10,000 items less 500 repeated links
    // leaves 9,500 rows.
    if (window->list->RowCount() != MergedFeeds::kMerged || window->list->Columns().size() != 3)
        state.SkipWithError("the News tab does not show the merged list");
    state.counters["rows"] = double(window->list->RowCount());
    state.SetItemsProcessed(int64_t(state.iterations()) * MergedFeeds::kFeeds * MergedFeeds::kItems);
}
BENCHMARK(BM_MergedNewsTab20x500)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // Set before the QApplication exists, since Qt picks its platform then; a value from the
    // caller wins.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return RunBenchmarks<QApplication>(argc, argv, [] { delete window; });
}
