// Every fault the market simulator can stage, on each of the three quote
// services and on the news source (a page script and a feed), through the
// real update runs: the run ends, it shows the fetcher's message for each
// failed request (104 for a status, 105 with the error's text and the hint
// for an internet error), its status line follows the status of the last
// request made, the entries whose request failed keep their old figures to the
// letter while every other request fills its entries with what the simulator
// served, and no entry or headline is lost.
//
// The list has two batches of 30 positions, so that a fault can hit a
// service's first request (its second then decides) or its last one:
//   batch 0: heading, G1 (WKN page), D1 (detail page), U1 (US file), N (no service), [X], headings...
//   batch 1: heading, G2, D2, U2, [X]
// X is the security whose symbol makes the simulator stage the fault.
#include "MarketSimulator.h"
#include "MessageRecorder.h"
#include "TestDirs.h"

#include "model/StringTable.h"
#include "model/WatchList.h"
#include "update/RunProgress.h"
#include "update/UpdateRuns.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <ostream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

enum class Fault { S302, S404, S500, Drop, Stall, Huge, Refused };
enum class Kind { Status, Internet, Refused }; // the classes of outcome

struct FaultInfo {
    Fault fault;
    const char* name;      // fault=NAME on a news page
    const char* symbolKey; // symbol base that stages it on a quote page ("" for the refused port)
    const char* wknKey;    // WKN that stages it on the WKN page
    Kind kind;
    int status;         // 104's code
    const char* marker; // a piece of 105's error text
};
const FaultInfo Faults[] = {
    {Fault::S302, "302", "FAULT302", "990302", Kind::Status, 302, ""},
    {Fault::S404, "404", "FAULT404", "990404", Kind::Status, 404, ""},
    {Fault::S500, "500", "FAULT500", "990500", Kind::Status, 500, ""},
    {Fault::Drop, "drop", "FAULTDROP", "990001", Kind::Internet, 0, "kam unvollständig an"},
    {Fault::Stall, "stall", "FAULTSTALL", "990002", Kind::Internet, 0, "0,25 Sekunden lang keine Daten"},
    {Fault::Huge, "huge", "FAULTHUGE", "990003", Kind::Internet, 0, "MaxPageBytes"},
    {Fault::Refused, "refused", "", "", Kind::Refused, 0, "Keine Verbindung zu 127.0.0.1"},
};

const char* const ServiceNames[] = {"wkn", "detail", "us"};

// Where a quote fault happens, and what the run then leaves: the groups that
// get the served figures, the final status line, the requests the simulator
// sees and the messages shown. batch -1: every request of the service (its
// port refuses).
struct Outcome {
    Kind kind;
    int service; // 0 WKN page, 1 detail page, 2 US file
    int batch;
    QStringList updated;
    bool finished; // "Update beendet."
    int requests;
    int messages;
};
const Outcome Outcomes[] = {
    // A status (5) lets every later request go on. The batch that got it is
    // asked again one by one (its good security and the fault: two requests
    // more), so only the fault's symbol misses its figures; one that came
    // that way counts as a page read.
    {Kind::Status, 0, 0, {"G1", "G2", "D1", "D2", "U1", "U2"}, true, 8, 1},
    {Kind::Status, 0, 1, {"G1", "G2", "D1", "D2", "U1", "U2"}, true, 8, 1},
    {Kind::Status, 1, 0, {"G1", "G2", "D1", "D2", "U1", "U2"}, true, 8, 1},
    {Kind::Status, 1, 1, {"G1", "G2", "D1", "D2", "U1", "U2"}, true, 8, 1},
    {Kind::Status, 2, 0, {"G1", "G2", "D1", "D2", "U1", "U2"}, true, 8, 1},
    {Kind::Status, 2, 1, {"G1", "G2", "D1", "D2", "U1", "U2"}, true, 8, 1},
    // An internet error (1) in a service's last request skips the later services;
    // in its first request the service's next request decides.
    {Kind::Internet, 0, 0, {"G2", "D1", "D2", "U1", "U2"}, true, 6, 1},
    {Kind::Internet, 0, 1, {"G1"}, false, 2, 1},
    {Kind::Internet, 1, 0, {"G1", "G2", "D2", "U1", "U2"}, true, 6, 1},
    {Kind::Internet, 1, 1, {"G1", "G2", "D1"}, false, 4, 1},
    {Kind::Internet, 2, 0, {"G1", "G2", "D1", "D2", "U2"}, true, 6, 1},
    {Kind::Internet, 2, 1, {"G1", "G2", "D1", "D2", "U1"}, false, 6, 1},
    // A refused port fails both requests of its service; nothing reaches the simulator from it.
    {Kind::Refused, 0, -1, {}, false, 0, 2},
    {Kind::Refused, 1, -1, {"G1", "G2"}, false, 2, 2},
    {Kind::Refused, 2, -1, {"G1", "G2", "D1", "D2"}, false, 4, 2},
};

