// The figures of a JSON answer: a JSON number or a text that reads as one
// decimal number, finite and of a size a quote can have; anything else is no
// figure ("fehlt" in the trace), never a price. tickora-update --source
// decides over the same answers exactly as the run does.
#include "MessageRecorder.h"
#include "TestDirs.h"
#include "TestHttpServer.h"

#include "model/WatchList.h"
#include "update/QuoteSource.h"
#include "update/SourceRecords.h"
#include "update/UpdateRuns.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// The whole answer is the record here, since no recordsPath is set. The tests that need a decimal
// comma or an epoch time change their own copy.
QuoteSource JsonSource() {
    QuoteSource s;
    s.format = QuoteSource::Format::Json;
    s.fields = {{QStringLiteral("key"), {QStringLiteral("symbol")}},
                {QStringLiteral("price"), {QStringLiteral("price")}},
                {QStringLiteral("change"), {QStringLiteral("change")}},
                {QStringLiteral("time"), {QStringLiteral("t")}}};
    return s;
}

// Runs an answer through JsonRecords and then FinishRecord, the order needed because the tests
// compare finished slots. Anything but exactly one record yields an empty SourceRecord, so front()
// is not called on an empty vector.
SourceRecord OneRecord(const QuoteSource& source, const QByteArray& json, QStringList* trace = nullptr) {
    std::vector<SourceRecord> records;
    QString error;
    EXPECT_TRUE(JsonRecords(source, QString::fromUtf8(json), QStringLiteral("ASKED"), records, error, trace))
        << error.toStdString();
    if (records.size() != 1)
        return {};
    FinishRecord(source, records.front());
    return records.front();
}

} // namespace

TEST(JsonFigures, OnlyNumbersOfASaneSizeBecomeFigures) {
    const struct {
        const char* value; // the JSON value of "price"
        const char* price; // the figure stored, "" for none
    } cases[] = {
        {"12.5", "12.50"},
        {"\"12.5\"", "12.50"},
        {"\"+12\"", "+12.00"},
        {"\"1,234.5\"", "1234.50"},
        {"\"1.5e3\"", "1500.00"},
        {"2E2", "200.00"},
        {"1e12", "1000000000000.00"},
        {"true", ""},
        {"false", ""},
        {"\"NaN\"", ""},
        {"\"inf\"", ""},
        {"\"0x1F\"", ""},
        {"\"1.2.3\"", ""},
        {"\"12\\u00005\"", ""},
        {"\"12 Euro\"", ""},
        {"\"1,23,4\"", ""},
        {"\"1e999\"", ""},
        {"1.7e308", ""},
        {"1.000001e12", ""},
        {"0", ""},
        {"\"0.00\"", ""},
        {"-12.5", ""},
        {"null", ""},
        {"[1]", ""},
        {"{\"a\": 1}", ""},
        {"\"123456789012.123456789\"", ""}, // a number, but longer than a column shows
    };
    const QuoteSource source = JsonSource();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        QStringList trace;
        // The value is spliced in unquoted: 2E2 gives {"symbol": "ASKED", "price": 2E2}, which
        // must end as 200.00.
        const SourceRecord r =
            OneRecord(source, QByteArray("{\"symbol\": \"ASKED\", \"price\": ") + c.value + "}", &trace);
        EXPECT_EQ(r.slots[PriceSlot], QString::fromUtf8(c.price));
        // value(0) gives an empty string when no trace line matches, so a missing line fails the
        // check below instead of reading past the list.
        const QString line = trace.filter(QStringLiteral("price price: ")).value(0);
        // An expected "" marks a case without a figure, and its trace must say so. The twenty-one
        // digit value is exempt: it reads as a number below 1e12 and is dropped for its length
        // alone.
        if (*c.price == 0 && QByteArray(c.value) != "\"123456789012.123456789\"") {
            EXPECT_TRUE(line.startsWith(QStringLiteral("price price: fehlt"))) << line.toStdString();
        }
    }
}

