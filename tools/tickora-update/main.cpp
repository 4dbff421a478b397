// tickora-update: one update of the watch list in the terminal, for scripts
// and for machines without a display. It reads Config.xml, Settings.ini and
// the page scripts from the program directory, runs the quote update (and with
// --news the news update) with the program's own code on a worker thread,
// prints the result and saves nothing. With --watch it repeats the update at
// an interval until SIGINT or SIGTERM ends it.
#include "NewsLines.h"
#include "SourceCheck.h"
#include "history/HistoryRecorder.h"
#include "history/PriceHistory.h"
#include "model/Currency.h"
#include "model/DepotValue.h"
#include "model/Holdings.h"
#include "model/Message.h"
#include "model/PriceAlert.h"
#include "model/ProgramDirectory.h"
#include "model/StringTable.h"
#include "model/WatchList.h"
#include "storage/ConfigFile.h"
#include "storage/ProgramFiles.h"
#include "storage/ProgramLock.h"
#include "storage/RatesFile.h"
#include "storage/Settings.h"
#include "text/HugePageHeap.h"
#include "text/QtTranslation.h"
#include "text/TerminalText.h"
#include "text/TextOps.h"
#include "update/PastCloses.h"
#include "update/RunOutcome.h"
#include "update/UpdateSession.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSocketNotifier>
#include <QStringList>
#include <QTime>
#include <QTimer>
#include <curl/curl.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

