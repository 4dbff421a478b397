// Whole processes, as a user runs them, next to what they are judged by:
// tsdrun cutting the headlines of a news page of 100,000 headlines with the
// shipped heise_pda.tsd, against Python's lxml (HTML parser and XPath) and a
// hand-written byte extractor writing the same lines (bench/floor/); and the
// terminal ticker over a Config.xml of 100,000 entries that asks no service,
// against a Python script that merely parses the same file with lxml.
//
// The outputs are compared once before timing: a benchmark whose process
// writes other lines than tsdrun reports an error instead of a time.
//
//   process_bench --benchmark_counters_tabular=true
#include "TestDirs.h"
#include "support/LocalSettings.h"
#include "support/LongConfig.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kHeadlines = 100000;
constexpr int kEntries = 100000;
const char* const kPython = "/usr/bin/python3"; // Debian's, with python3-lxml

// The Heise ticker's form, in Windows-1252, with the entities and umlauts of
// German headlines.
QByteArray NewsPage(int headlines) {
    QByteArray page = "<html>\n<head>\n<title>heise online - PDA-Newsticker</title>\n"
                      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">\n"
                      "</head>\n<body>\n<ul class=\"ticker\">\n";
    page.reserve(qsizetype(headlines) * 112);
    for (int i = 0; i < headlines; ++i) {
        const QByteArray n = QByteArray::number(i);
        page += "<li><a href=\"/pda/newsticker/meldung/" + n + ".html\">Meldung " + n +
                (i % 3 == 0   ? ": B&ouml;rse &amp; M\xE4rkte im Aufwind"
                 : i % 3 == 1 ? ": \x84Stra\xDF"
                                "e\x93 &raquo; Gr\xFC"
                                "nde &amp; Ziele"
                              : ": Kurse \x96 Euro bei 1,08 $") +
                "</a> <small>(" + QByteArray::number(10 + i % 10) + ":" + QByteArray::number(10 + i % 50) +
                ")</small></li>\n";
    }
    page += "</ul>\n</body>\n</html>\n";
    return page;
}

