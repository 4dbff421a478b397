// Speed of the page-script interpreter on long pages: a news page of N
// headlines and a quote file of N lines in the US comma-separated format, each
// cut into records by a fitting script, against a hand-written C++ loop that
// produces the same fifteen fields with the same finishing.
//
//   pagescript_bench --benchmark_counters_tabular=true
//
// Reported: records per second (items_per_second) for N = 1,000, 10,000 and
// 100,000. Linear behaviour shows as a time ratio of about 10 between the
// 100,000 and the 10,000 runs.

#include "model/Message.h"
#include "script/PageScript.h"
#include "script/RecordLoop.h"
#include "text/HtmlEntities.h"
#include "text/TextOps.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// ---------------------------------------------------------------------------
// Pages and scripts

QString NewsPage(int headlines) {
    QString page = QStringLiteral("<html><head><title>Nachrichten</title></head><body>\n"
                                  "<!-- Kopf --><div id=\"news\"><ul>\n");
    // A headline's fixed text has 130 characters and its number appears twice, so a five-digit
    // number gives exactly 140. Up to 100,000 headlines the page thus grows without reallocation.
    page.reserve(page.size() + qsizetype(headlines) * 140);
    // The first arg() fills both places of %1. Headline 61 gets the time 8 + 1 and 61 % 60, padded
    // to 09:01. The leading blanks and the line break in the title give the finishing something to
    // remove.
    for (int i = 0; i < headlines; ++i)
        page += QStringLiteral(
                    "<li class=\"n\"><a href=\"/news/2024/%1.html\">  Schlagzeile %1: B&ouml;rse &amp; "
                    "Kurse im Aufwind\n</a> <span class=\"t\">%2:%3</span></li>\n")
                    .arg(i)
                    .arg(8 + i % 10, 2, 10, QLatin1Char('0'))
                    .arg(i % 60, 2, 10, QLatin1Char('0'));
    page += QStringLiteral("</ul></div></body></html>\n");
    return page;
}

// Slot 1 takes the link, slot 0 the title and slot 2 the time. Two ">" are passed before the time,
// because the first one only ends "</a>" and the second ends the span tag. HandNews takes the same
// steps, so change both together.
const QString kNewsScript = QStringLiteral("// one headline per record\n"
                                           "find <li class=\"n\">\n"
                                           "jumpafter >\n"
                                           "out $1\n"
                                           "jumpafter \"\n"
                                           "writeuntil \"\n"
                                           "out $0\n"
                                           "jumpafter >\n"
                                           "writeuntil </a>\n"
                                           "out $2\n"
                                           "jumpafter >,2\n"
                                           "writeuntil <\n"
                                           "cut\n");

// s, l1, d1, t1, c1, o, h, g, v: symbol, last, date, time, change, open, high, low, volume.
QString CsvPage(int lines) {
    QString page;
    // A line stays below 80 characters for the sizes used here, about 70 with a five-digit number,
    // so the text isn't moved while it grows.
    page.reserve(qsizetype(lines) * 80);
    for (int i = 0; i < lines; ++i)
        page += QStringLiteral("\"SYM%1\",%2.%3,\"6/7/2002\",\"4:%4pm\",-0.%5,27.90,28.00,27.20,%6\r\n")
                    .arg(i)
                    .arg(10 + i % 90)
                    .arg(i % 100, 2, 10, QLatin1Char('0'))
                    .arg(i % 60, 2, 10, QLatin1Char('0'))
                    .arg(i % 97, 2, 10, QLatin1Char('0'))
                    .arg(41223100 + i);
    return page;
}

