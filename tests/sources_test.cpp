// Quote sources as files: the shipped yahoo_chart (JSON, one security per
// request) and stooq (CSV through a page script, several per request) against
// the market simulator, chosen per case in [Services] and pointed at the
// simulator through [Hosts]; the JSON paths and the conversions on their own;
// a missing source file; one message for the securities that failed.
#include "MarketSimulator.h"
#include "MessageRecorder.h"
#include "TestDirs.h"
#include "TestHttpServer.h"

#include "model/StringTable.h"
#include "model/WatchList.h"
#include "update/QuoteSource.h"
#include "update/SourceRecords.h"
#include "update/UpdateRuns.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace {

// Exercises quote updates from the settings file through to the watch list. The end-to-end tests
// write a Settings.ini and source files into a temporary program directory, fill a WatchList and
// call QuoteUpdateRun, then compare three results: the requests the server saw, the figures in the
// entries, and the messages with the final status text. Settings must be in place before the run
// starts, and expected figures come from the simulator rather than from constants. Further down,
// the record parsing, number and time conversions and source loading are called directly, and the
// last test starts the tickora-update program as a separate process.
const QString ChartQuery = QStringLiteral("?interval=1d&range=1d");

// A program directory with the shipped scripts and sources, its settings at the simulator.
class SourcesTest : public ::testing::Test {
protected:
    // The initialisers rely on the declaration order of the members: logDir is declared before
    // market, so the log path exists when the simulator is given it, and it is destroyed after the
    // simulator. The fixed --time makes every quote time predictable.
    SourcesTest()
        : dir(true), market({QStringLiteral("--time"), QString::number(MarketSimulator::FrozenTime),
                             QStringLiteral("--log"), logDir.filePath(QStringLiteral("log"))}) {}

    // A failed ASSERT here keeps the test body from running, so no test works against a simulator
    // that did not start.
    void SetUp() override {
        ASSERT_TRUE(market.IsRunning()) << market.StartError().toStdString();
        // QFile::copy creates no directories, so the target directory has to exist before the
        // loop. The tests then work on copies, which leaves the files in the source tree
        // untouched.
        QDir().mkpath(dir.File(QStringLiteral("sources")));
        const QDir shipped(QStringLiteral(TICKORA_SOURCE_DIR "/data/sources"));
        for (const QString& name : shipped.entryList(QDir::Files))
            QFile::copy(shipped.filePath(name), dir.File(QStringLiteral("sources/") + name));
    }
    // The simulator's settings and these lines.
    void Settings(const QString& extra) {
        // WriteSettings comes first and the extra lines are appended, so they add to the
        // simulator's settings instead of replacing them. The leading line break below keeps the
        // first extra line from joining the last one already there. A failed ASSERT leaves only
        // this helper, not the calling test.
        market.WriteSettings(dir.Path());
        QFile f(dir.File(QStringLiteral("Settings.ini")));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(("\r\n" + extra).toUtf8());
    }
    // Reads the simulator's log anew at each call, as paths with their query in logged order. Call
    // it after the run, and sort the result where workers may send requests in parallel.
    QStringList Requests() const {
        return MarketSimulator::LoggedRequests(logDir.filePath(QStringLiteral("log")));
    }
    void Add(const QStringList& symbols) {
        for (const QString& s : symbols)
            w.FindOrAddStock(s);
    }
    // The comparison is exact, so the symbol must be spelled as the list holds it. The pointer
    // belongs to the watch list, and a symbol that is not in the list gives null.
    const QuoteEntry* Entry(const QString& symbol) const {
        for (const QuoteEntry* e : w.entries)
            if (e->symbol == symbol)
                return e;
        return nullptr;
    }
    // What the simulator says of a symbol: name, price, change, high, low, previous close, open.
    QStringList Figures(const QString& symbol) const {
        // The field codes s n l1 c1 h g p o give eight columns, and mid(1) drops the symbol, which
        // leaves seven: f[0] is the name, f[1] the price and so on to f[6], the open. An unknown
        // row set gives an empty list, so callers check for size 7 before they index.
        const QList<QStringList> rows =
            market.Inspect(QStringLiteral("/sim/quotes?service=us&f=snl1c1hgpo&s=") + symbol);
        return rows.isEmpty() ? QStringList() : rows.first().mid(1);
    }
    // The market's clock time of a quote, for an exchange offsetSeconds east of UTC.
    static QString ClockAt(qint64 offsetSeconds) {
        // Seconds are cut off first because the result shows only hours and minutes. The offset is
        // added to the timestamp and the sum is formatted as UTC, so the time zone of the machine
        // has no influence: 14:06 UTC with 3600 becomes 15:06, with -18000 it becomes 09:06.
        const qint64 t = MarketSimulator::FrozenTime - MarketSimulator::FrozenTime % 60 + offsetSeconds;
        return QDateTime::fromSecsSinceEpoch(t, Qt::UTC).toString(QStringLiteral("HH:mm"));
    }