const char* Usage() {
    return "Aufruf: tickora-update [--dir VERZ] [--news] [--tsv] [--watch SEKUNDEN]\n"
           "        tickora-update [--dir VERZ] --history SYMBOL\n"
           "        tickora-update [--dir VERZ] --backfill SYMBOL\n"
           "        tickora-update [--dir VERZ] --source NAME --symbol SYMBOL [--trace]\n"
           "        tickora-update [--dir VERZ] --search TEXT\n"
           "        tickora-update [--dir VERZ] --news-for SYMBOL [--tsv]\n"
           "\n"
           "Aktualisiert die Kursliste einmal und gibt sie aus.\n"
           "  --dir VERZ  das Programmverzeichnis, in dem gearbeitet wird: Config.xml,\n"
           "             Settings.ini und die Seitenskripte kommen von dort (ohne die Option:\n"
           "             das Verzeichnis dieses Programms; ist es installiert, das der\n"
           "             Benutzerdaten ~/.local/share/tickora wie beim Desktop-Programm)\n"
           "  --news     auch die Schlagzeilen der gewählten Nachrichtenquelle aktualisieren\n"
           "  --tsv      durch Tabulatoren getrennte Zeilen statt der Tabelle:\n"
           "             symbol name price change time high low openPrice previousClose wkn\n"
           "             (eine Kategorie: -CAT- und ihr Name), danach:\n"
           "             alert <Symbol> <Regel> <Kurs> je ausgelöstem Alarm (Regel: above 120,\n"
           "             below 80, change 5), position <Symbol> <Stück> <Kaufkurs> <Wert>\n"
           "             <Gewinn> je Wertpapier mit Stückzahl (Zahlen mit Dezimalpunkt),\n"
           "             source <Symbol> <Quelle> je Wertpapier, das eine Kursquelle aus\n"
           "             sources/ lieferte (ihr Dateiname),\n"
           "             currency <Symbol> <Währung> je Wertpapier mit bekannter Währung,\n"
           "             value <Symbol> <Stück> <Wert> <Gewinn> <Depotwährung> je umgerechnetem\n"
           "             Bestand, depot <Depotwährung> <Wert> <Gewinn> <Anzahl ohne Wert>,\n"
           "             rates <Quelle> <JJJJ-MM-TT>, wenn Wechselkurse galten,\n"
           "             dann status <Text>, mit --news zuletzt news <Titel> <Link> je\n"
           "             Schlagzeile der Nachrichtenquelle; mit Feeds in Nachrichten.opml\n"
           "             danach headline <Quelle> <Zeit> <Titel> <Link> je Meldung aller\n"
           "             Quellen, die neuesten zuerst (Zeit in UTC, JJJJ-MM-TTTHH:MM:SSZ,\n"
           "             oder leer).\n"
           "  --watch SEKUNDEN  die Aktualisierung alle SEKUNDEN wiederholen, bis sie\n"
           "             unterbrochen wird (Strg+C oder SIGTERM beenden sie mit dem Status 0);\n"
           "             auf einem Terminal wird die Tabelle an derselben Stelle neu\n"
           "             gezeichnet, mit --tsv gibt jede Runde ihre Zeilen und ihren Status aus\n"
           "  --history SYMBOL  nichts aktualisieren; die gespeicherten Kurse des Wertpapiers\n"
           "             ausgeben, die ältesten zuerst, je Zeile ZEIT<Tab>KURS (ISO 8601 in\n"
           "             UTC, ein Punkt als Dezimaltrennzeichen); der Exit-Status ist 1, wenn es\n"
           "             keine gibt.\n"
           "  --backfill SYMBOL  nichts aktualisieren; die Schlusskurse vergangener Tage des\n"
           "             Wertpapiers bei seiner Kursquelle holen (ihr Abschnitt [History]) und\n"
           "             in den Verlauf eintragen, wo er für den Tag noch keinen Kurs hat; gibt\n"
           "             backfill <Symbol> <neue Punkte> aus; der Exit-Status ist 0, wenn die\n"
           "             Quelle Kurse lieferte, sonst 1\n"
           "  --source NAME --symbol SYMBOL  nichts aktualisieren; die Kursquelle\n"
           "             sources/NAME.ini nach dem Wertpapier SYMBOL fragen (so geschrieben wie\n"
           "             in der Liste) und ausgeben: address <Adresse>, status <HTTP-Status>,\n"
           "             error <Grund>, wenn etwas misslang, den Datensatz wie mit --tsv; der\n"
           "             Exit-Status ist 0, wenn ein Kurs kam, sonst 1\n"
           "  --trace    mit --source: dazu trace <Zeile> je versuchtem JSON-Pfad (sein Wert\n"
           "             oder \"fehlt\") oder je Zeile des Seitenskripts\n"
           "  --search TEXT  nichts aktualisieren; Wertpapiere nach Name, Kürzel, ISIN oder\n"
           "             WKN suchen (Settings.ini, [Search] Source=) und je Treffer in der\n"
           "             Reihenfolge des Dienstes ausgeben: match <Symbol> <Name> <Börse> <Art>;\n"
           "             der Exit-Status ist 0 mit einem Treffer, 1 ohne Treffer oder wenn die\n"
           "             Suche misslang, 2 für einen leeren TEXT\n"
           "  --news-for SYMBOL  nichts aktualisieren; die Schlagzeilen des Wertpapiers von\n"
           "             seiner Nachrichtenquelle (Settings.ini, [Services] News=) ausgeben,\n"
           "             mit --tsv als headline <Symbol> <Zeit> <Titel> <Link>; der\n"
           "             Exit-Status ist 0 mit Schlagzeilen, sonst 1\n"
           "Meldungen gehen als \"message: <Text>\" auf die Standardfehlerausgabe. Der\n"
           "Exit-Status ist 1, wenn eine Aktualisierung, die eine Anfrage stellte, mit einem\n"
           "anderen Text als \"Update beendet.\" endete.\n";
}

// The upkeep a run without --watch does before it ends.
constexpr int OneShotUpkeepMs = 1000;

// Set by SIGINT or SIGTERM while watching: the running update is cancelled
// and no further round starts.
std::atomic<bool> stopRequested{false};
int signalPipe[2] = {-1, -1};

void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// The handler only writes a byte; the event loop reads it, so the stop runs
// on the main thread whatever the loop was waiting for (a run, the interval).
void StopOnSignals() {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char byte;
        [[maybe_unused]] const ssize_t read = ::read(signalPipe[0], &byte, 1);
        stopRequested.store(true);
        QCoreApplication::exit(0);
    });
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// Waits for the next round; false when a stop came first. A loop of its own:
// QCoreApplication::exit is kept for the stop, which ends every loop.
bool WaitInterval(int seconds) {
    if (stopRequested.load())
        return false;
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    return !stopRequested.load();
}

using TerminalText::Escaped;

// For the table: line breaks and tabs would break the layout.
QString OneLine(const QString& value) {
    return TerminalText::OneLine(value);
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
    QString currency;
    StockData data;
};

// The rows' holdings valued in the depot's currency at the list's rates.
struct Depot {
    QString base;
    ExchangeRates rates;
    DepotHolding Of(const Row& r) const { return DepotValue::Of(r.data, r.price, r.currency, rates, base); }
};