// The slots are filled in the order of the line: 0, 3, 1, 2, 4, 11, 8, 7, 6. Slot 0 is also the
// check slot, matching Finish(f, 0) in HandCsv. The last field has no comma behind it, so it ends
// at the carriage return, character 13.
const QString kCsvScript = QStringLiteral("setcheck 0\n"
                                          "find \"\n"
                                          "move 1\n"
                                          "out $0\n"
                                          "writeuntil \"\n"
                                          "jumpafter ,\n"
                                          "out $3\n"
                                          "writeuntilchar ,\n"
                                          "jumpafter \"\n"
                                          "out $1\n"
                                          "writeuntil \"\n"
                                          "jumpafter \",2\n"
                                          "out $2\n"
                                          "writeuntil \"\n"
                                          "jumpafter ,\n"
                                          "out $4\n"
                                          "writeuntilchar ,\n"
                                          "move 1\n"
                                          "out $11\n"
                                          "writeuntilchar ,\n"
                                          "move 1\n"
                                          "out $8\n"
                                          "writeuntilchar ,\n"
                                          "move 1\n"
                                          "out $7\n"
                                          "writeuntilchar ,\n"
                                          "move 1\n"
                                          "out $6\n"
                                          "writeuntil \\13\n"
                                          "cut\n");

// ---------------------------------------------------------------------------
// The hand-written loops

struct Fields {
    // A copy of the finished check slot; it stays empty where no check slot is named. The loops
    // reuse one Fields object for all records, so a sink that wants to keep a record must copy it.
    QString checkValue;
    QString slots[SlotCount];
};
using Sink = std::function<void(const Fields&)>;

// The same finishing as the interpreter's.
void Finish(Fields& f, int checkSlot) {
    // The steps build on each other: line breaks go first and entities are decoded next, so the
    // trimming sees the text in its final characters. Empty slots are skipped.
    for (int i = 0; i < SlotCount; ++i) {
        QString& s = f.slots[i];
        if (s.isEmpty())
            continue;
        if (i == checkSlot) {
            // The check slot keeps only what stands between the first colon and the next bracket:
            // in "(ID:4711)" the colon is at 3 and the bracket at 8, so mid(4, 4) gives "4711".
            // Without a bracket, -1 takes the rest; without a colon, the text stays whole.
            const qsizetype colon = s.indexOf(u':');
            if (colon >= 0) {
                const qsizetype close = s.indexOf(u')', colon + 1);
                s = s.mid(colon + 1, close < 0 ? -1 : close - colon - 1);
            }
        }
        if (s.contains(u'\n'))
            s.remove(u'\n');
        if (s.contains(u'\r'))
            s.remove(u'\r');
        HtmlEntities::Decode(s);
        if (TextOps::IsBlank(s.front()) || TextOps::IsBlank(s.back()))
            s = TextOps::Trim(s);
    }
    // These slots get a decimal point for a comma: "27,90" becomes "27.90".
    for (int i : {3, 4, 5, 7, 8, 9, 10, 11})
        if (f.slots[i].contains(u','))
            f.slots[i].replace(u',', u'.');
    // In slot 6 a point counts as a thousands separator and is dropped: "1.234.567" becomes
    // "1234567".
    if (f.slots[6].contains(u'.'))
        f.slots[6].remove(u'.');
    // Copied last, so that checkValue has had all the finishing too.
    if (checkSlot >= 0)
        f.checkValue = f.slots[checkSlot];
}

// The searches inside the loop aren't tested for -1, so the page must have the complete form that
// NewsPage writes. A page without any headline gives 0.
qsizetype HandNews(QStringView page, const Sink& sink) {
    static const QString open = QStringLiteral("<li class=\"n\">");
    Fields f;
    qsizetype records = 0;
    for (qsizetype p = page.indexOf(open); p >= 0; p = page.indexOf(open, p)) {
        // The object is reused, so text from the record before must go; slots this page doesn't
        // fill stay empty.
        for (QString& s : f.slots)
            s.clear();
        // The search starts behind the opening tag because that tag has quotes of its own: from p,
        // the first hit would be the one in class="n".
        const qsizetype linkStart = page.indexOf(u'"', p + open.size()) + 1;
        const qsizetype linkEnd = page.indexOf(u'"', linkStart);
        f.slots[1] = page.sliced(linkStart, linkEnd - linkStart).toString();
        const qsizetype titleStart = page.indexOf(u'>', linkEnd) + 1;
        const qsizetype titleEnd = page.indexOf(u"</a>", titleStart);
        f.slots[0] = page.sliced(titleStart, titleEnd - titleStart).toString();
        // The inner search finds the ">" of "</a>", the outer one that of the span tag, and the
        // time begins behind it.
        const qsizetype timeStart = page.indexOf(u'>', page.indexOf(u'>', titleEnd) + 1) + 1;
        const qsizetype timeEnd = page.indexOf(u'<', timeStart);
        f.slots[2] = page.sliced(timeStart, timeEnd - timeStart).toString();
        Finish(f, -1);
        sink(f);
        ++records;
        // The next search starts behind this record's time, so the loop always moves forward.
        p = timeEnd;
    }
    return records;
}

