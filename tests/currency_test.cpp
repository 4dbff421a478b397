// Currencies: a depot of securities in eight currencies valued in the depot's
// currency at the day's rates, pence and the other minor units, a currency
// without a rate, and the rates source: its document read and refused, the
// last good answer kept and used when the source is down.
#include "MessageRecorder.h"
#include "TestDirs.h"
#include "TestHttpServer.h"

#include "model/Currency.h"
#include "model/DepotValue.h"
#include "model/QuoteEntry.h"
#include "model/WatchList.h"
#include "net/HttpFetcher.h"
#include "storage/ConfigFile.h"
#include "storage/RatesFile.h"
#include "storage/Settings.h"
#include "update/RatesUpdate.h"

#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <gtest/gtest.h>

#include <cmath>

namespace {

QByteArray RatesDocument() {
    return ReadFixture(QStringLiteral("rates/eurofxref-2022-07-08.xml"));
}

// Parse is given the document alone, so the source's name, which the rate texts print, is set here
// by hand. A failed parse is reported but the test goes on with whatever rates came out.
ExchangeRates Rates(const QByteArray& document = RatesDocument()) {
    ExchangeRates rates;
    QString reason;
    EXPECT_TRUE(RatesFile::Parse(document, rates, reason)) << reason.toStdString();
    rates.sourceName = QStringLiteral("EZB");
    return rates;
}

// The price is text as a source quotes it, and the buy price is in the same currency and unit, so
// pence stand beside pence. Without a buy price a holding has a value but no gain.
struct Holding {
    const char* symbol;
    const char* currency;
    double quantity;
    const char* price;
    std::optional<double> buy;
};

// Eight currencies, one of them a crypto pair quoted in dollars.
const Holding Depot[] = {
    {"AAPL", "USD", 10, "62.47", 50},      {"SAP.DE", "EUR", 10, "168.60", 150},
    {"VOD.L", "GBp", 100, "123.45", 110},  {"NOVO-B.CO", "DKK", 5, "700.50", std::nullopt},
    {"EQNR.OL", "NOK", 20, "350.00", 300}, {"SHOP.TO", "CAD", 3, "100.00", 120},
    {"WSKT.JK", "IDR", 1000, "500", 450},  {"BTC-USD", "USD", 0.5, "20000", 30000},
};

// Units of a currency per euro in the fixture; pence are a hundredth of a pound.
double PerEuro(const QString& code) {
    // Written out by hand, apart from the parser, so that a rate misread from the fixture shows as
    // a difference. A code not listed here gives 0, which would spoil the divisions below.
    static const QHash<QString, double> table = {{"USD", 1.0163},   {"EUR", 1},       {"GBp", 84.755},
                                                 {"DKK", 7.4416},   {"NOK", 10.2215}, {"CAD", 1.3169},
                                                 {"IDR", 15227.35}, {"CHF", 0.9914}};
    return table.value(code);
}

// A holding of quantity with its price and currency put into the list as a run would.
void AddHolding(WatchList& list, const Holding& h) {
    const qsizetype i = list.FindOrAddStock(QLatin1String(h.symbol));
    StockData stock;
    stock.quantity = h.quantity;
    stock.buyPrice = h.buy;
    list.entries[i]->SetStockData(stock);
    list.entries[i]->EditQuote().price = QLatin1String(h.price);
    list.entries[i]->EditQuote().currency = QLatin1String(h.currency);
}

// Sends the whole table through the code under test: Of values each holding in the base currency,
// and Add sums them and keeps count of those left out.
DepotValue::Totals Valued(const ExchangeRates& rates, const QString& base) {
    DepotValue::Totals totals;
    for (const Holding& h : Depot) {
        StockData stock;
        stock.quantity = h.quantity;
        stock.buyPrice = h.buy;
        totals.Add(QLatin1String(h.symbol),
                   DepotValue::Of(stock, QLatin1String(h.price), QLatin1String(h.currency), rates, base));
    }
    return totals;
}

} // namespace