Depot DepotOf(WatchList& watchList) {
    Depot depot;
    depot.base = RatesFile::BaseCurrency();
    QMutexLocker lock(&watchList.Mutex());
    depot.rates = watchList.rates;
    return depot;
}

// The list's rows; with holdingsOnly only the securities with a quantity
// (all that the --tsv position lines need).
QList<Row> Rows(WatchList& watchList, bool holdingsOnly = false) {
    QList<Row> rows;
    QMutexLocker lock(&watchList.Mutex());
    if (!holdingsOnly)
        rows.reserve(watchList.entries.size());
    for (const QuoteEntry* e : watchList.entries) {
        if (holdingsOnly && (e->IsCategory() || !e->Stock().quantity))
            continue;
        Row r;
        r.category = e->IsCategory();
        r.symbol = e->symbol;
        r.name = e->Quote().name;
        r.price = e->Quote().price;
        r.change = e->Quote().change;
        r.time = e->Quote().time;
        r.high = e->Quote().high;
        r.low = e->Quote().low;
        r.openPrice = e->Quote().openPrice;
        r.previousClose = e->Quote().previousClose;
        r.wkn = e->Quote().wkn;
        r.currency = e->Quote().currency;
        r.categoryName = e->CategoryName();
        r.data = e->GetStockData();
        rows.append(std::move(r));
    }
    return rows;
}

// The --tsv lines of the list's rows, as UTF-8, escaped. Made straight from
// the entries under the lock (no copy of the rows: with a long list that copy
// cost more than the lines) and written after it is released.
QByteArray TsvRowLines(WatchList& watchList) {
    QByteArray out;
    QMutexLocker lock(&watchList.Mutex());
    out.reserve(watchList.entries.size() * 24);
    for (const QuoteEntry* e : watchList.entries) {
        if (e->IsCategory()) {
            const QStringView fields[] = {u"-CAT-", e->CategoryName()};
            TerminalText::AppendEscapedLine(out, fields, std::size(fields));
        } else {
            const QuoteFigures& q = e->Quote();
            const QStringView fields[] = {e->symbol, q.name, q.price,     q.change,        q.time,
                                          q.high,    q.low,  q.openPrice, q.previousClose, q.wkn};
            TerminalText::AppendEscapedLine(out, fields, std::size(fields));
        }
    }
    return out;
}

// The --tsv lines "source <Symbol> <Quelle>" of the securities whose figures
// came from a quote source of a file (none for the built-in services).
QString SourceLines(WatchList& watchList) {
    QString out;
    QMutexLocker lock(&watchList.Mutex());
    for (const QuoteEntry* e : watchList.entries)
        if (!e->IsCategory() && !e->Quote().sourceId.isEmpty())
            out += QStringLiteral("source\t") + Escaped(e->symbol) + QLatin1Char('\t') +
                   Escaped(e->Quote().sourceId) + QLatin1Char('\n');
    return out;
}

HoldingFigures FiguresOf(const Row& r) {
    return Holdings::Of(r.data.quantity, r.data.buyPrice, r.price);
}

// "Wert" and "Gewinn" of a row for the table in the depot's currency, "–"
// for a holding left out of it, "" where there is nothing to show.
QString ValueText(const DepotHolding& h, const QString& base) {
    if (h.leftOut)
        return QStringLiteral("–");
    return h.base.value ? Currency::Amount(*h.base.value, base) : QString();
}
QString GainColumnText(const DepotHolding& h, const QString& base) {
    if (h.leftOut || !h.base.gain)
        return QString();
    QString text = Currency::Signed(*h.base.gain, base);
    if (const std::optional<double> percent = h.base.GainPercent())
        text += QStringLiteral(" (") + Holdings::GermanPercent(*percent) + QLatin1Char(')');
    return text;
}

QString Coloured(const QString& padded, const QString& figure, bool colour) {
    // As in the window: red when the figure begins with "-", green otherwise.
    if (!colour || figure.isEmpty())
        return padded;
    return (figure.startsWith(QLatin1Char('-')) ? QStringLiteral("\x1b[31m") : QStringLiteral("\x1b[32m")) +
           padded + QStringLiteral("\x1b[0m");
}

