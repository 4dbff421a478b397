// tickora-update: one update of the watch list in the terminal, for scripts
// and for machines without a display. It reads Config.xml, Settings.ini and
// the page scripts from the program directory, runs the quote update (and with
// --news the news update) with the program's own code on a worker thread,
// prints the result and saves nothing.
#include "model/Message.h"
#include "model/Notices.h"
#include "model/ProgramDirectory.h"
#include "model/StringTable.h"
#include "model/WatchList.h"
#include "update/UpdateRuns.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStringList>
#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace {

const char* Usage() {
    return "usage: tickora-update [--dir DIR] [--news] [--tsv]\n"
           "\n"
           "Updates the watch list once and prints it.\n"
           "  --dir DIR  the program directory to work in: Config.xml, Settings.ini and the\n"
           "             page scripts come from there (default: the directory of this program)\n"
           "  --news     also update the headlines of the chosen news source\n"
           "  --tsv      tab-separated lines instead of the table:\n"
           "             symbol name price change time high low openPrice previousClose wkn\n"
           "             (a category: -CAT- and its name), then: status <text>,\n"
           "             then with --news: news <title> <link> per headline.\n"
           "             Backslash, tab, CR and LF in values are written as \\\\ \\t \\r \\n.\n"
           "Messages go to standard error as \"message: <text>\". The exit status is 1 when\n"
           "an update that made a request ended with another text than \"Update beendet.\".\n";
}

// Receives the finish notice of a run and ends the event loop that waits for it.
class FinishReceiver : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::Type(WM_UPDATE_FINISHED)) {
            QCoreApplication::exit(0);
            return true;
        }
        return QObject::event(e);
    }
};

// Runs one update procedure on a worker thread and waits for its notice.
void RunAndWait(int (*run)(WatchList*, const std::atomic<bool>*), WatchList& watchList) {
    std::thread worker([&] { run(&watchList, nullptr); });
    QCoreApplication::exec();
    worker.join();
}