TEST(JsonFigures, ChangesMayBeNegativeButNotHuge) {
    const QuoteSource source = JsonSource();
    // The sign is a matter of the slot: -12.5 is no price in the test above, while -1.25 is a
    // valid change.
    EXPECT_EQ(OneRecord(source, "{\"price\": 10, \"change\": -1.25}").slots[ChangeSlot],
              QStringLiteral("-1.25"));
    EXPECT_EQ(OneRecord(source, "{\"price\": 10, \"change\": \"-0.4\"}").slots[ChangeSlot],
              QStringLiteral("-0.40"));
    // -1e300 is a finite double, so it is the limit on size that refuses it, not the check for
    // infinity.
    EXPECT_EQ(OneRecord(source, "{\"price\": 10, \"change\": -1e300}").slots[ChangeSlot], QString());
    EXPECT_EQ(OneRecord(source, "{\"price\": 10, \"change\": \"NaN\"}").slots[ChangeSlot], QString());
    // Decimal=",": the point is a thousands mark, groups of three.
    QuoteSource comma = JsonSource();
    comma.decimal = QLatin1Char(',');
    // The point goes as a thousands mark and the comma becomes the decimal point: 1.234,5 is
    // 1234.5, stored with two places as 1234.50.
    EXPECT_EQ(OneRecord(comma, "{\"price\": \"1.234,5\"}").slots[PriceSlot], QStringLiteral("1234.50"));
    // A blank may part the thousands as well as a point.
    EXPECT_EQ(OneRecord(comma, "{\"price\": \"1 234,5\"}").slots[PriceSlot], QStringLiteral("1234.50"));
    EXPECT_EQ(OneRecord(comma, "{\"price\": \"1.2.3\"}").slots[PriceSlot], QString());
    EXPECT_EQ(OneRecord(comma, "{\"price\": \"12.5\"}").slots[PriceSlot], QString()) << "no group of three";
}