void PrintTable(const QList<Row>& rows, const Depot& depot) {
    qsizetype symbolWidth = 6, priceWidth = 4, changeWidth = 11, valueWidth = 4, gainWidth = 6;
    bool holdings = false;
    for (const Row& r : rows) {
        if (r.category)
            continue;
        symbolWidth = qMax(symbolWidth, r.symbol.size());
        priceWidth = qMax(priceWidth, r.price.size());
        changeWidth = qMax(changeWidth, r.change.size());
        holdings = holdings || r.data.quantity.has_value();
        const DepotHolding h = depot.Of(r);
        valueWidth = qMax(valueWidth, ValueText(h, depot.base).size());
        gainWidth = qMax(gainWidth, GainColumnText(h, depot.base).size());
    }
    const bool colour = ColourTerminal();
    QString heading = Padded(QStringLiteral("Symbol"), symbolWidth + 2, false) + QStringLiteral("  ") +
                      Padded(QStringLiteral("Kurs"), priceWidth, true) + QStringLiteral("  ") +
                      Padded(QStringLiteral("Veränderung"), changeWidth, true) + QStringLiteral("  ");
    if (holdings)
        heading += Padded(QStringLiteral("Wert"), valueWidth, true) + QStringLiteral("  ") +
                   Padded(QStringLiteral("Gewinn"), gainWidth, true) + QStringLiteral("  ");
    Print(heading + QStringLiteral("Zeit\n"));
    for (const Row& r : rows) {
        if (r.category) {
            const QString heading = OneLine(r.categoryName);
            Print(colour ? QStringLiteral("\x1b[1m") + heading + QStringLiteral("\x1b[0m\n")
                         : heading + QLatin1Char('\n'));
            continue;
        }
        QString line = QStringLiteral("  ") + Padded(r.symbol, symbolWidth, false) + QStringLiteral("  ") +
                       Padded(r.price, priceWidth, true) + QStringLiteral("  ") +
                       Coloured(Padded(r.change, changeWidth, true), r.change, colour) + QStringLiteral("  ");
        if (holdings) {
            const DepotHolding h = depot.Of(r);
            const QString gain = GainColumnText(h, depot.base);
            line += Padded(ValueText(h, depot.base), valueWidth, true) + QStringLiteral("  ") +
                    Coloured(Padded(gain, gainWidth, true), gain, colour) + QStringLiteral("  ");
        }
        Print(line + OneLine(r.time) + QLatin1Char('\n'));
    }
}

// The machine-readable lines of the alerts and the holdings, after the quote rows.
void PrintAlertAndPositionLines(const QList<Row>& rows, const QList<FiredAlert>& alerts) {
    for (const FiredAlert& a : alerts)
        Print(QStringLiteral("alert\t") + Escaped(a.symbol) + QLatin1Char('\t') +
              PriceAlert::RuleText(a.rule, a.mark) + QLatin1Char('\t') + Escaped(a.price) +
              QLatin1Char('\n'));
    const auto number = [](const std::optional<double>& v) {
        return v ? PriceAlert::WriteNumber(*v) : QString();
    };
    const auto cents = [](const std::optional<double>& v) {
        return v ? QString::number(*v, 'f', 2) : QString();
    };
    for (const Row& r : rows) {
        if (r.category || !r.data.quantity)
            continue;
        const HoldingFigures f = FiguresOf(r);
        Print(QStringLiteral("position\t") + Escaped(r.symbol) + QLatin1Char('\t') + number(r.data.quantity) +
              QLatin1Char('\t') + number(r.data.buyPrice) + QLatin1Char('\t') + cents(f.value) +
              QLatin1Char('\t') + cents(f.gain) + QLatin1Char('\n'));
    }
}