struct QuoteCase {
    const FaultInfo* fault;
    const Outcome* outcome;
};

std::vector<QuoteCase> QuoteCases() {
    std::vector<QuoteCase> cases;
    for (const FaultInfo& f : Faults)
        for (const Outcome& o : Outcomes)
            if (o.kind == f.kind)
                cases.push_back({&f, &o});
    return cases;
}

struct NewsCase {
    const FaultInfo* fault;
    bool feed; // the RSS feed with no script, else the Heise page with its script
};

std::vector<NewsCase> NewsCases() {
    std::vector<NewsCase> cases;
    for (const FaultInfo& f : Faults)
        for (bool feed : {false, true})
            cases.push_back({&f, feed});
    return cases;
}

void PrintTo(const QuoteCase& c, std::ostream* os) {
    *os << c.fault->name << " on service " << c.outcome->service + 1 << ", batch " << c.outcome->batch;
}
void PrintTo(const NewsCase& c, std::ostream* os) {
    *os << c.fault->name << (c.feed ? " on the feed" : " on the page script");
}

const char* const HostKeys[] = {"YahooGerman", "Teledata", "YahooUs"};

// A port of 127.0.0.1 that nobody listens on (it was free a moment ago).
int RefusingPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(a);
    int port = 1;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0)
        close(fd);
    return port;
}

// The figures of an entry, in a fixed order.
QStringList Figures(const QuoteEntry& e) {
    return {e.Quote().name,          e.Quote().time,         e.Quote().price,        e.Quote().change,
            e.Quote().previousClose, e.Quote().low,          e.Quote().high,         e.Quote().openPrice,
            e.Quote().wkn,           e.Quote().extraFigure1, e.Quote().extraFigure2, e.Quote().extraFigure3};
}

// Old figures that no page carries.
void GiveOldFigures(QuoteEntry& e) {
    QString* fields[] = {
        &e.EditQuote().name,         &e.EditQuote().time,          &e.EditQuote().price,
        &e.EditQuote().change,       &e.EditQuote().previousClose, &e.EditQuote().low,
        &e.EditQuote().high,         &e.EditQuote().openPrice,     &e.EditQuote().wkn,
        &e.EditQuote().extraFigure1, &e.EditQuote().extraFigure2,  &e.EditQuote().extraFigure3};
    int i = 0;
    for (QString* f : fields)
        *f = QStringLiteral("alt %1 %2").arg(e.symbol).arg(++i);
}

QString German(QString figure) { // 1.234,56 -> 1234.56
    figure.remove(QLatin1Char('.'));
    return figure.replace(QLatin1Char(','), QLatin1Char('.'));
}

// What the simulator served for the entry (its clock is frozen), in the order of Figures().
QStringList Served(const MarketSimulator& market, const QuoteEntry& e) {
    QStringList x(12);
    if (e.IsGermanExchange()) {
        const QString asked = e.HasWknSymbol() ? e.GetServiceSymbol() : e.symbol;
        const QList<QStringList> rows = market.Inspect(QStringLiteral("/sim/quotes?service=de&s=") + asked);
        if (rows.size() != 1 || rows[0].size() != 13)
            return {QStringLiteral("no inspection row")};
        // symbol name wkn time price change previous-close volume low high bid ask open
        const QStringList& r = rows[0];
        QString volume = r[7];
        x = {r[1],          r[3],         German(r[4]),  German(r[5]), German(r[6]),
             German(r[8]),  German(r[9]), German(r[12]), r[2],         volume.remove(QLatin1Char('.')),
             German(r[10]), German(r[11])};
    } else {
        const QList<QStringList> rows = market.Inspect(
            QStringLiteral("/sim/quotes?service=us&f=sl1d1t1c1ohgv&s=") + e.GetServiceSymbol());
        if (rows.size() != 1 || rows[0].size() != 9)
            return {QStringLiteral("no inspection row")};
        // symbol last date time change open high low volume: the symbol stands
        // in for the name; the file has no previous close, WKN or further figures.
        const QStringList& r = rows[0];
        x[0] = r[0];
        x[1] = r[3];
        x[2] = r[1];
        x[3] = r[4];
        x[5] = r[7];
        x[6] = r[6];
        x[7] = r[5];
        x[9] = r[8];
    }
    return x;
}