TEST(Currency, MinorUnitsAndSigns) {
    // Case matters: GBp is pence and GBP is pounds. Lower-case eur, on the other hand, is just the
    // euro, with one unit to the major.
    const struct {
        const char* code;
        const char* major;
        double units;
    } cases[] = {{"GBp", "GBP", 100}, {"GBX", "GBP", 100}, {"ZAc", "ZAR", 100}, {"ZAX", "ZAR", 100},
                 {"ILA", "ILS", 100}, {"GBP", "GBP", 1},   {"USD", "USD", 1},   {"eur", "EUR", 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(Currency::MajorOf(QLatin1String(c.code)), QLatin1String(c.major)) << c.code;
        EXPECT_EQ(Currency::UnitsPerMajor(QLatin1String(c.code)), c.units) << c.code;
    }
    // German figures with a dot for thousands and a comma for decimals, rounded to two places:
    // 1234.561 becomes 1.234,56. Euro and dollar get their sign, the franc its code.
    EXPECT_EQ(Currency::Amount(1234.561, "EUR"), QStringLiteral("1.234,56 €"));
    EXPECT_EQ(Currency::Amount(5, "USD"), QStringLiteral("5,00 $"));
    EXPECT_EQ(Currency::Signed(-12, "CHF"), QStringLiteral("-12,00 CHF"));
}

TEST(Currency, AnEightCurrencyDepotIsValuedInEuroDollarAndFranc) {
    const ExchangeRates rates = Rates();
    // No holding is in francs, so with CHF as the base every one of them has to be converted.
    for (const char* base : {"EUR", "USD", "CHF"}) {
        SCOPED_TRACE(base);
        double value = 0, gain = 0, cost = 0;
        for (const Holding& h : Depot) {
            // Goes through the euro: units of the base per euro divided by units of the holding's
            // currency per euro. For VOD.L in euro that is 1 / 84.755, so 100 × 123.45 pence come
            // to about 145.66 €.
            const double toBase = PerEuro(QLatin1String(base)) / PerEuro(QLatin1String(h.currency));
            const double price = std::stod(h.price);
            value += h.quantity * price * toBase;
            // NOVO-B.CO has no buy price: it counts in the value but neither in the gain nor in
            // the cost.
            if (h.buy) {
                gain += h.quantity * (price - *h.buy) * toBase;
                cost += h.quantity * *h.buy * toBase;
            }
        }
        const DepotValue::Totals totals = Valued(rates, QLatin1String(base));
        EXPECT_EQ(totals.leftOut, 0);
        // All eight are valued, including the one without a buy price.
        EXPECT_EQ(totals.sums.valued, 8);
        // The expected sums are worked out in another order of operations, so they may differ in
        // the last digits; hence a tolerance.
        EXPECT_NEAR(totals.sums.value, value, 1e-6);
        EXPECT_NEAR(totals.sums.gain, gain, 1e-6);
        EXPECT_NEAR(totals.sums.cost, cost, 1e-6);
        EXPECT_TRUE(DepotValue::MissingRateNotes(totals).isEmpty());
    }
    // The same in figures a user checks by hand: 10 Apple shares at 62,47 $
    // and 10 SAP at 168,60 € are not 2.310,70 of anything.
    ExchangeRates none;
    DepotValue::Totals two;
    StockData ten;
    ten.quantity = 10;
    two.Add("AAPL", DepotValue::Of(ten, "62.47", "USD", rates, "EUR"));
    two.Add("SAP.DE", DepotValue::Of(ten, "168.60", "EUR", rates, "EUR"));
    EXPECT_EQ(DepotValue::DepotLine(two, "EUR"), QStringLiteral("Depot: 2.300,68 €")); // 614,68 + 1.686,00
    EXPECT_EQ(DepotValue::Of(ten, "62.47", "USD", rates, "EUR").rateText,
              QStringLiteral("1 EUR = 1,0163 USD, EZB vom 08.07.2022"));
    // Euro in a euro depot: nothing is converted, so there is no rate to name.
    EXPECT_TRUE(DepotValue::Of(ten, "168.60", "EUR", rates, "EUR").rateText.isEmpty());
}

TEST(Currency, PenceAreAHundredthOfAPound) {
    const ExchangeRates rates = Rates();
    StockData stock;
    stock.quantity = 100;
    stock.buyPrice = 11000; // the buy price in the same quoting: pence
    // 100 × 12345 pence are 1,234,500 pence or 12,345 pounds. The gain is 100 × (12345 - 11000) =
    // 134,500 pence, which is 1,345 pounds, so the buy price has to be divided by 100 as well.
    const DepotHolding h = DepotValue::Of(stock, "12345", "GBp", rates, "GBP");
    EXPECT_DOUBLE_EQ(*h.own.value, 1234500); // shown as quoted
    EXPECT_DOUBLE_EQ(*h.base.value, 12345);  // 100 × £123,45
    EXPECT_DOUBLE_EQ(*h.base.gain, 1345);
    // GBX is another code for pence and must give the same as GBp. The 12,345 pounds are divided
    // by 0.84755 pounds per euro, about 14,565.55 €.
    const DepotHolding inEuro = DepotValue::Of(stock, "12345", "GBX", rates, "EUR");
    EXPECT_NEAR(*inEuro.base.value, 12345 / 0.84755, 1e-9);
    // The rate is named for the pound even though the price is in pence, and 0.84755 is shown with
    // four decimals.
    EXPECT_EQ(inEuro.rateText, QStringLiteral("1 EUR = 0,8476 GBP, EZB vom 08.07.2022"));
}

TEST(Currency, AHoldingWithoutARateIsLeftOutAndNamedOnce) {
    QByteArray document = RatesDocument();
    // Takes out one rate only, so that the other seven holdings must still be valued.
    document.replace("<Cube currency='IDR' rate='15227.35'/>", "");
    const DepotValue::Totals totals = Valued(Rates(document), "EUR");
    EXPECT_EQ(totals.leftOut, 1);
    EXPECT_EQ(totals.sums.valued, 7);
    // The note names both the currency and the security, so the user can see what the total lacks.
    EXPECT_EQ(DepotValue::MissingRateNotes(totals),
              QStringList{QStringLiteral("Kein Wechselkurs für IDR: WSKT.JK ist nicht im Depotwert.")});
    StockData stock;
    stock.quantity = 1;
    // A source that names no currency quotes in the depot's.
    const DepotHolding unnamed = DepotValue::Of(stock, "10", "", Rates(), "CHF");
    EXPECT_FALSE(unnamed.leftOut);
    // Taken as 10 francs and left unchanged, although francs have a rate in the table.
    EXPECT_EQ(unnamed.base.value, 10);
    // Nothing to convert: a depot in the base currency needs no rates at all.
    DepotValue::Totals euros;
    // The empty rates would leave out a holding that needed converting, so this shows that none is
    // looked up.
    euros.Add("SAP.DE", DepotValue::Of(stock, "168.60", "EUR", ExchangeRates(), "EUR"));
    EXPECT_EQ(euros.leftOut, 0);
    EXPECT_EQ(DepotValue::DepotLine(euros, "EUR"), QStringLiteral("Depot: 168,60 €"));
}

TEST(Currency, ARatesAnswerThatIsNoneIsRefusedWithAGermanReason) {
    const QByteArray good = RatesDocument();
    // Each copy differs from the good document in one place, so the refusal can only come from
    // that change.
    QByteArray zero = good, negative = good, word = good, noDay = good;
    zero.replace("rate='1.0163'", "rate='0'");
    negative.replace("rate='1.0163'", "rate='-1.0163'");
    word.replace("rate='1.0163'", "rate='n/a'");
    // The attribute gets another name: the rates are all there, but without a day they count as no
    // rates.
    noDay.replace("time='2022-07-08'", "zeit='2022-07-08'");
    // The HTML page is well-formed XML and so fails only for having no rates, while the garbage
    // and the empty answer already fail as XML. A bad rate is quoted in the reason as it stood in
    // the document.
    const struct {
        QByteArray document;
        const char* reason;
    } cases[] = {
        {"<html><body><h1>Wartungsarbeiten</h1></body></html>",
         "Die Antwort enthält keine Wechselkurse (kein <Cube time=…>)."},
        {"\x01\x02 garbage <<<", "Die Antwort ist kein XML-Dokument."},
        {"", "Die Antwort ist kein XML-Dokument."},
        {zero, "Der Kurs für USD „0“ ist keine Zahl über 0."},
        {negative, "Der Kurs für USD „-1.0163“ ist keine Zahl über 0."},
        {word, "Der Kurs für USD „n/a“ ist keine Zahl über 0."},
        {noDay, "Die Antwort enthält keine Wechselkurse (kein <Cube time=…>)."},
    };
    for (const auto& c : cases) {
        ExchangeRates rates;
        QString reason;
        EXPECT_FALSE(RatesFile::Parse(c.document, rates, reason)) << c.reason;
        EXPECT_EQ(reason, QString::fromUtf8(c.reason));
    }
    ExchangeRates rates;
    QString reason;
    ASSERT_TRUE(RatesFile::Parse(good, rates, reason));
    // The untouched document goes through, so the refusals above are not due to the fixture
    // itself.
    EXPECT_EQ(rates.day, QDate(2022, 7, 8));
    EXPECT_EQ(rates.Count(), 10);
    EXPECT_EQ(rates.PerEuro("USD"), 1.0163);
}

TEST(Currency, TheLastPublicationIsAWorkingDayAfterFourInFrankfurt) {
    // The times are given in UTC. Frankfurt is two hours ahead in July, so its four o'clock is
    // 14:00 here.
    const auto at = [](const char* utc) { return QDateTime::fromString(QLatin1String(utc), Qt::ISODate); };
    // One minute before the hour the rates of Thursday are still the latest; two minutes later it
    // is those of Friday.
    EXPECT_EQ(RatesUpdate::LastPublication(at("2022-07-08T13:59:00Z")), QDate(2022, 7, 7)); // Fri 15:59 CEST
    EXPECT_EQ(RatesUpdate::LastPublication(at("2022-07-08T14:01:00Z")), QDate(2022, 7, 8));
    EXPECT_EQ(RatesUpdate::LastPublication(at("2022-07-10T12:00:00Z")), QDate(2022, 7, 8)); // Sunday
    // 11:00 in Frankfurt: the rates of Monday are not out yet and the weekend has none, so it goes
    // back to Friday.
    EXPECT_EQ(RatesUpdate::LastPublication(at("2022-07-11T09:00:00Z")), QDate(2022, 7, 8)); // Monday morning
}

namespace {

// A program directory with ecb.ini pointed at a local server, and a list
// holding one security in dollars.
class RatesRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The handler runs on a thread of the server while the test changes the answer, so both
        // take answerMutex.
        server.Get("/stats/eurofxref/eurofxref-daily.xml",
                   [this](const httplib::Request&, httplib::Response& res) {
                       QMutexLocker lock(&answerMutex);
                       res.status = status;
                       res.set_content(answer.toStdString(), "text/xml");
                   });
        // Has to run before Settings.ini is written, because the server's address goes into it.
        ASSERT_TRUE(server.Start());
        // QFile::copy makes no directories, so the folder has to exist first.
        QDir().mkpath(dir.File("sources"));
        QFile::copy(QStringLiteral(TICKORA_SOURCE_DIR "/data/sources/ecb.ini"), dir.File("sources/ecb.ini"));
        // Points the source's host at the local server. The short connect timeout keeps a test
        // from waiting long on a server that is down.
        dir.Write("Settings.ini",
                  ("[Hosts]\r\necb=http://" + server.Authority() + "\r\n[Net]\r\nConnectTimeoutSeconds=2\r\n")
                      .toUtf8());
        // A holding in dollars is what makes rates necessary; the last test turns it into euro to
        // show that none are fetched then.
        AddHolding(w, {"AAPL", "USD", 10, "62.47", std::nullopt});
    }
    // Sets what the server gives from the next request on; status and body change under one lock,
    // so no request sees a mix.
    void Answer(int s, const QByteArray& body) {
        QMutexLocker lock(&answerMutex);
        status = s;
        answer = body;
    }
    // An empty result means there is nothing to tell; otherwise it is the German note for the
    // user. The time is passed in, so a test can move hours or days ahead without waiting.
    QString Refresh(const QDateTime& now) {
        HttpFetcher fetcher(Settings::Net());
        return RatesUpdate::Refresh(w, fetcher, nullptr, now);
    }
    QDate Day() {
        QMutexLocker lock(&w.Mutex());
        return w.rates.day;
    }

    // 20:00 in Frankfurt on a working day, so the rates of this same Monday are already due.
    const QDateTime monday = QDateTime(QDate(2022, 7, 11), QTime(18, 0), Qt::UTC);
    TempProgramDir dir;
    TestHttpServer server;
    MessageRecorder messages;
    WatchList w;
    QMutex answerMutex;
    int status = 200;
    QByteArray answer;
};