    QTemporaryDir logDir;
    TempProgramDir dir;
    MarketSimulator market;
    MessageRecorder messages;
    WatchList w;
};

TEST_F(SourcesTest, YahooChartServesEveryCaseOneRequestEach) {
    // All three cases go to the same source, and the [Hosts] key bears the name of the source
    // file, which is how the address inside that file is redirected to the simulator.
    Settings(QStringLiteral("[Services]\r\nGermanWkn=yahoo_chart\r\nGerman=yahoo_chart\r\nUs=yahoo_chart\r\n"
                            "[Hosts]\r\nyahoo_chart=http://") +
             market.Authority() + QStringLiteral("\r\n"));
    Add({"714300.ETR", "ABCD.ETR", "XYZ.NAS", "UNKNOWN1.NAS", "NOWA"});
    // The run returns 0 in every test here, even after an internet error or a missing source.
    // Failures show only in the messages and in statusText, so a test must check those.
    EXPECT_EQ(QuoteUpdateRun(&w), 0);

    // The source asks under its own spelling: .ETR becomes .DE, .NAS is dropped, and a symbol
    // without an exchange stays as it is.
    const QStringList expected{"/v8/finance/chart/714300.DE" + ChartQuery,
                               "/v8/finance/chart/ABCD.DE" + ChartQuery, "/v8/finance/chart/XYZ" + ChartQuery,
                               "/v8/finance/chart/UNKNOWN1" + ChartQuery,
                               "/v8/finance/chart/NOWA" + ChartQuery};
    QStringList seen = Requests();
    // Both lists are sorted because the requests may arrive in any order when several workers send
    // them. The comparison still catches a duplicate, a missing or an extra request.
    std::sort(seen.begin(), seen.end());
    QStringList sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(seen, sorted) << "one request per security, nothing of the built-in services";

    // Pairs the symbol in the watch list with the one the simulator knows, since Figures must be
    // asked for the latter. The offset is that of the exchange in seconds east of UTC.
    struct Case {
        const char* symbol;
        const char* asked;
        qint64 offset;
    };
    for (const Case& c : {Case{"714300.ETR", "714300.DE", 3600}, Case{"ABCD.ETR", "ABCD.DE", 3600},
                          Case{"XYZ.NAS", "XYZ", -18000}, Case{"NOWA", "NOWA", -18000}}) {
        SCOPED_TRACE(c.symbol);
        const QuoteEntry* e = Entry(QLatin1String(c.symbol));
        ASSERT_TRUE(e);
        const QStringList f = Figures(QLatin1String(c.asked));
        ASSERT_EQ(f.size(), 7);
        EXPECT_EQ(e->Quote().name, f[0]); // longName, or the trimmed shortName
        EXPECT_EQ(e->Quote().price, f[1]);
        EXPECT_EQ(e->Quote().change, f[2]) << "computed from the price and the previous close, with its sign";
        EXPECT_EQ(e->Quote().high, f[3]);
        EXPECT_EQ(e->Quote().low, f[4]);
        EXPECT_EQ(e->Quote().previousClose, f[5]);
        // The simulator does have an open price in f[6], but this source delivers none, and the
        // field must stay empty rather than take another figure.
        EXPECT_TRUE(e->Quote().openPrice.isEmpty());
        EXPECT_EQ(e->Quote().time, ClockAt(c.offset));
    }
    EXPECT_TRUE(Entry(QStringLiteral("UNKNOWN1.NAS"))->Quote().price.isEmpty());
    // A 404 concerns one security only: it is listed with its status while the others keep their
    // quotes, and the run still ends as finished. Compare the internet error test, where the whole
    // run stops.
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral(
                                    "Für diese Wertpapiere kamen keine Kurse:\nUNKNOWN1.NAS (Status 404)")});
    EXPECT_EQ(w.statusText, LoadText(IDS_UPDATE_FINISHED));
}