// p is the only position, moved on by both lambdas: quoted() leaves it on the closing quote,
// field() on the comma. In "SYM0",10.00,"6/7/2002" the first call ends at 5, the comma at 6 puts p
// on 7, and field(3) takes 7 to 11 and stops at 12. As in HandNews, the lines must be complete.
qsizetype HandCsv(QStringView page, const Sink& sink) {
    Fields f;
    qsizetype records = 0;
    for (qsizetype p = page.indexOf(u'"'); p >= 0; p = page.indexOf(u'"', p)) {
        for (QString& s : f.slots)
            s.clear();
        auto quoted = [&](int slot) { // from behind the quote at p up to the next quote
            const qsizetype end = page.indexOf(u'"', p + 1);
            f.slots[slot] = page.sliced(p + 1, end - p - 1).toString();
            p = end;
        };
        auto field = [&](int slot) { // from p up to the next comma
            const qsizetype end = page.indexOf(u',', p);
            f.slots[slot] = page.sliced(p, end - p).toString();
            p = end;
        };
        quoted(0);
        p = page.indexOf(u',', p) + 1;
        field(3);
        p = page.indexOf(u'"', p);
        quoted(1);
        // p stands on the date's closing quote, so the search must begin one further to reach the
        // opening quote of the time.
        p = page.indexOf(u'"', p + 1);
        quoted(2);
        p = page.indexOf(u',', p) + 1;
        field(4);
        ++p;
        field(11);
        ++p;
        field(8);
        ++p;
        field(7);
        ++p;
        // p stays on the carriage return, and the loop's next search finds the opening quote of
        // the following line.
        const qsizetype end = page.indexOf(u'\r', p);
        f.slots[6] = page.sliced(p, end - p).toString();
        p = end;
        Finish(f, 0);
        sink(f);
        ++records;
    }
    return records;
}

qsizetype ScriptRecords(const QString& script, const QString& page, const Sink& sink) {
    PageScript ps;
    ps.script = script; // split anew for every page, as LoadScript does
    ps.SetPage(page);
    Fields f;
    // The record is copied into Fields so that the script and the hand-written loops feed the same
    // kind of sink. That copying is part of the script's measured time.
    return TakeRecords(ps, [&](const PageScript& r) {
        f.checkValue = r.checkValue;
        for (int i = 0; i < SlotCount; ++i)
            f.slots[i] = r.slots[i];
        sink(f);
    });
}

// ---------------------------------------------------------------------------

// Both ways must give the same records, or the comparison means nothing.
void CheckSameRecords(const QString& script, const QString& page, qsizetype (*hand)(QStringView, const Sink&),
                      const char* what) {
    std::vector<Fields> a, b;
    ScriptRecords(script, page, [&](const Fields& f) { a.push_back(f); });
    hand(page, [&](const Fields& f) { b.push_back(f); });
    // Two empty results would also be equal, so at least one record is required. The later loops
    // stop at the first difference.
    bool same = a.size() == b.size() && !a.empty();
    for (size_t i = 0; same && i < a.size(); ++i) {
        same = a[i].checkValue == b[i].checkValue;
        for (int s = 0; same && s < SlotCount; ++s)
            same = a[i].slots[s] == b[i].slots[s];
    }
    if (!same) {
        std::fprintf(stderr, "%s: the script and the hand-written loop disagree\n", what);
        std::exit(1);
    }
}

