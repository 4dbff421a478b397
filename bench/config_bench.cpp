// Saving and loading a long watch list, next to pugixml parsing the same file
// alone: the load must stay a small multiple of the parse and grow linearly
// with the list, headings included.
#include "model/ProgramDirectory.h"
#include "model/WatchList.h"
#include "storage/ConfigFile.h"
#include "storage/ConfigStore.h"
#include "text/AtomicFile.h"
#include "text/TextFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <ctime>
#include <pugixml.hpp>

namespace {
// Config.xml for a list of n entries, every tenth a heading, as a list grouped
// by sector would have. Written directly: filling a list with FindOrAddStock
// and InsertCategory would cost entries x headings (see BM_LoadOneByOne).
QString ConfigText(int n) {
    QString text = QStringLiteral("<TickoraConfig><Stocks>");
    for (int i = 0; i < n; ++i) {
        if (i % 10 == 0)
            text += QStringLiteral("<Category>Branche %1 \u2013 \u00d6l &amp; Gas</Category>").arg(i / 10);
        else
            text += QStringLiteral("<Stock>%1.FSE</Stock>").arg(100000 + i);
    }
    text += QStringLiteral("</Stocks><General><NewsName>Heise</NewsName>"
                           "<NewsURL>http://127.0.0.1/main.php?action=overview&amp;id=5</NewsURL>"
                           "<NewsTSD>heise_pda.tsd</NewsTSD></General></TickoraConfig>");
    return text;
}

// A program directory holding that Config.xml.
class ConfigDir {
public:
    explicit ConfigDir(int n) {
        SetProgramDirectory(dir.path());
        TextFile::WriteAll(ConfigStore::ConfigPath(), ConfigText(n));
        QFile f(ConfigStore::ConfigPath());
        if (f.open(QIODevice::ReadOnly))
            bytes = f.readAll();
    }
    QTemporaryDir dir;
    QByteArray bytes;
};

void BM_SaveConfig(benchmark::State& state) {
    ConfigDir config(int(state.range(0)));
    WatchList w;
    ConfigFile(w).LoadConfig();
    if (w.entries.size() != state.range(0))
        state.SkipWithError("the list did not load");
    for (auto _ : state)
        benchmark::DoNotOptimize(ConfigFile(w).SaveConfig());
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["bytes"] = double(config.bytes.size());
}

void BM_LoadConfig(benchmark::State& state) {
    ConfigDir config(int(state.range(0)));
    for (auto _ : state) {
        WatchList w;
        ConfigFile(w).LoadConfig();
        if (w.entries.size() != state.range(0))
            state.SkipWithError("the list did not load");
        state.PauseTiming(); // the list's destruction is not the load's cost
        w.RemoveAllEntries();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same file's bytes through pugixml alone, with the reader's options.
void BM_PugixmlParse(benchmark::State& state) {
    ConfigDir config(int(state.range(0)));
    for (auto _ : state) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_buffer(config.bytes.constData(), size_t(config.bytes.size()),
                                                 pugi::parse_cdata | pugi::parse_escapes |
                                                     pugi::parse_ws_pcdata | pugi::parse_fragment,
                                                 pugi::encoding_utf8));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The disk's sync is left out of the comparison of the save and load with
// pugixml's: both sides write through AtomicFile, and the time a sync takes
// varies by the disk and by what else is written, not by the file.
class NoSync {
public:
    NoSync() : former(AtomicFile::SetIoForTesting({AtomicFile::SystemIo().write, [](int) { return 0; }})) {}
    ~NoSync() { AtomicFile::SetIoForTesting(former); }

private:
    AtomicFile::Io former;
};

// The comparison of the save and load with pugixml's counts the thread's CPU
// time: the writes' waits for the disk, which no code of ours makes shorter,
// vary far more than the work (manual time).
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A save followed by a load into a new list: what a session of the program
// costs in Config.xml.
void BM_SaveLoadConfig(benchmark::State& state) {
    ConfigDir config(int(state.range(0)));
    NoSync noSync;
    WatchList w;
    ConfigFile(w).LoadConfig();
    for (auto _ : state) {
        const double start = ThreadSeconds();
        if (!ConfigFile(w).SaveConfig())
            state.SkipWithError("the list was not saved");
        auto* loaded = new WatchList;
        ConfigFile(*loaded).LoadConfig();
        if (loaded->entries.size() != state.range(0))
            state.SkipWithError("the list did not load");
        state.SetIterationTime(ThreadSeconds() - start);
        delete loaded; // the list's destruction is not the load's cost
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// What it is judged by: pugixml loading the same file (read, parsed in place
// with the reader's options) and saving the document again, written to disk
// the same way (AtomicFile, the sync left out as above).
void BM_PugixmlLoadSave(benchmark::State& state) {
    ConfigDir config(int(state.range(0)));
    NoSync noSync;
    struct Writer : pugi::xml_writer {
        QByteArray bytes;
        void write(const void* data, size_t size) override {
            bytes.append(static_cast<const char*>(data), qsizetype(size));
        }
    };
    for (auto _ : state) {
        const double start = ThreadSeconds();
        QByteArray bytes;
        AtomicFile::Read(ConfigStore::ConfigPath(), bytes);
        pugi::xml_document doc;
        doc.load_buffer_inplace(bytes.data(), size_t(bytes.size()),
                                pugi::parse_cdata | pugi::parse_escapes | pugi::parse_ws_pcdata |
                                    pugi::parse_fragment,
                                pugi::encoding_utf8);
        Writer writer;
        writer.bytes.reserve(bytes.size());
        doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
        if (AtomicFile::Replace(ConfigStore::ConfigPath(), writer.bytes) != 0)
            state.SkipWithError("not written");
        state.SetIterationTime(ThreadSeconds() - start);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// For comparison: the parsed entries put in one at a time with FindOrAddStock
// and InsertCategory. Every heading invalidates the symbol index, and the next
// FindOrAddStock rebuilds it: entries x headings. LoadConfig appends them in
// one pass instead.
void BM_LoadOneByOne(benchmark::State& state) {
    ConfigDir config(int(state.range(0)));
    QString text;
    TextFile::ReadAll(ConfigStore::ConfigPath(), text);
    const ConfigStore::Contents contents = ConfigStore::Parse(text);
    for (auto _ : state) {
        WatchList w;
        for (const auto& [isCategory, value] : contents.entries) {
            if (isCategory)
                w.InsertCategory(value, -1);
            else
                w.FindOrAddStock(value);
        }
        benchmark::DoNotOptimize(w.entries.size());
        state.PauseTiming();
        w.RemoveAllEntries();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
} // namespace

BENCHMARK(BM_SaveConfig)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadConfig)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveLoadConfig)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_PugixmlLoadSave)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_PugixmlParse)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadOneByOne)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