TEST_F(SourcesTest, StooqAsksForOtherSecuritiesInOneRequestBesideTheBuiltInServices) {
    // A host without a scheme: plain http, like the keys of the built-in services.
    Settings(QStringLiteral("[Services]\r\nOther=stooq\r\n[Hosts]\r\nstooq=") + market.Authority() +
             QStringLiteral("\r\n"));
    Add({"AAPL.US", "714300.ETR", "MSFT.US", "UNKNOWNQ.US", "PQR.PSE"});
    EXPECT_EQ(QuoteUpdateRun(&w), 0);
    // This list is compared unsorted: the built-in service must come before stooq, and the four
    // symbols must stand in the order they were added, joined by plus signs in a single request.
    EXPECT_EQ(Requests(), QStringList({"/q?&d=t&s=714300.DE",
                                       "/q/l/?s=AAPL.US+MSFT.US+UNKNOWNQ.US+PQR.PSE&f=sd2t2ohlcvn&e=csv"}));
    for (const char* symbol : {"AAPL.US", "MSFT.US", "PQR.PSE"}) {
        SCOPED_TRACE(symbol);
        const QuoteEntry* e = Entry(QLatin1String(symbol));
        const QStringList f = Figures(QLatin1String(symbol));
        ASSERT_EQ(f.size(), 7);
        EXPECT_EQ(e->Quote().price, f[1]);
        EXPECT_EQ(e->Quote().high, f[3]);
        EXPECT_EQ(e->Quote().low, f[4]);
        EXPECT_EQ(e->Quote().openPrice, f[6]);
        EXPECT_TRUE(e->Quote().change.isEmpty()) << "the file gives no previous close";
        // The offset is 3600 for AAPL.US and MSFT.US too. Unlike the chart source, where the clock
        // follows each exchange, times here are on one clock for every security.
        EXPECT_EQ(e->Quote().time, ClockAt(3600));
        EXPECT_FALSE(e->Quote().name.isEmpty());
    }
    EXPECT_FALSE(Entry(QStringLiteral("714300.ETR"))->Quote().price.isEmpty())
        << "the built-in service still served its case";
    EXPECT_TRUE(Entry(QStringLiteral("UNKNOWNQ.US"))->Quote().price.isEmpty());
    // Stooq names no currency: its file tells it by the exchange, where it knows it.
    EXPECT_EQ(Entry(QStringLiteral("AAPL.US"))->Quote().currency, QStringLiteral("USD"));
    // PQR.PSE gets an empty currency, not a guessed one, because neither the answer nor the source
    // file gives one for that exchange.
    EXPECT_EQ(Entry(QStringLiteral("PQR.PSE"))->Quote().currency, QString());
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral(
                                    "Für diese Wertpapiere kamen keine Kurse:\nUNKNOWNQ.US (kein Kurs)")});
    EXPECT_EQ(w.statusText, LoadText(IDS_UPDATE_FINISHED));
}

TEST_F(SourcesTest, AMissingSourceFileIsNamedAndItsSecuritiesAreNotFetched) {
    // German= names a missing file too, but the list holds no such security: nothing to say.
    Settings(QStringLiteral("[Services]\r\nGermanWkn=nirgends\r\nGerman=anderswo\r\nOther=\r\n"));
    Add({"714300.ETR", "XYZ.NAS", "AAPL.US"});
    EXPECT_EQ(QuoteUpdateRun(&w), 0);
    // The missing source stops only its own securities: XYZ still goes out through the built-in US
    // service, and the symbol 714300 appears in no request.
    EXPECT_EQ(Requests(), QStringList{"/d/quotes.csv?e=.csv&f=sl1d1t1c1ohgv&s=XYZ"});
    // The count of one also proves that the second missing name, anderswo, raises no message while
    // the list holds no security it would serve.
    ASSERT_EQ(messages.Count(), 1);
    EXPECT_TRUE(messages.Texts().first().contains(dir.File(QStringLiteral("sources/nirgends.ini"))))
        << messages.Texts().first().toStdString();
    EXPECT_TRUE(messages.Texts().first().endsWith(QStringLiteral("nicht abgerufen: 714300.ETR.")))
        << messages.Texts().first().toStdString();
    EXPECT_TRUE(Entry(QStringLiteral("714300.ETR"))->Quote().price.isEmpty());
    EXPECT_EQ(w.statusText, LoadText(IDS_UPDATE_FINISHED));
}

TEST_F(SourcesTest, AnInternetErrorEndsTheRunWithOneMessage) {
    // Nothing listens on the unused port, so the connection is refused at once and the test need
    // not wait for a timeout.
    Settings(
        QStringLiteral("[Services]\r\nGermanWkn=yahoo_chart\r\n[Hosts]\r\nyahoo_chart=http://127.0.0.1:") +
        QString::number(TestHttpServer::UnusedPort()) + QStringLiteral("\r\n"));
    // Three securities go to the dead source, so several requests can fail, yet the user must see
    // a single message. XYZ.NAS belongs to another service, which could be reached, and shows that
    // the run goes no further.
    Add({"714300.ETR", "582100.ETR", "627500.ETR", "XYZ.NAS"});
    EXPECT_EQ(QuoteUpdateRun(&w), 0);
    EXPECT_TRUE(Requests().isEmpty()) << "the US service is skipped after an internet error";
    ASSERT_EQ(messages.Count(), 1);
    EXPECT_TRUE(messages.Texts().first().startsWith(LoadText(IDS_INTERNET_ERROR)));
    EXPECT_EQ(w.statusText, LoadText(IDS_NO_CONNECTION));
}