// Adding up the lengths makes each field of a record count in the result, at little cost beside
// the cutting.
qsizetype Consume(const Fields& f) {
    qsizetype n = f.checkValue.size();
    for (const QString& s : f.slots)
        n += s.size();
    return n;
}

// records is the count of a single run; the library wants the total over all iterations and
// divides it by the time.
void Report(benchmark::State& state, qsizetype records) {
    state.SetItemsProcessed(int64_t(state.iterations()) * records);
    state.counters["records"] = double(records);
}

// The page is built before the loop and isn't timed. chars grows over all iterations, while
// records keeps the last run's count.
void BM_NewsScript(benchmark::State& state) {
    const QString page = NewsPage(int(state.range(0)));
    qsizetype records = 0, chars = 0;
    for (auto _ : state)
        records = ScriptRecords(kNewsScript, page, [&](const Fields& f) { chars += Consume(f); });
    // Marks the sum as used, so the compiler can't drop the work that leads to it.
    benchmark::DoNotOptimize(chars);
    Report(state, records);
}

void BM_NewsHand(benchmark::State& state) {
    const QString page = NewsPage(int(state.range(0)));
    qsizetype records = 0, chars = 0;
    for (auto _ : state)
        records = HandNews(page, [&](const Fields& f) { chars += Consume(f); });
    benchmark::DoNotOptimize(chars);
    Report(state, records);
}

void BM_CsvScript(benchmark::State& state) {
    const QString page = CsvPage(int(state.range(0)));
    qsizetype records = 0, chars = 0;
    for (auto _ : state)
        records = ScriptRecords(kCsvScript, page, [&](const Fields& f) { chars += Consume(f); });
    benchmark::DoNotOptimize(chars);
    Report(state, records);
}

// Uses the same page text and sink as BM_CsvScript, so the two times differ only by how the
// records are cut and finished.
void BM_CsvHand(benchmark::State& state) {
    const QString page = CsvPage(int(state.range(0)));
    qsizetype records = 0, chars = 0;
    for (auto _ : state)
        records = HandCsv(page, [&](const Fields& f) { chars += Consume(f); });
    benchmark::DoNotOptimize(chars);
    Report(state, records);
}

// Tag and comment removal over a page with one tag per headline.
void BM_RemoveTags(benchmark::State& state) {
    const QString page = NewsPage(int(state.range(0)));
    for (auto _ : state) {
        // A fresh object gets the full page in each iteration; on a page already stripped, the
        // next run would have no tags left to remove.
        PageScript ps;
        ps.script = QStringLiteral("removecomments\nremovetag span\nremovetag li\nremovetag a\nout 0\n");
        ps.SetPage(page);
        ps.NextRecord({}, {}, 1);
        benchmark::DoNotOptimize(ps.PageLength());
    }
    // The rate counts headlines, not tags or comments.
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// Arg() is the N that the functions read as state.range(0). The default CPU time fits here, since
// the work is done on the calling thread.
BENCHMARK(BM_NewsScript)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewsHand)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvScript)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvHand)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveTags)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Installed before the first script runs: a message is answered with Ok at once and its text
    // dropped, so none can hold up a run.
    SetMessageHandler([](const QString&, MessageIcon, MessageButtons) { return MessageResult::Ok; });
    // A thousand records pass through each remainder the page builders use, the longest cycle
    // being 100. A disagreement ends the program here with status 1, before anything is timed.
    CheckSameRecords(kNewsScript, NewsPage(1000), HandNews, "news page");
    CheckSameRecords(kCsvScript, CsvPage(1000), HandCsv, "quote file");
    benchmark::Initialize(&argc, argv);
    // Initialize() has taken its own options out of argv by now, so whatever is left is unknown
    // and ends the program with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
