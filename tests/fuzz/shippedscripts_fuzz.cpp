// Fuzzes the shipped page scripts (data/*.tsd) over any page, the way the
// update runs use them: the page's bytes go through the fetcher's decoder in
// pieces of 1,024 bytes, the script is loaded from the program directory, the
// records are taken with the record loop and stored: quote records a page at
// a time with StoreQuotes into a watch list, headlines through the news run's
// own step.
//
// Input: the first byte chooses the script (its value modulo the number of
// scripts, in the order of Scripts below), the rest is the page.
//
// The scripts are read from the directory of this executable, where the build
// copies data/ (bench/fuzz.sh builds tickora_data), or from $TICKORA_DATA_DIR.
//
// Beyond the sanitizers it checks what every record promises its caller: the
// loop ends within one record per character of the page, every finished slot
// is free of line breaks and trimmed (but slot 6, whose points go after the
// trimming), the figure slots carry no decimal comma, slot 6 no point; storing
// quotes never adds or loses an entry.

#include "model/Message.h"
#include "model/ProgramDirectory.h"
#include "model/WatchList.h"
#include "net/PageDecoder.h"
#include "script/PageScript.h"
#include "script/RecordLoop.h"
#include "text/TextOps.h"
#include "update/UpdateRuns.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <curl/curl.h>
#include <unistd.h>

namespace {

// A quote record as the update runs keep it until they store the page.
struct Record {
    QString key;
    std::array<QString, SlotCount> slots;
};

struct Script {
    const char* name;
    bool quotes; // a quote script: records go to StoreQuote
};
const Script Scripts[] = {
    {"yahoo.tsd", true},    {"diraba.tsd", true}, {"yahoous_lo.tsd", true}, {"heise_pda.tsd", false},
    {"afxnews.tsd", false}, {"zdf.tsd", false},   {"wso.tsd", false},       {"rss.tsd", false},
};
constexpr std::size_t ScriptCount = sizeof(Scripts) / sizeof(Scripts[0]);

// Symbols of the sample list and of every kind the services serve, so that
// records find entries to go to.
const char* const ListSymbols[] = {"714300.FSE", "582100.FSE", "RTFB.ETR",  "803200.FSE", "ALPV.ETR",
                                   "MUBK.ETR",   "365900.FSE", "ELHL.ETR",  "PCSW.NAS",   "GLRR.NYS",
                                   "HRBE.NAS",   "SLVF",       "111111.DE", "UVW.TO"};

WatchList* watchList = nullptr;

void Fail(const char* what, const char* script) {
    std::fprintf(stderr, "shippedscripts_fuzz: %s (%s)\n", what, script);
    std::abort();
}

void CheckRecord(const PageScript& s, const char* script) {
    for (int i = 0; i < SlotCount; ++i) {
        const QString& slot = s.slots[i];
        if (slot.contains(QLatin1Char('\n')) || slot.contains(QLatin1Char('\r')))
            Fail("a line break in a finished slot", script);
        // Slot 6 loses its points after the trimming: "5\f." ends as "5\f".
        if (i != 6 && !slot.isEmpty() && (TextOps::IsBlank(slot.front()) || TextOps::IsBlank(slot.back())))
            Fail("a finished slot is not trimmed", script);
        const bool figure = (i >= 3 && i <= 5) || (i >= 7 && i <= 11);
        if (figure && slot.contains(QLatin1Char(',')))
            Fail("a comma in a figure slot", script);
        if (i == 6 && slot.contains(QLatin1Char('.')))
            Fail("a point in slot 6", script);
    }
}

QString ExecutableDirectory() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0)
        return QStringLiteral(".");
    return QFileInfo(QString::fromLocal8Bit(path, n)).absolutePath();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const char* env = std::getenv("TICKORA_DATA_DIR");
    SetProgramDirectory(env && *env ? QString::fromLocal8Bit(env) : ExecutableDirectory());
    for (const Script& s : Scripts)
        if (!QFile::exists(ProgramDirectory() + QString::fromLatin1(s.name)))
            Fail("script missing beside the fuzzer (build tickora_data or set TICKORA_DATA_DIR)", s.name);
    // A missing script would show 106; nothing else here shows a message.
    SetMessageHandler([](const QString&, MessageIcon, MessageButtons) { return MessageResult::Ok; });
    watchList = new WatchList; // lives as long as the process
    for (const char* symbol : ListSymbols)
        watchList->FindOrAddStock(QString::fromLatin1(symbol));
    watchList->InsertCategory(QStringLiteral("Werte"), 2);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const Script& script = Scripts[data[0] % ScriptCount];
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const qsizetype pageBytes = qsizetype(size - 1);

    // As the fetcher hands a page over: decoded by what it declares, in pieces.
    PageDecoder decoder;
    QString page;
    for (qsizetype at = 0; at < pageBytes; at += 1024)
        decoder.Feed(bytes + at, std::min<qsizetype>(1024, pageBytes - at), page);
    decoder.Finish(page);

    PageScript ps;
    if (script.quotes) {
        ps.SetPage(page);
        if (ps.LoadScript(QString::fromLatin1(script.name)) < 0)
            Fail("cannot load", script.name);
        const qsizetype before = watchList->entries.size();
        std::vector<Record> records;
        TakeRecords(ps, [&](const PageScript& r) {
            CheckRecord(r, script.name);
            records.push_back({r.checkValue, {}});
            std::copy(r.slots, r.slots + SlotCount, records.back().slots.begin());
        });
        if (qsizetype(records.size()) > page.size() + 1)
            Fail("more records than the page has characters", script.name);
        std::vector<qsizetype> stored;
        watchList->StoreQuotes(records, [&](const Record&, qsizetype index) { stored.push_back(index); });
        // The page's store finds what storing its records one by one finds.
        for (size_t i = 0; i < records.size(); ++i)
            if (watchList->StoreQuote(records[i].key, records[i].slots.data()) != stored[i])
                Fail("a page's store found another entry than the record's own", script.name);
        if (watchList->entries.size() != before)
            Fail("storing quotes changed the number of entries", script.name);
    } else {
        const QString status = StoreNewsPage(*watchList, ps, page, QStringLiteral("http://127.0.0.1/news"),
                                             QString::fromLatin1(script.name));
        if (status.isEmpty())
            Fail("no status text", script.name);
        if (watchList->newsItems.size() > page.size() + 1)
            Fail("more headlines than the page has characters", script.name);
        for (const NewsItem* item : watchList->newsItems) {
            for (const QString* slot : {&item->title, &item->link}) {
                if (slot->contains(QLatin1Char('\n')) || slot->contains(QLatin1Char('\r')))
                    Fail("a line break in a headline", script.name);
                if (!slot->isEmpty() && (TextOps::IsBlank(slot->front()) || TextOps::IsBlank(slot->back())))
                    Fail("a headline is not trimmed", script.name);
            }
        }
    }
    if (ps.PageLength() > page.size())
        Fail("the page grew", script.name);
    return 0;
}