// The --tsv lines of the currencies and of the depot in its currency, after
// the position lines: currency per security whose currency is known, value
// per holding that could be converted, depot once, rates once when rates were used.
void PrintCurrencyLines(WatchList& watchList, const QList<Row>& holdings, const Depot& depot) {
    QString out;
    {
        QMutexLocker lock(&watchList.Mutex());
        for (const QuoteEntry* e : watchList.entries)
            if (!e->IsCategory() && !e->Quote().currency.isEmpty())
                out += QStringLiteral("currency\t") + Escaped(e->symbol) + QLatin1Char('\t') +
                       Escaped(e->Quote().currency) + QLatin1Char('\n');
    }
    const auto cents = [](const std::optional<double>& v) {
        return v ? QString::number(*v, 'f', 2) : QString();
    };
    DepotValue::Totals totals;
    bool converted = false;
    for (const Row& r : holdings) {
        if (r.category || !r.data.quantity || *r.data.quantity <= 0)
            continue;
        const DepotHolding h = depot.Of(r);
        totals.Add(r.symbol, h);
        if (!h.base.value)
            continue;
        converted = converted || Currency::MajorOf(r.currency) != depot.base;
        out += QStringLiteral("value\t") + Escaped(r.symbol) + QLatin1Char('\t') +
               PriceAlert::WriteNumber(*r.data.quantity) + QLatin1Char('\t') + cents(h.base.value) +
               QLatin1Char('\t') + cents(h.base.gain) + QLatin1Char('\t') + depot.base + QLatin1Char('\n');
    }
    if (totals.sums.valued > 0 || totals.leftOut > 0)
        out += QStringLiteral("depot\t") + depot.base + QLatin1Char('\t') + cents(totals.sums.value) +
               QLatin1Char('\t') +
               cents(totals.sums.gained ? std::optional<double>(totals.sums.gain) : std::nullopt) +
               QLatin1Char('\t') + QString::number(totals.leftOut) + QLatin1Char('\n');
    if (converted && depot.rates.day.isValid())
        out += QStringLiteral("rates\t") + Escaped(depot.rates.source) + QLatin1Char('\t') +
               depot.rates.day.toString(Qt::ISODate) + QLatin1Char('\n');
    Print(out);
}

// The alerts and the depot's sum below the table.
// The alerts below the table: those of this round; while watching, the last
// ones of earlier rounds stay too, with the time they fired, so that a redraw
// does not wipe them away.
void PrintAlertsAndDepot(const QList<Row>& rows, const QList<FiredAlert>& alerts, QStringList* alertLog,
                         const Depot& depot, const QStringList& runNotes) {
    QStringList lines;
    for (const FiredAlert& a : alerts)
        lines << QStringLiteral("Alarm: ") + OneLine(a.symbol) +
                     (a.name.isEmpty() ? QString()
                                       : QStringLiteral(" (") + OneLine(a.name) + QLatin1Char(')')) +
                     QStringLiteral(" Kurs ") + OneLine(a.price) + QStringLiteral(" – ") +
                     PriceAlert::RuleLabel(a.rule, a.mark);
    if (alertLog) {
        const QString now = QTime::currentTime().toString(QStringLiteral("HH:mm:ss "));
        for (const QString& line : std::as_const(lines))
            alertLog->append(now + line);
        constexpr qsizetype Kept = 10;
        if (alertLog->size() > Kept)
            alertLog->remove(0, alertLog->size() - Kept);
        lines = *alertLog;
    }
    for (const QString& line : std::as_const(lines))
        Print(line + QLatin1Char('\n'));
    DepotValue::Totals totals;
    for (const Row& r : rows)
        if (!r.category && r.data.quantity)
            totals.Add(r.symbol, depot.Of(r));
    const QString line = DepotValue::DepotLine(totals, depot.base);
    if (!line.isEmpty())
        Print(line + QLatin1Char('\n'));
    // What the conversion rests on, and what it left out.
    if (totals.sums.valued > 0 && depot.rates.day.isValid() && !depot.rates.IsEmpty())
        Print(QStringLiteral("Wechselkurse: %1 vom %2\n")
                  .arg(depot.rates.sourceName.isEmpty() ? depot.rates.source : depot.rates.sourceName,
                       depot.rates.day.toString(QStringLiteral("dd.MM.yyyy"))));
    const QStringList missing = DepotValue::MissingRateNotes(totals);
    for (const QString& note : runNotes)
        if (!missing.contains(note))
            Print(note + QLatin1Char('\n'));
    for (const QString& note : missing)
        Print(note + QLatin1Char('\n'));
}

struct Options {
    bool news = false;
    bool tsv = false;
    int watchSeconds = 0; // 0: one update
};

// The round's runs, one after the other: the quotes, then (with --news) the
// headlines. The status shown is that of the first run that failed, else of
// the last one; the round failed when any run that asked failed.
struct Round {
    RunOutcome quotes;
    QString statusText;
    bool failed = false;
    bool stopped = false;
};