bool IsInternetError(const QString& text, const char* marker) {
    return text.startsWith(LoadText(IDS_INTERNET_ERROR)) && text.endsWith(Literals::InternetErrorHint) &&
           text.size() > LoadText(IDS_INTERNET_ERROR).size() + Literals::InternetErrorHint.size() &&
           text.contains(QString::fromUtf8(marker));
}

QString ServerError(int status) {
    return QStringLiteral("Der Server 127.0.0.1 lieferte folgenden Error Code : %1").arg(status);
}

// Runs an update on its own thread; a run that does not end within the limit
// is cancelled (and the test fails), so a hang cannot stop the suite.
bool RunsToItsEnd(int (*run)(WatchList*, const std::atomic<bool>*, RunProgress*), WatchList& w,
                  RunProgress* progress = nullptr) {
    std::atomic<bool> cancel{false};
    auto done = std::async(std::launch::async, [&] { return run(&w, &cancel, progress); });
    if (done.wait_for(30s) == std::future_status::ready)
        return true;
    cancel = true;
    done.wait();
    return false;
}

class FaultsEndToEnd {
protected:
    void Start(const QStringList& more = {}) {
        market = std::make_unique<MarketSimulator>(
            QStringList{QStringLiteral("--time"), QString::number(MarketSimulator::FrozenTime),
                        QStringLiteral("--stall-seconds"), QStringLiteral("30"),
                        QStringLiteral("--huge-bytes"), QStringLiteral("200000"), QStringLiteral("--log"),
                        logPath} +
            more);
        ASSERT_TRUE(market->IsRunning()) << market->StartError().toStdString();
        // Short time-outs (2 s to connect, a quarter of a second of stall) and a
        // small page cap, so that the stall and the oversized body end quickly.
        market->WriteSettings(dir.Path(), {{QStringLiteral("MaxPageBytes"), QStringLiteral("50000")},
                                           {QStringLiteral("StallTimeoutSeconds"), QStringLiteral("0.25")}});
    }
    // Points one [Hosts] key at a port that refuses.
    void RefuseHost(const char* key) {
        QFile f(dir.File(QStringLiteral("Settings.ini")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(f.readAll());
        f.close();
        const QString from = QString::fromLatin1(key) + QStringLiteral("=") + market->Authority();
        ASSERT_TRUE(text.contains(from + QStringLiteral("\r\n")));
        text.replace(from + QStringLiteral("\r\n"), QString::fromLatin1(key) + QStringLiteral("=127.0.0.1:") +
                                                        QString::number(RefusingPort()) +
                                                        QStringLiteral("\r\n"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }
    QStringList Requests() const { return MarketSimulator::LoggedRequests(logPath); }
    void ExpectMessages(const FaultInfo& f, int count) {
        const QStringList texts = messages.Texts();
        ASSERT_EQ(texts.size(), count) << texts.join(QLatin1Char('|')).toStdString();
        for (const QString& text : texts) {
            if (f.kind == Kind::Status)
                EXPECT_EQ(text, ServerError(f.status));
            else
                EXPECT_TRUE(IsInternetError(text, f.marker)) << text.toStdString();
        }
        for (const MessageRecorder::Shown& s : messages.All())
            EXPECT_EQ(s.buttons, MessageButtons::Ok);
        // Redirections are not followed.
        EXPECT_FALSE(Requests().contains(QStringLiteral("/umgeleitet.html")));
    }

    QTemporaryDir logDir;
    const QString logPath = logDir.filePath(QStringLiteral("market.log"));
    TempProgramDir dir{true};
    std::unique_ptr<MarketSimulator> market;
    MessageRecorder messages;
};

class QuoteFaults : public FaultsEndToEnd, public ::testing::TestWithParam<QuoteCase> {};
class NewsFaults : public FaultsEndToEnd, public ::testing::TestWithParam<NewsCase> {};

// The fault's security on the given service.
QString FaultSymbol(const FaultInfo& f, int service) {
    switch (service) {
    case 0:
        return QString::fromLatin1(f.wknKey) + QStringLiteral(".FSE");
    case 1:
        return QString::fromLatin1(f.symbolKey) + QStringLiteral(".ETR");
    default:
        return QString::fromLatin1(f.symbolKey) + QStringLiteral(".NAS");
    }
}

} // namespace

TEST_P(QuoteFaults, RunEndsAndKeepsTheFiguresOfFailedRequests) {
    const FaultInfo& f = *GetParam().fault;
    const Outcome& o = *GetParam().outcome;
    Start();
    if (f.kind == Kind::Refused)
        RefuseHost(HostKeys[o.service]);

    // The list; group name -> symbol.
    const QMap<QString, QString> groups{
        {"G1", "714300.FSE"}, {"D1", "RTFB.ETR"}, {"U1", "PCSW.NAS"}, {"N", "ABCD.PSE"},
        {"G2", "803200.FSE"}, {"D2", "MUBK.ETR"}, {"U2", "GLRR.NYS"},
    };
    WatchList w;
    w.statusText = QStringLiteral("vorher");
    w.InsertCategory(QStringLiteral("Erste"), -1);
    for (const char* g : {"G1", "D1", "U1", "N"})
        w.FindOrAddStock(groups[QString::fromLatin1(g)]);
    QString faultSymbol;
    if (o.batch >= 0)
        faultSymbol = FaultSymbol(f, o.service);
    if (o.batch == 0)
        w.FindOrAddStock(faultSymbol);
    while (w.entries.size() < QuoteBatchPositions)
        w.InsertCategory(QStringLiteral("Leer %1").arg(w.entries.size()), -1);
    w.InsertCategory(QStringLiteral("Zweite"), -1);
    for (const char* g : {"G2", "D2", "U2"})
        w.FindOrAddStock(groups[QString::fromLatin1(g)]);
    if (o.batch == 1)
        w.FindOrAddStock(faultSymbol);
    for (QuoteEntry* e : w.entries)
        if (!e->IsCategory())
            GiveOldFigures(*e);
    QStringList before;
    for (const QuoteEntry* e : w.entries)
        before.append(e->IsCategory() ? QStringLiteral("-CAT- ") + e->CategoryName() : e->symbol);

    RunProgress progress;
    ASSERT_TRUE(RunsToItsEnd(&QuoteUpdateRun, w, &progress)) << "the run did not end within 30 s";

    ExpectMessages(f, o.messages);
    EXPECT_GT(progress.Planned(), 0);
    EXPECT_EQ(progress.Done(), progress.Planned());
    EXPECT_TRUE(progress.Finished());
    EXPECT_EQ(w.statusText, LoadText(o.finished ? IDS_UPDATE_FINISHED : IDS_NO_CONNECTION));
    EXPECT_EQ(Requests().size(), o.requests) << Requests().join(QLatin1Char('\n')).toStdString();

    // No entry is lost, added or moved; headings keep their texts.
    QStringList after;
    for (const QuoteEntry* e : w.entries)
        after.append(e->IsCategory() ? QStringLiteral("-CAT- ") + e->CategoryName() : e->symbol);
    EXPECT_EQ(after, before);

    for (const QuoteEntry* e : w.entries) {
        if (e->IsCategory())
            continue;
        SCOPED_TRACE(e->symbol.toStdString());
        QuoteEntry old;
        old.symbol = e->symbol;
        GiveOldFigures(old);
        const bool updated = o.updated.contains(groups.key(e->symbol));
        EXPECT_EQ(Figures(*e), updated ? Served(*market, *e) : Figures(old))
            << (updated ? "updated" : "kept");
        // What did not come is known with its reason (ABCD.PSE is asked of no service).
        const QString reason = progress.Missing().value(e->symbol);
        EXPECT_EQ(reason.isEmpty(), updated || e->symbol == QLatin1String("ABCD.PSE"))
            << reason.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryServiceAndFault, QuoteFaults, ::testing::ValuesIn(QuoteCases()),
                         [](const ::testing::TestParamInfo<QuoteCase>& info) {
                             const Outcome& o = *info.param.outcome;
                             return std::string(ServiceNames[o.service]) + "_" + info.param.fault->name +
                                    (o.batch < 0 ? std::string() : "_batch" + std::to_string(o.batch));
                         });

TEST_P(NewsFaults, RunEndsAndKeepsTheHeadlines) {
    const FaultInfo& f = *GetParam().fault;
    Start();
    WatchList w;
    w.newsName = QStringLiteral("Quelle");
    w.newsTsd = GetParam().feed ? QString() : QStringLiteral("heise_pda.tsd");
    const QString path =
        GetParam().feed ? QStringLiteral("/rss/news.xml") : QStringLiteral("/pda/newsticker/");
    if (f.kind == Kind::Refused)
        w.newsUrl = QStringLiteral("http://127.0.0.1:%1%2").arg(RefusingPort()).arg(path);
    else
        w.newsUrl = market->Url(path + QStringLiteral("?fault=") + QString::fromLatin1(f.name));
    w.statusText = QStringLiteral("vorher");
    const QList<std::pair<QString, QString>> old{
        {QStringLiteral("Alte Meldung eins"), QStringLiteral("http://127.0.0.1/alt/1.html")},
        {QStringLiteral("Alte Meldung zwei"), QStringLiteral("http://127.0.0.1/alt/2.html")},
        {QStringLiteral("Alte Meldung drei"), QStringLiteral("http://127.0.0.1/alt/3.html")},
    };
    for (const auto& [title, link] : old)
        w.AddNewsItem(title, link);

    ASSERT_TRUE(RunsToItsEnd(&NewsUpdateRun, w)) << "the run did not end within 30 s";

    ExpectMessages(f, 1);
    EXPECT_EQ(w.statusText, LoadText(IDS_NO_CONNECTION));
    EXPECT_EQ(Requests().size(), f.kind == Kind::Refused ? 0 : 1);
    QList<std::pair<QString, QString>> now;
    for (const NewsItem* item : w.newsItems)
        now.append({item->title, item->link});
    EXPECT_EQ(now, old);
}

INSTANTIATE_TEST_SUITE_P(EveryFault, NewsFaults, ::testing::ValuesIn(NewsCases()),
                         [](const ::testing::TestParamInfo<NewsCase>& info) {
                             return std::string(info.param.feed ? "feed_" : "script_") +
                                    info.param.fault->name;
                         });

// After each kind of fault the same source works again: the next run fills
// what the faulty one kept.
TEST(FaultsRecovery, TheNextRunFillsEverything) {
    MessageRecorder messages;
    TempProgramDir dir{true};
    MarketSimulator market({QStringLiteral("--time"), QString::number(MarketSimulator::FrozenTime)});
    ASSERT_TRUE(market.IsRunning()) << market.StartError().toStdString();
    market.WriteSettings(dir.Path());
    WatchList w;
    for (const char* s : {"714300.FSE", "RTFB.ETR", "PCSW.NAS"})
        w.FindOrAddStock(QString::fromLatin1(s));
    w.newsTsd = QStringLiteral("heise_pda.tsd");
    w.newsUrl = market.Url(QStringLiteral("/pda/newsticker/?fault=500"));
    NewsUpdateRun(&w);
    w.FindOrAddStock(QStringLiteral("990500.FSE"));
    QuoteUpdateRun(&w);
    EXPECT_EQ(messages.Count(), 2);
    EXPECT_FALSE(w.entries[0]->Quote().price.isEmpty()) << "asked again alone after its batch's 500";
    EXPECT_TRUE(w.entries[3]->Quote().price.isEmpty());

    w.RemoveEntry(3);
    w.newsUrl = market.Url(QStringLiteral("/pda/newsticker/"));
    messages.Clear();
    QuoteUpdateRun(&w);
    NewsUpdateRun(&w);
    EXPECT_EQ(messages.Count(), 0) << messages.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(w.statusText, LoadText(IDS_UPDATE_FINISHED));
    for (const QuoteEntry* e : w.entries)
        EXPECT_EQ(Figures(*e), Served(market, *e)) << e->symbol.toStdString();
    const QList<QStringList> served = market.Headlines(QStringLiteral("/pda/newsticker/"));
    ASSERT_EQ(w.newsItems.size(), served.size());
    for (qsizetype i = 0; i < served.size(); ++i)
        EXPECT_EQ((QStringList{w.newsItems[i]->title, w.newsItems[i]->link}), served[i]);
}