// A [Hosts] value that cannot serve: the run's one message says which key and why.
TEST(SourceHosts, ASpoiltHostSettingIsNamedInTheMessage) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://127.0.0.1:99999",
         "Der Port \u201E99999\u201C in Settings.ini, [Hosts] local=http://127.0.0.1:99999, ist ungültig"},
        {"127.0.0.1:0", "Der Port \u201E0\u201C in Settings.ini, [Hosts] local=127.0.0.1:0, ist ungültig"},
        {"ftp://127.0.0.1:21",
         "In Settings.ini, [Hosts] local=ftp://127.0.0.1:21 steht das Schema \u201Eftp\u201C: erlaubt sind "
         "http und https."},
    };
    // Each case gets its own recorder, directory and list, so the count of one message holds per
    // case and no setting carries over to the next.
    for (const auto& [host, text] : cases) {
        SCOPED_TRACE(host);
        MessageRecorder messages;
        TempProgramDir dir(true);
        QDir().mkpath(dir.File(QStringLiteral("sources")));
        // The smallest JSON source that loads: an address with {symbol} and a price path. The
        // address itself is valid, so the error can only come from the [Hosts] value.
        dir.Write(QStringLiteral("sources/local.ini"),
                  "[Source]\nUrl=http://example.invalid/chart/{symbol}\nFormat=json\n[Fields]\nprice=p\n");
        dir.Write(QStringLiteral("Settings.ini"),
                  QByteArray("[Services]\nUs=local\n[Hosts]\nlocal=") + host + "\n");
        WatchList w;
        w.FindOrAddStock(QStringLiteral("XYZ"));
        EXPECT_EQ(QuoteUpdateRun(&w), 0);
        ASSERT_EQ(messages.Count(), 1);
        EXPECT_TRUE(messages.Texts().first().contains(QString::fromUtf8(text)))
            << messages.Texts().first().toStdString();
        EXPECT_EQ(w.statusText, LoadText(IDS_NO_CONNECTION));
    }
}

// Several requests at once, each worker on a connection of its own that it keeps.
TEST(SourceRequests, ParallelRequestsKeepTheirConnections) {
    MessageRecorder messages;
    TempProgramDir dir(true);
    TestHttpServer server;
    // The first answer waits until a second request came in: that one can only
    // have come on another connection, from another worker. Without the wait a
    // fast first worker may take every request before the others have started.
    std::atomic<bool> first{true};
    // Handlers run on the server's own threads while the test thread reads the result, hence the
    // atomics.
    std::atomic<bool> sideBySide{false};
    server.Get("/chart/.*", [&](const httplib::Request& req, httplib::Response& res) {
        // exchange lets exactly one request, the first, take the waiting branch. The wait is
        // bounded at 1000 times 10 ms, about ten seconds, so if requests came strictly one after
        // another the test would fail instead of hanging.
        if (first.exchange(false)) {
            for (int i = 0; i < 1000 && server.RequestCount() < 2; ++i)
                if (!server.Wait(std::chrono::milliseconds(10)))
                    break;
            sideBySide.store(server.RequestCount() >= 2);
        }
        // "/chart/" is seven characters long, so "/chart/S12" gives "S12". The answer must carry
        // the right symbol, as key=symbol below reads it back.
        const std::string symbol = req.path.substr(7);
        res.set_content("{\"price\": 1.5, \"symbol\": \"" + symbol + "\"}", "application/json");
    });
    ASSERT_TRUE(server.Start());
    QDir().mkpath(dir.File(QStringLiteral("sources")));
    dir.Write(QStringLiteral("sources/local.ini"),
              "[Source]\nUrl=http://example.invalid/chart/{symbol}\nFormat=json\nParallel=3\n"
              "[Fields]\nkey=symbol\nprice=price\n");
    dir.Write(QStringLiteral("Settings.ini"),
              ("[Services]\nUs=local\n[Hosts]\nlocal=" + server.Authority() + "\n").toUtf8());
    WatchList w;
    QStringList symbols;
    // 24 symbols are far more than the three workers, so each worker has to send several requests,
    // and a connection opened per request would show up as many more than three ports.
    for (int i = 0; i < 24; ++i)
        symbols.append(QStringLiteral("S%1").arg(i));
    for (const QString& s : symbols)
        w.FindOrAddStock(s);
    EXPECT_EQ(QuoteUpdateRun(&w), 0);
    EXPECT_EQ(server.RequestCount(), 24);
    // The client's port identifies a connection. At most three ports means that each worker kept
    // its own, and at least two means that more than one worker took part, which the wait in the
    // handler guarantees.
    QSet<int> connections;
    for (const TestHttpServer::Request& r : server.Requests())
        connections.insert(r.remotePort);
    EXPECT_LE(connections.size(), 3);
    EXPECT_TRUE(sideBySide.load()) << "a second request came while the first was open";
    EXPECT_GE(connections.size(), 2);
    for (const QuoteEntry* e : w.entries)
        EXPECT_EQ(e->Quote().price, QStringLiteral("1.50")) << e->symbol.toStdString();
    EXPECT_EQ(messages.Count(), 0);
}