Round RunRound(UpdateSession& session, const Options& options) {
    Round round;
    if (stopRequested.load())
        return {{}, {}, false, true};
    round.quotes = session.RunOnce(UpdateSession::Quotes);
    // The price history never fails an update: what went wrong with it is told beside.
    if (!round.quotes.historyNote.isEmpty())
        std::fprintf(stderr, "tickora-update: %s\n", round.quotes.historyNote.toUtf8().constData());
    // The table shows what the rates and the depot's value left out below the sum.
    if (options.tsv)
        for (const QString& note : round.quotes.currencyNotes)
            std::fprintf(stderr, "tickora-update: %s\n", note.toUtf8().constData());
    round.statusText = round.quotes.statusText;
    round.failed = round.quotes.Failed();
    if (options.news && !stopRequested.load()) {
        const RunOutcome news = session.RunOnce(UpdateSession::News);
        if (!round.failed)
            round.statusText = news.statusText;
        round.failed = round.failed || news.Failed();
    }
    round.stopped = stopRequested.load();
    return round;
}

// The output of one round; returns its exit status.
int PrintRound(const Round& round, WatchList& watchList, const Options& options, bool redraw,
               QStringList& alertLog) {
    if (round.stopped)
        return 0; // a round cut short prints nothing
    const QString& statusText = round.statusText;
    const QList<FiredAlert>& alerts = round.quotes.alerts;

    const QByteArray tsvRowLines = options.tsv ? TsvRowLines(watchList) : QByteArray();
    const QList<Row> rows = Rows(watchList, options.tsv);
    const Depot depot = DepotOf(watchList);
    QList<std::pair<QString, QString>> headlines;
    QString newsName;
    {
        QMutexLocker lock(&watchList.Mutex());
        for (const NewsItem* n : watchList.newsItems)
            headlines.append({NewsTableTitle(*n), n->link});
        newsName = watchList.newsName;
    }
    if (options.tsv) {
        std::fwrite(tsvRowLines.constData(), 1, size_t(tsvRowLines.size()), stdout);
        PrintAlertAndPositionLines(rows, alerts);
        Print(SourceLines(watchList));
        PrintCurrencyLines(watchList, rows, depot);
        Print(QStringLiteral("status\t") + Escaped(statusText) + QLatin1Char('\n'));
        if (options.news) {
            const QByteArray newsLines = NewsTsvLines(watchList);
            std::fwrite(newsLines.constData(), 1, size_t(newsLines.size()), stdout);
        }
    } else {
        if (redraw)
            Print(QStringLiteral("\x1b[H\x1b[2J")); // the next round's table in the same place
        PrintTable(rows, depot);
        Print(QLatin1Char('\n') + OneLine(statusText) + QLatin1Char('\n'));
        PrintAlertsAndDepot(rows, alerts, options.watchSeconds > 0 ? &alertLog : nullptr, depot,
                            round.quotes.currencyNotes);
        if (options.news) {
            Print(QLatin1Char('\n') + (newsName.isEmpty() ? QStringLiteral("News") : OneLine(newsName)) +
                  QLatin1Char('\n'));
            for (const auto& [title, link] : headlines)
                Print(QStringLiteral("  ") + OneLine(title) + QStringLiteral("\n    ") + OneLine(link) +
                      QLatin1Char('\n'));
        }
        if (options.watchSeconds > 0)
            Print(QStringLiteral("\nNächste Aktualisierung in %1 s, Strg+C beendet.\n")
                      .arg(options.watchSeconds));
    }
    std::fflush(stdout);
    return round.failed ? 1 : 0;
}

// --history: the points of Verlauf.sqlite, oldest first.
int PrintHistory(const QString& symbol) {
    PriceHistory history(ProgramDirectory() + PriceHistory::FileName());
    QList<HistoryPoint> points;
    if (!history.Read(symbol, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(),
                      points)) {
        std::fprintf(stderr, "tickora-update: Der Verlauf kann nicht gelesen werden: %s.\n",
                     history.ErrorText().toUtf8().constData());
        return 1;
    }
    QString out;
    for (const HistoryPoint& p : std::as_const(points))
        out += QDateTime::fromSecsSinceEpoch(p.time, Qt::UTC).toString(Qt::ISODate) + QLatin1Char('\t') +
               QString::number(p.price, 'f', QLocale::FloatingPointShortest) + QLatin1Char('\n');
    Print(out);
    std::fflush(stdout);
    if (points.isEmpty()) {
        std::fprintf(stderr, "tickora-update: Für %s sind keine Kurse gespeichert.\n",
                     symbol.toUtf8().constData());
        return 1;
    }
    return 0;
}