QString Escaped(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// For the table: line breaks and tabs would break the layout.
QString OneLine(const QString& value) {
    QString out = value;
    out.replace(QLatin1Char('\r'), QLatin1Char(' '));
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    out.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return out;
}

void Print(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

QString Padded(const QString& text, qsizetype width, bool right) {
    const QString t = OneLine(text);
    const QString fill(qMax<qsizetype>(0, width - t.size()), QLatin1Char(' '));
    return right ? fill + t : t + fill;
}

bool ColourTerminal() {
    const char* term = std::getenv("TERM");
    return isatty(fileno(stdout)) && std::getenv("NO_COLOR") == nullptr && term && QByteArray(term) != "dumb";
}

struct Row {
    bool category = false;
    QString symbol, name, price, change, time, high, low, openPrice, previousClose, wkn, categoryName;
};

QList<Row> Rows(WatchList& watchList) {
    QList<Row> rows;
    QMutexLocker lock(&watchList.Mutex());
    for (const QuoteEntry* e : watchList.entries) {
        Row r;
        r.category = e->IsCategory();
        r.symbol = e->symbol;
        r.name = e->name;
        r.price = e->price;
        r.change = e->change;
        r.time = e->time;
        r.high = e->high;
        r.low = e->low;
        r.openPrice = e->openPrice;
        r.previousClose = e->previousClose;
        r.wkn = e->wkn;
        r.categoryName = e->categoryName;
        rows.append(r);
    }
    return rows;
}

void PrintTable(const QList<Row>& rows) {
    qsizetype symbolWidth = 6, priceWidth = 4, changeWidth = 11;
    for (const Row& r : rows) {
        if (r.category)
            continue;
        symbolWidth = qMax(symbolWidth, r.symbol.size());
        priceWidth = qMax(priceWidth, r.price.size());
        changeWidth = qMax(changeWidth, r.change.size());
    }
    const bool colour = ColourTerminal();
    Print(Padded(QStringLiteral("Symbol"), symbolWidth + 2, false) + QStringLiteral("  ") +
          Padded(QStringLiteral("Kurs"), priceWidth, true) + QStringLiteral("  ") +
          Padded(QStringLiteral("Veränderung"), changeWidth, true) + QStringLiteral("  ") +
          QStringLiteral("Zeit\n"));
    for (const Row& r : rows) {
        if (r.category) {
            const QString heading = OneLine(r.categoryName);
            Print(colour ? QStringLiteral("\x1b[1m") + heading + QStringLiteral("\x1b[0m\n")
                         : heading + QLatin1Char('\n'));
            continue;
        }
        QString change = Padded(r.change, changeWidth, true);
        // As in the window: red when the change begins with "-", green otherwise.
        if (colour && !r.change.isEmpty())
            change = (r.change.startsWith(QLatin1Char('-')) ? QStringLiteral("\x1b[31m")
                                                            : QStringLiteral("\x1b[32m")) +
                     change + QStringLiteral("\x1b[0m");
        Print(QStringLiteral("  ") + Padded(r.symbol, symbolWidth, false) + QStringLiteral("  ") +
              Padded(r.price, priceWidth, true) + QStringLiteral("  ") + change + QStringLiteral("  ") +
              OneLine(r.time) + QLatin1Char('\n'));
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString dir;
    bool news = false;
    bool tsv = false;
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--news"))
            news = true;
        else if (a == QLatin1String("--tsv"))
            tsv = true;
        else if (a == QLatin1String("--dir") && i + 1 < args.size())
            dir = args[++i];
        else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(Usage(), stdout);
            return 0;
        } else {
            std::fprintf(stderr, "tickora-update: unknown argument: %s\n%s", a.toLocal8Bit().constData(),
                         Usage());
            return 2;
        }
    }
    if (dir.isEmpty())
        dir = DirectoryOfProgram(QCoreApplication::applicationFilePath());
    if (!QFileInfo(dir).isDir()) {
        std::fprintf(stderr, "tickora-update: no such directory: %s\n", dir.toLocal8Bit().constData());
        return 2;
    }
    SetProgramDirectory(QDir(dir).absolutePath());

    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        ShowMessage(LoadText(IDS_SOCKETS_FAILED), MessageIcon::Stop);
        return 1;
    }
    int status = 0;
    {
        WatchList watchList;
        FinishReceiver receiver;
        watchList.LoadConfig();
        bool quoteRequests = false;
        QString newsUrl;
        {
            QMutexLocker lock(&watchList.Mutex());
            watchList.notifyWindow = &receiver;
            for (const QuoteEntry* e : watchList.entries)
                quoteRequests = quoteRequests || e->IsGermanExchange() || e->IsUsExchange();
            newsUrl = watchList.newsUrl;
        }
        const QString finished = LoadText(IDS_UPDATE_FINISHED);

        RunAndWait(QuoteUpdateRun, watchList);
        QString statusText;
        {
            QMutexLocker lock(&watchList.Mutex());
            statusText = watchList.statusText;
        }
        // The status shown is that of the first run that failed, else of the last one.
        bool failed = quoteRequests && statusText != finished;
        if (news) {
            RunAndWait(NewsUpdateRun, watchList);
            QMutexLocker lock(&watchList.Mutex());
            const bool newsFailed = !newsUrl.isEmpty() && watchList.statusText != finished;
            if (!failed)
                statusText = watchList.statusText;
            failed = failed || newsFailed;
        }
        status = failed ? 1 : 0;

        const QList<Row> rows = Rows(watchList);
        QList<std::pair<QString, QString>> headlines;
        QString newsName;
        {
            QMutexLocker lock(&watchList.Mutex());
            watchList.notifyWindow = nullptr;
            for (const NewsItem* n : watchList.newsItems)
                headlines.append({n->title, n->link});
            newsName = watchList.newsName;
        }
        if (tsv) {
            for (const Row& r : rows) {
                if (r.category) {
                    Print(QStringLiteral("-CAT-\t") + Escaped(r.categoryName) + QLatin1Char('\n'));
                    continue;
                }
                const QStringList fields{r.symbol, r.name, r.price,     r.change,        r.time,
                                         r.high,   r.low,  r.openPrice, r.previousClose, r.wkn};
                QStringList escaped;
                for (const QString& f : fields)
                    escaped.append(Escaped(f));
                Print(escaped.join(QLatin1Char('\t')) + QLatin1Char('\n'));
            }
            Print(QStringLiteral("status\t") + Escaped(statusText) + QLatin1Char('\n'));
            if (news)
                for (const auto& [title, link] : headlines)
                    Print(QStringLiteral("news\t") + Escaped(title) + QLatin1Char('\t') + Escaped(link) +
                          QLatin1Char('\n'));
        } else {
            PrintTable(rows);
            Print(QLatin1Char('\n') + OneLine(statusText) + QLatin1Char('\n'));
            if (news) {
                Print(QLatin1Char('\n') + (newsName.isEmpty() ? QStringLiteral("News") : OneLine(newsName)) +
                      QLatin1Char('\n'));
                for (const auto& [title, link] : headlines)
                    Print(QStringLiteral("  ") + OneLine(title) + QStringLiteral("\n    ") + OneLine(link) +
                          QLatin1Char('\n'));
            }
        }
        std::fflush(stdout);
    }
    curl_global_cleanup();
    return status;
}