// The rates stay those of the fixture and only the day changes, so a test can tell by the day
// which document is in use.
QByteArray OfDay(const char* day) {
    QByteArray d = RatesDocument();
    d.replace("2022-07-08", day);
    return d;
}

} // namespace

TEST_F(RatesRun, FetchedRatesAreKeptAndUsedWhenTheSourceIsDown) {
    Answer(200, OfDay("2022-07-11"));
    EXPECT_EQ(Refresh(monday), QString());
    EXPECT_EQ(Day(), QDate(2022, 7, 11));
    EXPECT_EQ(dir.Read("Wechselkurse.xml"), OfDay("2022-07-11")) << "kept as it came";
    // Two hours later no newer publication is due, so the rates of Monday still count as the
    // latest.
    EXPECT_EQ(Refresh(monday.addSecs(7200)), QString()) << "fresh: not asked again";
    EXPECT_EQ(server.RequestCount(), 1);

    // The next start: the kept rates are read, the source is down.
    WatchList again;
    // A new list without rates, as after a restart. Its holding is in pence, so it needs a rate
    // for the pound.
    AddHolding(again, {"VOD.L", "GBp", 1, "12345", std::nullopt});
    server.Stop();
    HttpFetcher fetcher(Settings::Net());
    // Tuesday at 20:00 in Frankfurt: newer rates are due, so the source is asked and does not
    // answer.
    const QString note = RatesUpdate::Refresh(again, fetcher, nullptr, monday.addDays(1));
    EXPECT_EQ(note, QStringLiteral("Die Wechselkurse wurden nicht erneuert (127.0.0.1 nicht erreichbar); es "
                                   "gelten die vom 11.07.2022."));
    EXPECT_EQ(again.rates.day, QDate(2022, 7, 11));
    // The name of the source is there as well, though these rates came from the kept file and not
    // from an answer.
    EXPECT_EQ(again.rates.sourceName, QStringLiteral("EZB"));
    // The kept rates are in use and not just loaded: the pence holding finds its rate.
    EXPECT_TRUE(RatesUpdate::MissingRateNotes(again).isEmpty());
    EXPECT_EQ(messages.Count(), 0) << "a rates fetch shows no box";
}

