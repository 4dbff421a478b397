// Storing fetched records into a long watch list and loading many symbols:
// both must grow linearly with the list, not with its square.
#include "floor/storefloor.h"
#include "model/WatchList.h"

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

namespace {
QString SymbolOf(int i) {
    return QStringLiteral("%1.FSE").arg(100000 + i);
}

void FillList(WatchList& w, int n) {
    for (int i = 0; i < n; ++i)
        w.FindOrAddStock(SymbolOf(i));
}

// Symbol i as the services spell it.
QString ServiceKeyOf(int i) {
    return QStringLiteral("%1.F").arg(100000 + i);
}

// The n services' keys of the list, in an order that jumps all over it.
QStringList KeysInRandomOrder(int n) {
    QStringList keys;
    for (int i = 0; i < n; ++i)
        keys << ServiceKeyOf((i * 7919) % n);
    return keys;
}

// A record's slots, all the same short figure.
std::array<QString, SlotCount> RecordSlots() {
    std::array<QString, SlotCount> slots;
    slots.fill(QStringLiteral("1,23"));
    return slots;
}

void BM_StoreQuote(benchmark::State& state) {
    const int n = int(state.range(0));
    WatchList w;
    FillList(w, n);
    const auto slots = RecordSlots();
    const QStringList keys = KeysInRandomOrder(n);
    for (auto _ : state)
        for (const QString& key : keys)
            benchmark::DoNotOptimize(w.StoreQuote(key, slots.data()));
    state.SetItemsProcessed(state.iterations() * n);
}

// The same records as one page, stored the way a quote run stores a page.
struct Record {
    QString key;
    std::array<QString, SlotCount> slots;
};

void BM_StoreQuotes(benchmark::State& state) {
    const int n = int(state.range(0));
    WatchList w;
    FillList(w, n);
    std::vector<Record> page;
    for (const QString& key : KeysInRandomOrder(n))
        page.push_back({key, RecordSlots()});
    for (auto _ : state)
        w.StoreQuotes(page, [](const Record&, qsizetype index) { benchmark::DoNotOptimize(index); });
    state.SetItemsProcessed(state.iterations() * n);
}

// The same records into the floor (floor/storefloor.h), one call each: how
// far the store of one record can scale at all on this machine.
void BM_StoreQuoteFloor(benchmark::State& state) {
    const int n = int(state.range(0));
    StoreFloor floor{size_t(n)};
    for (int i = 0; i < n; ++i)
        floor.Add(ServiceKeyOf(i));
    const auto slots = RecordSlots();
    const QStringList keys = KeysInRandomOrder(n);
    for (auto _ : state)
        for (const QString& key : keys)
            benchmark::DoNotOptimize(floor.Store(key, slots.data()));
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_FindOrAddStock(benchmark::State& state) {
    const int n = int(state.range(0));
    for (auto _ : state) {
        WatchList w;
        FillList(w, n);
        benchmark::DoNotOptimize(w.entries.size());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
} // namespace

BENCHMARK(BM_StoreQuote)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreQuotes)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreQuoteFloor)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindOrAddStock)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