// --backfill: the closes of past days from the security's source into Verlauf.sqlite.
int Backfill(const QString& symbol) {
    const PastCloses past = FetchPastCloses(symbol);
    if (!past.answered) {
        ShowMessage(QStringLiteral("Für %1 kamen keine früheren Kurse: %2").arg(symbol, past.error),
                    MessageIcon::Stop);
        return 1;
    }
    PriceHistory history(ProgramDirectory() + PriceHistory::FileName());
    const PriceHistory::Result result =
        history.Fill(TextOps::ToUpper(symbol), past.closes, QDateTime::currentSecsSinceEpoch());
    if (const QString note = HistoryRecorder::NoteFor(result, history); !note.isEmpty())
        std::fprintf(stderr, "tickora-update: %s\n", note.toUtf8().constData());
    if (result != PriceHistory::Result::Written && result != PriceHistory::Result::Damaged)
        return 1;
    Print(QStringLiteral("backfill\t%1\t%2\n").arg(TextOps::ToUpper(symbol)).arg(history.FillAdded()));
    std::fflush(stdout);
    return 0;
}

// What the command line asks for.
struct Arguments {
    QString dir;
    Options options;
    QString historySymbol;
    QString backfillSymbol;
    QString sourceName, sourceSymbol;
    bool trace = false;
    bool search = false;
    QString searchText;
    QString newsForSymbol;
};