// The same form with an entity and umlauts in every headline, as German
// market news are ("Kurse &amp; M\xE4rkte im \xDCberblick").
QByteArray EntityNewsPage(int headlines) {
    QByteArray page = "<html>\n<head>\n<title>heise online - PDA-Newsticker</title>\n"
                      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">\n"
                      "</head>\n<body>\n<ul class=\"ticker\">\n";
    page.reserve(qsizetype(headlines) * 112);
    for (int i = 0; i < headlines; ++i) {
        const QByteArray n = QByteArray::number(i);
        page += "<li><a href=\"/pda/newsticker/meldung/" + n +
                ".html\">Kurse &amp; M\xE4rkte im \xDC"
                "berblick " +
                n + "</a> <small>(" + QByteArray::number(10 + i % 10) + ":" +
                QByteArray::number(10 + i % 50) + ")</small></li>\n";
    }
    page += "</ul>\n</body>\n</html>\n";
    return page;
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs the program with standard output to the file; true for exit status 0.
bool Run(const std::vector<std::string>& argv, const std::string& outPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string Local(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

class Setup {
public:
    Setup() {
        page = dir.filePath(QStringLiteral("news.htm"));
        WriteFile(page, NewsPage(kHeadlines));
        entityPage = dir.filePath(QStringLiteral("entities.htm"));
        WriteFile(entityPage, EntityNewsPage(kHeadlines));
        tickerDir = dir.filePath(QStringLiteral("ticker"));
        QDir().mkpath(tickerDir);
        config = tickerDir + QStringLiteral("/Config.xml");
        WriteFile(config, LongConfig(kEntries));
        WriteFile(tickerDir + QStringLiteral("/Settings.ini"), LocalSettings());
        QFile::copy(BinDir() + QStringLiteral("heise_pda.tsd"), tickerDir + QStringLiteral("/heise_pda.tsd"));
        out = Local(dir.filePath(QStringLiteral("out.txt")));
    }

    std::vector<std::string> Tsdrun(const QString& on) const {
        return {Local(BinDir() + "tsdrun"), Local(BinDir() + "heise_pda.tsd"), Local(on)};
    }
    std::vector<std::string> Hand(const QString& on) const {
        return {Local(BinDir() + "handextract"), Local(on)};
    }
    std::vector<std::string> LxmlNews(const QString& on) const {
        return {kPython, TICKORA_SOURCE_DIR "/bench/floor/lxml_news.py", Local(on)};
    }
    std::vector<std::string> Ticker() const {
        return {Local(BinDir() + "tickora-update"), "--dir", Local(tickerDir), "--tsv"};
    }
    std::vector<std::string> LxmlConfig() const {
        return {kPython, TICKORA_SOURCE_DIR "/bench/floor/lxml_config.py", Local(config)};
    }

    // tsdrun's lines on the page, once: what the other news extractors must write.
    const QByteArray& TsdrunLines(const QString& on) {
        QByteArray& lines = tsdrunLines[on];
        if (lines.isEmpty() && Run(Tsdrun(on), out))
            lines = ReadFile(QString::fromStdString(out));
        return lines;
    }

    QTemporaryDir dir;
    QString page, entityPage, tickerDir, config;
    std::string out;
    QMap<QString, QByteArray> tsdrunLines;
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

// sameAsTsdrunOn: the page whose tsdrun lines the process must write ("": none).
void TimeProcess(benchmark::State& state, const std::vector<std::string>& argv, const QString& sameAsTsdrunOn,
                 qsizetype expectedLines) {
    Setup& s = TheSetup();
    if (!Run(argv, s.out)) {
        state.SkipWithError("the process failed");
        return;
    }
    const QByteArray lines = ReadFile(QString::fromStdString(s.out));
    if (!sameAsTsdrunOn.isEmpty() && lines != s.TsdrunLines(sameAsTsdrunOn)) {
        state.SkipWithError("its lines differ from tsdrun's");
        return;
    }
    if (lines.count('\n') != expectedLines) {
        state.SkipWithError("it wrote another number of lines");
        return;
    }
    for (auto _ : state)
        if (!Run(argv, s.out))
            state.SkipWithError("the process failed");
    state.counters["lines"] = double(expectedLines);
}

void BM_TsdrunNews100000(benchmark::State& state) {
    TimeProcess(state, TheSetup().Tsdrun(TheSetup().page), TheSetup().page, kHeadlines);
}
void BM_HandExtractNews100000(benchmark::State& state) {
    TimeProcess(state, TheSetup().Hand(TheSetup().page), TheSetup().page, kHeadlines);
}
void BM_LxmlNews100000(benchmark::State& state) {
    TimeProcess(state, TheSetup().LxmlNews(TheSetup().page), TheSetup().page, kHeadlines);
}
void BM_TsdrunEntities100000(benchmark::State& state) {
    TimeProcess(state, TheSetup().Tsdrun(TheSetup().entityPage), TheSetup().entityPage, kHeadlines);
}
void BM_LxmlEntities100000(benchmark::State& state) {
    TimeProcess(state, TheSetup().LxmlNews(TheSetup().entityPage), TheSetup().entityPage, kHeadlines);
}
void BM_HandExtractEntities100000(benchmark::State& state) {
    TimeProcess(state, TheSetup().Hand(TheSetup().entityPage), TheSetup().entityPage, kHeadlines);
}
// The table's rows, one per entry, and the status line.
void BM_TickerConfig100000(benchmark::State& state) {
    TimeProcess(state, TheSetup().Ticker(), {}, kEntries + 1);
}
void BM_LxmlConfig100000(benchmark::State& state) {
    TimeProcess(state, TheSetup().LxmlConfig(), {}, 0);
}

} // namespace

BENCHMARK(BM_TsdrunNews100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HandExtractNews100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LxmlNews100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TsdrunEntities100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HandExtractEntities100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LxmlEntities100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TickerConfig100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LxmlConfig100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