TEST_F(RatesRun, ADamagedAnswerLeavesTheKeptRatesAsTheyWere) {
    // Rates of Friday, while Monday evening calls for newer ones, so each refresh below has a
    // reason to ask.
    dir.Write("Wechselkurse.xml", OfDay("2022-07-08"));
    // The reasons stand here without their closing full stop, because the note puts them in
    // brackets in the middle of a sentence.
    const struct {
        int status;
        QByteArray body;
        const char* reason;
    } cases[] = {
        {200, "<html><body>Bitte später</body></html>",
         "Die Antwort enthält keine Wechselkurse (kein <Cube time=…>)"},
        {200, "%PDF garbage", "Die Antwort ist kein XML-Dokument"},
        {200, QByteArray(OfDay("2022-07-11")).replace("rate='1.0163'", "rate='0'"),
         "Der Kurs für USD „0“ ist keine Zahl über 0"},
        {503, "", "127.0.0.1 antwortete mit Status 503"},
    };
    int hour = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        Answer(c.status, c.body);
        // Each case is one hour after the one before, which is long enough for a source that
        // failed to be asked again.
        EXPECT_EQ(Refresh(monday.addSecs(3600 * hour++)),
                  QStringLiteral("Die Wechselkurse wurden nicht erneuert (%1); es gelten die vom 08.07.2022.")
                      .arg(QString::fromUtf8(c.reason)));
        EXPECT_EQ(Day(), QDate(2022, 7, 8));
        // Compared byte for byte: a refused answer must not replace the kept file, or the next
        // start would have no rates.
        EXPECT_EQ(dir.Read("Wechselkurse.xml"), OfDay("2022-07-08"));
    }
    EXPECT_EQ(server.RequestCount(), 4) << "once an hour";
    // hour is 4 by now, so this is 3:59 after the start and 59 minutes after the last try at 3:00.
    // The wait also holds back the note.
    EXPECT_EQ(Refresh(monday.addSecs(3600 * hour - 60)), QString()) << "not again within the hour";
    EXPECT_EQ(server.RequestCount(), 4);
}

TEST_F(RatesRun, NoHoldingInAnotherCurrencyAsksForNoRates) {
    {
        // The block releases the lock before Refresh is called with the same list.
        QMutexLocker lock(&w.Mutex());
        w.entries[0]->EditQuote().currency = "EUR";
    }
    // A good answer stands ready, so a request made by mistake would succeed and show in the count
    // and in the kept file.
    Answer(200, OfDay("2022-07-11"));
    EXPECT_EQ(Refresh(monday), QString());
    EXPECT_EQ(server.RequestCount(), 0);
    EXPECT_FALSE(QFile::exists(dir.File("Wechselkurse.xml")));
}