// The JSON paths: keys in any order, alternatives, missing figures, records of an array.
TEST(SourceRecordsTest, JsonFieldsInAnyOrderAndMissing) {
    // The source is built by hand, without a file. A path is read step by step, a number being an
    // array index: r.0.m.price is the member r, its first element, then m, then price. Where a
    // field lists several paths, the first that yields a value wins.
    QuoteSource s;
    s.format = QuoteSource::Format::Json;
    s.fields = {
        {"key", {"r.0.m.symbol"}},  {"name", {"r.0.m.longName", "r.0.m.shortName"}},
        {"price", {"r.0.m.price"}}, {"previousClose", {"r.0.m.previousClose", "r.0.m.chartPreviousClose"}},
        {"time", {"r.0.m.time"}},   {"timeOffset", {"r.0.m.gmtoffset"}}};
    s.epochTime = true;
    s.computeChange = true;
    struct Case {
        const char* json;
        QStringList expected; // key name price change previousClose time
    };
    // 1734789960 is 14:06 UTC, so the offset 3600 gives 15:06 and -18000 gives 09:06. The change
    // is price minus previous close: 12.5 - 12.1 = +0.40 and 98.75 - 100 = -1.25.
    const Case cases[] = {
        {R"({"r":[{"m":{"symbol":"ABC.DE","longName":"Abc AG","shortName":"ABC","price":12.5,
             "previousClose":12.1,"time":1734789960,"gmtoffset":3600}}]})",
         {"ABC.DE", "Abc AG", "12.50", "+0.40", "12.10", "15:06"}},
        // Another order, the second alternatives, a short name padded with blanks.
        {R"({"r":[{"m":{"gmtoffset":-18000,"time":1734789960,"chartPreviousClose":100,"price":98.75,
             "shortName":"  XYZ Corp   ","symbol":"XYZ"}}]})",
         {"XYZ", "XYZ Corp", "98.75", "-1.25", "100.00", "09:06"}},
        // No name, no previous close (no change), no key (the symbol asked for), a null.
        {R"({"r":[{"m":{"price":"7","time":null}}]})", {"ASKED", "", "7.00", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        std::vector<SourceRecord> records;
        QString error;
        ASSERT_TRUE(JsonRecords(s, QString::fromUtf8(c.json), QStringLiteral("ASKED"), records, error));
        ASSERT_EQ(records.size(), 1u);
        SourceRecord r = records[0];
        // JsonRecords only picks out the raw values. FinishRecord then brings numbers to their
        // common form, computes the change and turns the epoch time into a clock time, so the
        // expectations hold only after both calls.
        FinishRecord(s, r);
        EXPECT_EQ(QStringList({r.key, r.slots[0], r.slots[3], r.slots[4], r.slots[5], r.slots[2]}),
                  c.expected);
    }
    std::vector<SourceRecord> records;
    QString error;
    QStringList trace;
    // An error page in place of JSON must return false and set the error text. An answer that
    // parses but lacks fields is no failure, as the third case above shows.
    EXPECT_FALSE(JsonRecords(s, QStringLiteral("<html>404</html>"), {}, records, error));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(JsonRecords(s, QStringLiteral(R"({"r":[{"m":{"price":1}}]})"), {}, records, error, &trace));
    EXPECT_TRUE(trace.contains(QStringLiteral("price r.0.m.price: 1")));
    EXPECT_TRUE(trace.contains(QStringLiteral("name r.0.m.shortName: fehlt")));

    // Several records in one answer.
    s.recordsPath = QStringLiteral("quotes");
    s.fields = {{"key", {"id"}}, {"price", {"last"}}};
    // Emptied so that the size checked below counts the records of this answer alone.
    records.clear();
    ASSERT_TRUE(JsonRecords(s, QStringLiteral(R"({"quotes":[{"id":"A","last":1},{"last":2,"id":"B"}]})"), {},
                            records, error));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].key, QStringLiteral("B"));
    // "2" and not "2.00", because FinishRecord has not been called on these records.
    EXPECT_EQ(records[1].slots[3], QStringLiteral("2"));
}

