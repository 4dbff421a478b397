// The desktop program's start with a long list, whole processes as a user
// starts them: from the start of the process to the first frame of the
// "Kurse" list, with a Config.xml of no entries, 10,000 and 100,000, and the
// peak memory of each. The process is this benchmark itself, started again
// with --first-frame DIR: it builds the program as its main does (the heap in
// huge pages first), runs it on DIR and ends at once after the list's first
// paint, writing the monotonic clock's reading then.
//
// One benchmark runs the three sizes per iteration and reports the ratios:
// how the first frame grows from 10,000 to 100,000 entries over linear
// (linear_ratio: (t100k - t0) / (10 * (t10k - t0)), each difference the
// median of those of starts side by side, goal 1.3 at most) and the
// peak memory per entry over the empty start (rss_bytes_per_entry).
//
//   ui_window_bench --benchmark_counters_tabular=true
#include "GuiMessageHandler.h"
#include "MainDialog.h"
#include "Pictures.h"
#include "TickoraApp.h"
#include "support/LocalSettings.h"
#include "support/LongConfig.h"
#include "text/HugePageHeap.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

qint64 MonotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Ends the process once the list has painted its first frame.
class FirstFrame : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!seen && event->type() == QEvent::Paint && watched->parent() &&
            watched->parent()->objectName() == QLatin1String("quoteList")) {
            seen = true;
            // After the paint itself, which runs when this filter returns.
            QTimer::singleShot(0, [] {
                std::printf("%lld\n", static_cast<long long>(MonotonicNs()));
                std::fflush(stdout);
                std::_Exit(0);
            });
        }
        return false;
    }
    bool seen = false;
};

// The program's main on the directory, up to its first frame.
int StartUpToFirstFrame(const char* dir) {
    HugePageHeap::Reserve();
    int argc = 1;
    char name[] = "tickora";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tickora"));
    QApplication::setWindowIcon(Pictures::ProgramIcon());
    TickoraApp::InstallGermanTranslations();
    GuiMessageHandler messages;
    TickoraApp tickora;
    FirstFrame firstFrame;
    app.installEventFilter(&firstFrame);
    tickora.InitApplication(QString::fromLocal8Bit(dir) + QStringLiteral("/tickora"));
    return tickora.InitInstance();
}

struct Start {
    double ms = 0;
    double peakBytes = 0;
    bool ok = false;
};

class Setup {
public:
    Setup() {
        for (const int n : {0, 10000, 100000}) {
            const QString d = dir.filePath(QStringLiteral("list%1").arg(n));
            QDir().mkpath(d);
            QFile settings(d + QStringLiteral("/Settings.ini"));
            if (settings.open(QIODevice::WriteOnly))
                settings.write(LocalSettings());
            QFile config(d + QStringLiteral("/Config.xml"));
            if (config.open(QIODevice::WriteOnly))
                config.write(LongConfig(n));
            dirs.push_back(QFile::encodeName(d).toStdString());
        }
        out = QFile::encodeName(dir.filePath(QStringLiteral("out.txt"))).toStdString();
        QDir().mkpath(dir.filePath(QStringLiteral("home")));
        home = QFile::encodeName(dir.filePath(QStringLiteral("home"))).toStdString();
    }

    // One start of the program on the list of that size (0, 1, 2).
    Start Run(size_t which) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "HOME=", 5) != 0 && std::strncmp(*e, "XDG_CONFIG_HOME=", 16) != 0 &&
                std::strncmp(*e, "DBUS_SESSION_BUS_ADDRESS=", 25) != 0)
                env.emplace_back(*e);
        env.push_back("HOME=" + home);
        env.push_back("XDG_CONFIG_HOME=" + home + "/.config");
        if (!std::getenv("QT_QPA_PLATFORM"))
            env.emplace_back("QT_QPA_PLATFORM=offscreen");
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string self = "/proc/self/exe", flag = "--first-frame";
        char* argv[] = {self.data(), flag.data(), dirs[which].data(), nullptr};

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        Start s;
        pid_t pid = 0;
        const qint64 started = MonotonicNs();
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            return s;
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return s;
        QFile f(QString::fromStdString(out));
        if (!f.open(QIODevice::ReadOnly))
            return s;
        bool ok = false;
        const qint64 frame = f.readAll().trimmed().toLongLong(&ok);
        if (!ok)
            return s;
        s.ms = double(frame - started) / 1e6;
        s.peakBytes = double(usage.ru_maxrss) * 1024.0;
        s.ok = true;
        return s;
    }

    QTemporaryDir dir;
    std::vector<std::string> dirs;
    std::string out, home;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The starts of one size, their medians (a shared machine's starts vary by a
// third, and the peak memory by a huge page or two), and each start's time
// over an empty start next to it, so that a load on the machine that comes
// and goes weighs on both terms of the difference alike.
struct Starts {
    std::vector<double> ms, peak, overEmpty;
    void Add(const Start& s, double emptyMs) {
        ms.push_back(s.ms);
        peak.push_back(s.peakBytes);
        overEmpty.push_back(s.ms - emptyMs);
    }
};

// The 10,000-entry start is only a millisecond or two above the empty one,
// well within the spread of single starts: each iteration runs this many
// pairs of the two (in turn one and the other first) for the median of their
// differences to settle, and the 100,000-entry start (tens of milliseconds
// above) once, against the median of the iteration's empty starts.
constexpr int kSmallPairs = 8;

void BM_WindowFirstFrame(benchmark::State& state) {
    static Setup setup;
    Starts empty, tenK, hundredK;
    for (auto _ : state) {
        std::vector<double> emptyNow;
        bool ok = true;
        for (int i = 0; i < kSmallPairs && ok; ++i) {
            Start e, t;
            if (i % 2 == 0) {
                e = setup.Run(0);
                t = setup.Run(1);
            } else {
                t = setup.Run(1);
                e = setup.Run(0);
            }
            ok = e.ok && t.ok;
            empty.Add(e, e.ms);
            tenK.Add(t, e.ms);
            emptyNow.push_back(e.ms);
        }
        const Start h = setup.Run(2);
        if (!ok || !h.ok) {
            state.SkipWithError("a start of the program failed");
            return;
        }
        hundredK.Add(h, Median(emptyNow));
        state.SetIterationTime(h.ms / 1000.0);
    }
    const double t0 = Median(empty.ms), t10k = Median(tenK.ms), t100k = Median(hundredK.ms);
    state.counters["empty_ms"] = t0;
    state.counters["first_frame_ten_k_ms"] = t10k;
    state.counters["first_frame_hundred_k_ms"] = t100k;
    state.counters["linear_ratio"] = Median(hundredK.overEmpty) / (10.0 * Median(tenK.overEmpty));
    state.counters["empty_peak_mb"] = Median(empty.peak) / 1e6;
    state.counters["peak_hundred_k_mb"] = Median(hundredK.peak) / 1e6;
    state.counters["rss_bytes_per_entry"] = (Median(hundredK.peak) - Median(empty.peak)) / 100000.0;
}
BENCHMARK(BM_WindowFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(11);

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--first-frame") == 0)
        return StartUpToFirstFrame(argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