// Fills arguments from the command line. Returns -1 when the program goes on,
// else the exit status it ends with (after --help, or a wrong command line).
int ParseArguments(const QStringList& commandLine, Arguments& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption dir(QStringLiteral("dir"), {}, QStringLiteral("DIR"));
    const QCommandLineOption news(QStringLiteral("news"));
    const QCommandLineOption tsv(QStringLiteral("tsv"));
    const QCommandLineOption watch(QStringLiteral("watch"), {}, QStringLiteral("SECONDS"));
    const QCommandLineOption history(QStringLiteral("history"), {}, QStringLiteral("SYMBOL"));
    const QCommandLineOption backfill(QStringLiteral("backfill"), {}, QStringLiteral("SYMBOL"));
    const QCommandLineOption source(QStringLiteral("source"), {}, QStringLiteral("NAME"));
    const QCommandLineOption symbol(QStringLiteral("symbol"), {}, QStringLiteral("SYMBOL"));
    const QCommandLineOption trace(QStringLiteral("trace"));
    const QCommandLineOption search(QStringLiteral("search"), {}, QStringLiteral("TEXT"));
    const QCommandLineOption newsFor(QStringLiteral("news-for"), {}, QStringLiteral("SYMBOL"));
    parser.addOptions(
        {help, dir, news, tsv, watch, history, backfill, source, symbol, trace, search, newsFor});
    const auto wrong = [](const QString& problem) {
        std::fprintf(stderr, "tickora-update: %s\n%s", problem.toLocal8Bit().constData(), Usage());
        return 2;
    };
    if (!parser.parse(commandLine))
        return wrong(parser.errorText());
    if (parser.isSet(help)) {
        std::fputs(Usage(), stdout);
        std::fputs(TerminalText::HelpText(), stdout);
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return wrong(
            QStringLiteral("Unbekanntes Argument '%1'.").arg(parser.positionalArguments().constFirst()));
    arguments.dir = parser.value(dir);
    arguments.options.news = parser.isSet(news);
    arguments.options.tsv = parser.isSet(tsv);
    arguments.historySymbol = parser.value(history);
    arguments.backfillSymbol = parser.value(backfill);
    arguments.sourceName = parser.value(source);
    arguments.sourceSymbol = parser.value(symbol);
    arguments.trace = parser.isSet(trace);
    arguments.search = parser.isSet(search);
    arguments.searchText = parser.value(search);
    arguments.newsForSymbol = parser.value(newsFor).trimmed();
    if (parser.isSet(newsFor) && arguments.newsForSymbol.isEmpty())
        return wrong(QStringLiteral("--news-for braucht ein Symbol."));
    if (parser.isSet(watch)) {
        bool ok = false;
        arguments.options.watchSeconds = parser.value(watch).toInt(&ok);
        if (!ok || arguments.options.watchSeconds < 1 || arguments.options.watchSeconds > 86400) {
            std::fprintf(
                stderr,
                "tickora-update: --watch erwartet eine Anzahl Sekunden von 1 bis 86400, nicht „%s“.\n",
                parser.value(watch).toLocal8Bit().constData());
            return 2;
        }
    }
    if (arguments.sourceName.isEmpty() != arguments.sourceSymbol.isEmpty())
        return wrong(QStringLiteral("--source und --symbol gehören zusammen."));
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    HugePageHeap::Reserve();
    QCoreApplication app(argc, argv);
    QtTranslation::InstallGerman(); // Qt's parser errors in German too
    Arguments arguments;
    if (const int status = ParseArguments(QCoreApplication::arguments(), arguments); status >= 0)
        return status;
    QString dir = arguments.dir;
    const Options& options = arguments.options;
    if (dir.isEmpty()) // an installed ticker shares the desktop program's files
        dir = ProgramFiles::ResolveDirectory(DirectoryOfProgram(QCoreApplication::applicationFilePath()),
                                             ProgramFiles::UserDataDirectory());
    if (!QFileInfo(dir).isDir()) {
        std::fprintf(stderr, "tickora-update: Das Verzeichnis %s gibt es nicht.\n",
                     dir.toLocal8Bit().constData());
        return 2;
    }
    SetProgramDirectory(QDir(dir).absolutePath());
    if (!arguments.historySymbol.isEmpty())
        return PrintHistory(arguments.historySymbol);

    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        ShowMessage(LoadText(IDS_SOCKETS_FAILED), MessageIcon::Stop);
        return 1;
    }
    if (!arguments.sourceName.isEmpty()) {
        const int result = CheckSource(arguments.sourceName, arguments.sourceSymbol, arguments.trace);
        curl_global_cleanup();
        return result;
    }
    if (arguments.search) {
        const int result = PrintSearch(arguments.searchText);
        curl_global_cleanup();
        return result;
    }
    if (!arguments.newsForSymbol.isEmpty()) {
        const int result = PrintSecurityNews(arguments.newsForSymbol, options.tsv);
        curl_global_cleanup();
        return result;
    }
    if (!arguments.backfillSymbol.isEmpty()) {
        const int result = Backfill(arguments.backfillSymbol);
        curl_global_cleanup();
        return result;
    }
    if (options.watchSeconds > 0)
        StopOnSignals();
    int status = 0;
    {
        // The list is left to the end of the process: freeing a long list entry
        // by entry at exit only costs time, the system takes the memory back at
        // once. (Held by a static pointer, so leak checkers see it as reachable.)
        // One program per list: a window or a second ticker on the same
        // directory is waited for up to the request time-out.
        ProgramLock lock;
        const int waitSeconds = Settings::Net().requestTimeoutSeconds;
        if (!lock.TryLock(waitSeconds * 1000)) {
            std::fprintf(stderr, "tickora-update: %s Nach %d Sekunden aufgegeben.\n",
                         lock.HeldText().toUtf8().constData(), waitSeconds);
            curl_global_cleanup();
            return 1;
        }
        static WatchList* const keptUntilExit = new WatchList;
        WatchList& watchList = *keptUntilExit;
        ConfigFile(watchList).LoadConfig();
        UpdateSession session(&watchList);
        // The table is drawn again in place only where there is a screen to draw on.
        const bool redraw = options.watchSeconds > 0 && !options.tsv && isatty(fileno(stdout));
        QStringList alertLog;
        status = PrintRound(RunRound(session, options), watchList, options, redraw, alertLog);
        while (options.watchSeconds > 0 && WaitInterval(options.watchSeconds))
            status = PrintRound(RunRound(session, options), watchList, options, redraw, alertLog);
        if (stopRequested.load())
            status = 0; // interrupted on purpose
        session.Stop();
    }
    // A run from cron never sees the pauses between the runs of a window or
    // of --watch: it does the upkeep that is due before it ends, within about
    // a second; the rest waits for the next run.
    if (options.watchSeconds == 0) {
        HistoryRecorder::Instance().FinishUpkeep(OneShotUpkeepMs);
        if (const QString note = HistoryRecorder::Instance().TakeNote(); !note.isEmpty())
            std::fprintf(stderr, "tickora-update: %s\n", note.toUtf8().constData());
    }
    // The last round's figures are in the file before the process ends.
    HistoryRecorder::Instance().Shutdown();
    curl_global_cleanup();
    return status;
}