TEST(SourceRecordsTest, NumbersChangesAndTimes) {
    // Thousands separators go, at least two decimals are filled up, and further decimals and a
    // sign are kept. Text that is no number, such as "N/A" or "1.2.3", comes back unchanged
    // instead of turning into zero.
    const std::pair<const char*, const char*> point[] = {{"1,234.5", "1234.50"},
                                                         {"12", "12.00"},
                                                         {"0.1234", "0.1234"},
                                                         {"+0.4", "+0.40"},
                                                         {"-1,000.25", "-1000.25"},
                                                         {"N/A", "N/A"},
                                                         {"", ""},
                                                         {"1.2.3", "1.2.3"}};
    for (const auto& [in, out] : point)
        EXPECT_EQ(NormalisedNumber(QLatin1String(in), QLatin1Char('.')), QLatin1String(out)) << in;
    // With a decimal comma the roles swap: the point is now the thousands separator, and the
    // result still uses a point.
    EXPECT_EQ(NormalisedNumber(QStringLiteral("1.234,56"), QLatin1Char(',')), QStringLiteral("1234.56"));
    EXPECT_EQ(NormalisedNumber(QStringLiteral("-0,5"), QLatin1Char(',')), QStringLiteral("-0.50"));

    // The result has at least two decimals and as many as the inputs need: 0.0123 - 0.0100 =
    // +0.0023. A rise carries a plus, no change carries no sign, and if either input is missing or
    // not a number the change is empty, not zero.
    const std::tuple<const char*, const char*, const char*> changes[] = {{"12.5", "12.1", "+0.40"},
                                                                         {"98.75", "100", "-1.25"},
                                                                         {"3", "3.00", "0.00"},
                                                                         {"0.0123", "0.0100", "+0.0023"},
                                                                         {"1", "", ""},
                                                                         {"x", "1", ""}};
    for (const auto& [price, close, change] : changes)
        EXPECT_EQ(ComputedChange(QLatin1String(price), QLatin1String(close)), QLatin1String(change)) << price;

    EXPECT_EQ(ClockTime(QStringLiteral("1734789960"), QStringLiteral("3600")), QStringLiteral("15:06"));
    EXPECT_EQ(ClockTime(QStringLiteral("1734789960"), QStringLiteral("-18000")), QStringLiteral("09:06"));
    // Without an offset the time is shown in the machine's own zone, so the expectation is
    // computed instead of written out. Text that is no timestamp gives an empty string.
    EXPECT_EQ(ClockTime(QStringLiteral("1734789960"), {}),
              QDateTime::fromSecsSinceEpoch(1734789960).toLocalTime().toString(QStringLiteral("HH:mm")));
    EXPECT_EQ(ClockTime(QStringLiteral("gestern"), {}), QString());
}