TEST(JsonFigures, AnEpochTimeLiesBetween1970AndTenYearsAhead) {
    QuoteSource source = JsonSource();
    source.epochTime = true;
    // Read once, so that the times sent and the clock expected come from the same second even if a
    // minute ends during the test.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The expected clock is in the machine's own time zone, so the test holds in whichever zone it
    // runs.
    const QString nowClock =
        QDateTime::fromSecsSinceEpoch(now).toLocalTime().toString(QStringLiteral("HH:mm"));
    // The bounds from both sides: 0 is still a time, shown as the local hour of the epoch, and -5
    // is none. Eleven years of 366 days are 4026 days, past ten years however the leap days fall.
    const struct {
        QByteArray t;
        QString shown;
    } cases[] = {
        {QByteArray::number(now), nowClock},
        {"\"" + QByteArray::number(now) + "\"", nowClock},
        {"0", QDateTime::fromSecsSinceEpoch(0).toLocalTime().toString(QStringLiteral("HH:mm"))},
        {"99999999999999", {}},
        {QByteArray::number(now + 11LL * 366 * 86400), {}},
        {"-5", {}},
        {"1.7e308", {}},
        {"true", {}},
        {"\"gestern\"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t.toStdString());
        EXPECT_EQ(OneRecord(source, "{\"price\": 10, \"t\": " + c.t + "}").slots[TimeSlot], c.shown);
    }
    // Time=text: a time text longer than a column shows is none.
    source.epochTime = false;
    EXPECT_EQ(OneRecord(source, "{\"price\": 10, \"t\": \"15:06\"}").slots[TimeSlot],
              QStringLiteral("15:06"));
    EXPECT_EQ(OneRecord(source, "{\"price\": 10, \"t\": \"" + QByteArray(309, '9') + "\"}").slots[TimeSlot],
              QString());
}

// The same answers through the run and through tickora-update --source: the
// exit status of the check says whether the run stores a price.
TEST(JsonFigures, TheCheckOfASourceDecidesAsTheRunDoes) {
    // Keyed by the symbol asked for, which the key inside the answer need not equal: "text"
    // differs from TEXT in case and still counts, a missing key is taken as the symbol asked, but
    // ANDERE for OTHER gives no price.
    const std::map<std::string, std::string> answers = {
        {"GOOD", "{\"symbol\": \"GOOD\", \"price\": 12.5}"},
        {"TEXT", "{\"symbol\": \"text\", \"price\": \"1,234.5\"}"},
        {"NOKEY", "{\"price\": 7}"},
        {"BOOL", "{\"symbol\": \"BOOL\", \"price\": true}"},
        {"NAN", "{\"symbol\": \"NAN\", \"price\": \"NaN\"}"},
        {"HEX", "{\"symbol\": \"HEX\", \"price\": \"0x1F\"}"},
        {"DOTS", "{\"symbol\": \"DOTS\", \"price\": \"1.2.3\"}"},
        {"NUL", "{\"symbol\": \"NUL\", \"price\": \"12\\u00005\"}"},
        {"HUGE", "{\"symbol\": \"HUGE\", \"price\": 1.7e308}"},
        {"ZERO", "{\"symbol\": \"ZERO\", \"price\": 0}"},
        {"NEG", "{\"symbol\": \"NEG\", \"price\": -12.5}"},
        {"OTHER", "{\"symbol\": \"ANDERE\", \"price\": 5}"},
        {"NOJSON", "<html>"},
    };
    // Needs an entry for every key of answers, as priced.at() below throws for a symbol it does
    // not hold.
    const std::map<std::string, bool> priced = {
        {"GOOD", true}, {"TEXT", true},   {"NOKEY", true},   {"BOOL", false}, {"NAN", false},
        {"HEX", false}, {"DOTS", false},  {"NUL", false},    {"HUGE", false}, {"ZERO", false},
        {"NEG", false}, {"OTHER", false}, {"NOJSON", false},
    };
    TestHttpServer server;
    // The handler holds answers by reference. The map is declared before the server and so
    // outlives it.
    server.Get("/q/(.*)", [&answers](const httplib::Request& req, httplib::Response& res) {
        const auto a = answers.find(req.matches[1].str());
        res.set_content(a == answers.end() ? "{}" : a->second, "application/json");
    });
    ASSERT_TRUE(server.Start());
    MessageRecorder messages;
    TempProgramDir dir(true);
    QDir().mkpath(dir.File(QStringLiteral("sources")));
    dir.Write(QStringLiteral("sources/local.ini"),
              "[Source]\nUrl=http://" + server.Authority().toUtf8() +
                  "/q/{symbol}\nFormat=json\nSymbol=list\n[Fields]\nkey=symbol\nprice=price\n");
    // All four services name the same source, so every symbol goes to the test server whatever
    // kind it is taken for.
    dir.Write(QStringLiteral("Settings.ini"),
              "[Services]\nGermanWkn=local\nGerman=local\nUs=local\nOther=local\n");

    WatchList w;
    for (const auto& [symbol, _] : answers)
        w.FindOrAddStock(QString::fromStdString(symbol));
    QuoteUpdateRun(&w);

    for (const QuoteEntry* e : w.entries) {
        const std::string symbol = e->symbol.toStdString();
        SCOPED_TRACE(symbol);
        const bool stored = !e->Quote().price.isEmpty();
        EXPECT_EQ(stored, priced.at(symbol)) << e->Quote().price.toStdString();
        QProcess p;
        // The tool is a separate process working on the same program directory. It asks the server
        // of this test again, which therefore has to stay up through the loop.
        p.start(BinDir() + QStringLiteral("tickora-update"),
                {QStringLiteral("--dir"), dir.Path(), QStringLiteral("--source"), QStringLiteral("local"),
                 QStringLiteral("--symbol"), e->symbol});
        ASSERT_TRUE(p.waitForFinished(20000));
        // Held against what the run stored, not against the table, so the two programs are
        // compared directly.
        EXPECT_EQ(p.exitCode() == 0, stored) << p.readAllStandardOutput().toStdString();
    }
}