TEST(QuoteSourceFile, KeysAndTheirErrors) {
    TempProgramDir dir(true);
    QDir().mkpath(dir.File(QStringLiteral("sources")));
    // Two forms of host value: s1 has a scheme and a trailing slash, s2 has neither. They replace
    // the scheme, host and port of the sources' own addresses, while path and query stay.
    dir.Write(QStringLiteral("Settings.ini"), "[Hosts]\ns1=https://127.0.0.1:9/\ns2=127.0.0.1:8\n");
    dir.Write(QStringLiteral("sources/s1.ini"),
              "[Source]\nName=Eins\nUrl=http://a.example/q?s={symbols}&x=1\nJoin=\",\"\nBatch=5\n"
              "Script=s1.tsd\n[Convert]\nMissing=N/D, N/A\nDecimal=\",\"\n");
    dir.Write(QStringLiteral("sources/s2.ini"),
              "[Source]\nUrl=https://b.example:444/c/{symbol}\nFormat=json\n"
              "[Fields]\nprice=a.b\n");
    QuoteSource s;
    QString error;
    ASSERT_TRUE(QuoteSource::Load(QStringLiteral("s1"), s, error)) << error.toStdString();
    EXPECT_EQ(s.name, QStringLiteral("Eins"));
    EXPECT_EQ(s.batch, 5);
    // The s1 file has no Parallel key, so 4 is the default.
    EXPECT_EQ(s.parallel, 4);
    EXPECT_EQ(s.missing, QStringList({"N/D", "N/A"}));
    EXPECT_EQ(s.decimal, QLatin1Char(','));
    // Each symbol is percent-encoded by itself and then joined, so the comma from Join stays
    // literal while the ampersand in "C&D" becomes %26 and cannot start a new query parameter. The
    // slash at the end of the host value is not doubled.
    EXPECT_EQ(s.AddressText({"A B", "C&D"}), QStringLiteral("https://127.0.0.1:9/q?s=A%20B,C%26D&x=1"));
    ASSERT_TRUE(QuoteSource::Load(QStringLiteral("s2"), s, error)) << error.toStdString();
    // The same object is loaded again, so the 5 from s1 must not survive. An address with {symbol}
    // takes one security per request.
    EXPECT_EQ(s.batch, 1);
    // The host value without a scheme turns the file's https into http, and its port replaces 444.
    EXPECT_EQ(s.AddressText({"X.DE"}), QStringLiteral("http://127.0.0.1:8/c/X.DE"));
    EXPECT_EQ(QuoteSource::Available(), QStringList({"s1", "s2"}));

    // The currency of an answer that names none: by the exchange, else the one of every answer.
    dir.Write(QStringLiteral("sources/s3.ini"), "[Source]\nUrl=http://a/{symbol}\nScript=x.tsd\n"
                                                "[Convert]\nCurrency=EUR\n[Currencies]\nUS=USD\nuk=GBp\n");
    ASSERT_TRUE(QuoteSource::Load(QStringLiteral("s3"), s, error)) << error.toStdString();
    // The exchange is what follows the last dot, compared without regard to case: "A.B.US" gives
    // US, and the key uk matches "VOD.UK". With no dot, nothing after it or an exchange not
    // listed, the Currency value EUR applies. The code keeps its spelling, as GBp shows.
    const std::pair<const char*, const char*> currencies[] = {
        {"AAPL.US", "USD"}, {"aapl.us", "USD"}, {"VOD.UK", "GBp"}, {"SAP.DE", "EUR"},
        {"US", "EUR"},      {"A.B.US", "USD"},  {"X.", "EUR"},
    };
    for (const auto& [symbol, code] : currencies)
        EXPECT_EQ(s.CurrencyFor(QLatin1String(symbol)), QLatin1String(code)) << symbol;
    QFile::remove(dir.File(QStringLiteral("sources/s3.ini")));

    // Each text has one error and is otherwise complete, and the word beside it must appear in the
    // message so that the user can find the spot. Parallel is tried just outside both ends of its
    // range, 0 and 17.
    const std::pair<const char*, const char*> broken[] = {
        {"[Source]\nUrl=http://a/{sym}\nScript=x.tsd\n", "{symbol}"},
        {"[Source]\nUrl=ftp://a/{symbol}\nScript=x.tsd\n", "http"},
        {"[Source]\nUrl=http://a/{symbol}\nFormat=xml\n", "Format=xml"},
        {"[Source]\nUrl=http://a/{symbol}\nFormat=json\n", "price"},
        {"[Source]\nUrl=http://a/{symbol}\nScript=x.tsd\nParallel=0\n", "Parallel=0"},
        {"[Source]\nUrl=http://a/{symbol}\nScript=x.tsd\nParallel=17\n", "1 bis 16"},
        {"[Source]\nUrl=http://a/{symbol}\n", "Script="},
        {"[Source]\nUrl=http://a/{symbol}\nScript=x.tsd\n[Currencies]\nUK=Pfund\n", "[Currencies] UK=Pfund"},
    };
    for (const auto& [text, word] : broken) {
        dir.Write(QStringLiteral("sources/bad.ini"), text);
        EXPECT_FALSE(QuoteSource::Load(QStringLiteral("bad"), s, error)) << text;
        EXPECT_TRUE(error.contains(QLatin1String(word))) << error.toStdString();
    }
    // A name with "/" is refused as such, even where a file of that path exists.
    dir.Write(QStringLiteral("beside.ini"), "[Source]\nUrl=http://a/{symbol}\nScript=x.tsd\n");
    // Joined to the sources directory and given the .ini ending, both names would reach existing
    // files, and beside.ini is even a complete source. Only the check of the name itself can
    // refuse them.
    for (const char* name : {"../Settings", "../beside"}) {
        EXPECT_FALSE(QuoteSource::Load(QLatin1String(name), s, error)) << name;
        EXPECT_EQ(error, QStringLiteral("Der Name einer Kursquelle ist ein Dateiname ohne \u201E/\u201C: "
                                        "\u201E%1\u201C.")
                             .arg(QLatin1String(name)));
    }
}

} // namespace

namespace {

// tickora-update --source: what a user runs when a source broke.
TEST_F(SourcesTest, CheckingOneSecurityThroughASourceInTheTerminal) {
    Settings(QStringLiteral("[Hosts]\r\nyahoo_chart=http://") + market.Authority() +
             QStringLiteral("\r\nstooq=") + market.Authority() + QStringLiteral("\r\n"));
    // Runs the program to its end and returns its standard output as lines without the empty ones,
    // the exit code through the reference. Most lines are a keyword, a tab and a value; the quote
    // itself is a line of tab-separated fields that begins with the symbol.
    const auto run = [&](const QStringList& args, int& exitCode) {
        QProcess p;
        p.start(BinDir() + QStringLiteral("tickora-update"), QStringList{"--dir", dir.Path()} + args);
        EXPECT_TRUE(p.waitForFinished(20000));
        exitCode = p.exitCode();
        return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    const QStringList f = Figures(QStringLiteral("ABCD.DE"));
    ASSERT_EQ(f.size(), 7);
    // Ten columns: symbol, name, price, change, time, high, low, an empty one, previous close, and
    // another empty one. The symbol is the one from the watch list, not the source's ABCD.DE, and
    // is in capitals even when typed as abcd.etr.
    const QString record =
        QStringList{"ABCD.ETR", f[0], f[1], f[2], ClockAt(3600), f[3], f[4], "", f[5], ""}.join('\t');
    int exitCode = -1;
    QStringList lines = run({"--source", "yahoo_chart", "--symbol", "abcd.etr"}, exitCode);
    EXPECT_EQ(lines, QStringList({"address\t" + market.Url("/v8/finance/chart/ABCD.DE" + ChartQuery),
                                  "status\t200", record}));
    EXPECT_EQ(exitCode, 0);

    lines = run({"--source", "yahoo_chart", "--symbol", "ABCD.ETR", "--trace"}, exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(lines.contains("trace\tname chart.result.0.meta.longName: fehlt"));
    EXPECT_TRUE(lines.contains("trace\tprice chart.result.0.meta.regularMarketPrice: " + f[1]));
    // Trace lines come before the record, so a script that reads the last line gets the quote with
    // or without --trace.
    EXPECT_EQ(lines.last(), record);

    lines = run({"--source", "yahoo_chart", "--symbol", "UNKNOWN1.NAS"}, exitCode);
    // The address and the status are printed before the error, so the user can see what was asked.
    // Exit code 1 means that no quote came.
    EXPECT_EQ(lines, QStringList({"address\t" + market.Url("/v8/finance/chart/UNKNOWN1" + ChartQuery),
                                  "status\t404", "error\tDie Kursquelle antwortete mit dem Status 404."}));
    EXPECT_EQ(exitCode, 1);

    // An answer without a price says so, ahead of the trace that shows why.
    lines = run({"--source", "stooq", "--symbol", "UNKNOWNQ.US", "--trace"}, exitCode);
    EXPECT_EQ(exitCode, 1);
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[2], QStringLiteral("error\tDie Antwort enthält keinen Kurs für UNKNOWNQ.US."));
    EXPECT_TRUE(lines[3].startsWith("trace\t")) << lines.join('\n').toStdString();

    lines = run({"--source", "stooq", "--symbol", "AAPL.US", "--trace"}, exitCode);
    EXPECT_EQ(exitCode, 0);
    // The trace names the line of the page script that produced the output, so adding or removing
    // lines above that statement in the shipped stooq script changes the number expected here.
    EXPECT_TRUE(lines.filter(QRegularExpression("^trace\tLauf 1, Zeile 6: out \\$1")).size() == 1)
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.last().startsWith("AAPL.US\t"));

    // A built-in service has no source file to check, so the program refuses before it asks
    // anything: the error is the only line, with no address ahead of it.
    lines = run({"--source", "yahoo_us", "--symbol", "X"}, exitCode);
    EXPECT_EQ(exitCode, 1);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("error\tyahoo_us ist ein eingebauter Dienst")) << lines[0].toStdString();

    // A [Hosts] value that spoils the address names itself.
    QFile settings(dir.File(QStringLiteral("Settings.ini")));
    ASSERT_TRUE(settings.open(QIODevice::Append));
    // This adds a second [Hosts] section with a key that is already set, and the message expected
    // below quotes the later value, so the later one has to win.
    settings.write("\r\n[Hosts]\r\nyahoo_chart=http://127.0.0.1:99999\r\n");
    // Closing writes out the buffered text. The program started next is another process and would
    // otherwise read the file without these lines.
    settings.close();
    lines = run({"--source", "yahoo_chart", "--symbol", "X"}, exitCode);
    EXPECT_EQ(exitCode, 1);
    EXPECT_TRUE(
        lines.contains(QStringLiteral("error\tDer Port \u201E99999\u201C in Settings.ini, [Hosts] "
                                      "yahoo_chart=http://127.0.0.1:99999, ist ungültig: erlaubt sind 1 "
                                      "bis 65535.")))
        << lines.join('\n').toStdString();

    // A source without a file gives a single error line that names the file looked for, again with
    // exit code 1.
    lines = run({"--source", "nirgends", "--symbol", "X"}, exitCode);
    EXPECT_EQ(exitCode, 1);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("error\t") && lines[0].contains("nirgends.ini"));
}

} // namespace
