// One update against the market simulator, with the shipped scripts and the
// program's own fetch and update code: every figure arrives as the simulator
// served it, every news provider yields its headlines, every fault ends as the
// fetcher and the update runs report it.
#include "MarketSimulator.h"
#include "MessageRecorder.h"
#include "TestDirs.h"

#include "model/StringTable.h"
#include "model/WatchList.h"
#include "storage/ConfigFile.h"
#include "update/UpdateRuns.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>

namespace {

// Starts the simulator at a fixed time, so the figures compared do not depend on when the test
// runs. Further options follow the time.
QStringList Frozen(QStringList more = {}) {
    return QStringList{QStringLiteral("--time"), QString::number(MarketSimulator::FrozenTime)} + more;
}

// What a German page shows as 1.234,56 arrives as 1234.56; the volume-like
// figure (slot 6) only loses its points.
QString Figure(QString german) {
    // The points have to go first. With the steps swapped, 1.234,56 would become 1.234.56 and then
    // 123456, losing its decimal places.
    german.remove(QLatin1Char('.'));
    return german.replace(QLatin1Char(','), QLatin1Char('.'));
}
QString Count(QString german) {
    return german.remove(QLatin1Char('.'));
}

// Both Served() and Stored() fill this by position, as lists in braces. Moving a member means
// changing both, and since all are strings the compiler would not notice a mix-up.
struct Expected {
    QString name, time, price, change, previousClose, low, high, openPrice, wkn, extra1, extra2, extra3;
};

// The figures the simulator serves for one security on the page its service uses.
Expected Served(const MarketSimulator& market, const QuoteEntry& e) {
    // Stays empty when the simulator's answer does not have the shape expected, so callers check
    // the price before they compare.
    Expected x;
    if (e.IsGermanExchange()) {
        // The WKN page is asked with the service symbol, the detail page with the symbol itself.
        const QString asked = e.HasWknSymbol() ? e.GetServiceSymbol() : e.symbol;
        const QList<QStringList> rows = market.Inspect(QStringLiteral("/sim/quotes?service=de&s=") + asked);
        // Exactly one row of thirteen columns is required, because the lines below read up to
        // r[12].
        if (rows.size() != 1 || rows[0].size() != 13)
            return x;
        const QStringList& r = rows[0];
        // The columns are picked in the order of Expected, not of the page: low and high come from
        // 8 and 9, the opening price from 12. Column 7 is a count and goes through Count(), the
        // other figures through Figure().
        x = {r[1],         r[3],          Figure(r[4]), Figure(r[5]), Figure(r[6]),  Figure(r[8]),
             Figure(r[9]), Figure(r[12]), r[2],         Count(r[7]),  Figure(r[10]), Figure(r[11])};
    } else if (e.IsUsExchange()) {
        // The US file already writes its figures with a decimal point, so they are taken over
        // unconverted.
        const QList<QStringList> rows = market.Inspect(
            QStringLiteral("/sim/quotes?service=us&f=sl1d1t1c1ohgv&s=") + e.GetServiceSymbol());
        if (rows.size() != 1 || rows[0].size() != 9)
            return x;
        const QStringList& r = rows[0];
        // symbol, last, date, time, change, open, high, low, volume: the symbol stands in for the name.
        x.name = r[0];
        // The date in column 2 is not used. Previous close, wkn and the last two extra figures
        // stay empty, and the comparison then demands that the entry has them empty too.
        x.price = r[1];
        x.time = r[3];
        x.change = r[4];
        x.openPrice = r[5];
        x.high = r[6];
        x.low = r[7];
        x.extra1 = r[8];
    }
    return x;
}

Expected Stored(const QuoteEntry& e) {
    return {e.Quote().name,          e.Quote().time,         e.Quote().price,        e.Quote().change,
            e.Quote().previousClose, e.Quote().low,          e.Quote().high,         e.Quote().openPrice,
            e.Quote().wkn,           e.Quote().extraFigure1, e.Quote().extraFigure2, e.Quote().extraFigure3};
}

// The three lists run in parallel, so a field must have the same place in each. Otherwise a
// failure names the wrong field.
void ExpectSame(const Expected& stored, const Expected& served, const QString& symbol) {
    const QStringList names{"name", "time",      "price", "change",       "previousClose", "low",
                            "high", "openPrice", "wkn",   "extraFigure1", "extraFigure2",  "extraFigure3"};
    const QStringList a{stored.name,          stored.time,   stored.price,  stored.change,
                        stored.previousClose, stored.low,    stored.high,   stored.openPrice,
                        stored.wkn,           stored.extra1, stored.extra2, stored.extra3};
    const QStringList b{served.name,          served.time,   served.price,  served.change,
                        served.previousClose, served.low,    served.high,   served.openPrice,
                        served.wkn,           served.extra1, served.extra2, served.extra3};
    // EXPECT rather than ASSERT, so one run reports every field that differs for the symbol.
    for (qsizetype i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i].toStdString(), b[i].toStdString())
            << symbol.toStdString() << " " << names[i].toStdString();
}

class MarketUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp() keeps the test body from running, so no update is tried
        // without a simulator.
        ASSERT_TRUE(market.IsRunning()) << market.StartError().toStdString();
        market.WriteSettings(dir.Path());
    }
    QStringList Symbols(WatchList& w) {
        QStringList out;
        for (const QuoteEntry* e : w.entries)
            out.append(e->symbol);
        return out;
    }

    // Method, path and query, user agent of each request the simulator received.
    QStringList Log() const {
        // Reads the whole log again at each call. Requests are separated by line ends, and the
        // empty part after the last one is skipped.
        return QString::fromUtf8(dir.Read(QStringLiteral("market.log")))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Must stay ahead of market, whose log path is taken from it. Members are built in the order
    // they are declared.
    TempProgramDir dir{true};
    MarketSimulator market{Frozen({QStringLiteral("--log"), dir.File(QStringLiteral("market.log"))})};
    MessageRecorder messages;
};

} // namespace

TEST_F(MarketUpdate, SampleListGetsEveryFigureOfItsService) {
    WatchList w;
    ConfigFile(w).ImportQuoteList(dir.File(QStringLiteral("Beispiel.tkl")));
    // Checked before the update, so a message counted later comes from the run and not from the
    // import.
    ASSERT_EQ(messages.Count(), 0) << messages.Texts().join(QLatin1Char('|')).toStdString();
    // The sample list holds tickers; the WKN service gets securities of its own.
    w.InsertCategory(QStringLiteral("WKN"), -1);
    for (const char* wknSymbol : {"714300.FSE", "582100.FSE"})
        w.FindOrAddStock(QString::fromLatin1(wknSymbol));
    int wkn = 0, detail = 0, us = 0, expensive = 0;
    for (const QuoteEntry* e : w.entries) {
        if (e->IsCategory())
            continue;
        // Each condition adds 0 or 1. Together they sort the entries by the three services: WKN
        // page, detail page and US file.
        wkn += e->IsGermanExchange() && e->HasWknSymbol();
        detail += e->IsGermanExchange() && !e->HasWknSymbol();
        us += e->IsUsExchange();
    }
    // Unless all three services have entries, the comparisons further down would pass without
    // testing one of them.
    ASSERT_GT(wkn, 0);
    ASSERT_GT(detail, 0);
    ASSERT_GT(us, 0);

    EXPECT_EQ(QuoteUpdateRun(&w), 0);
    EXPECT_EQ(messages.Count(), 0) << messages.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(w.statusText, LoadText(IDS_UPDATE_FINISHED));
    // One request per service (the list is shorter than a batch), at the pages the simulator serves.
    QStringList wknSymbols, detailPieces, usSymbols;
    // The expected queries are built in the order of the list. The detail page takes pieces that
    // bring their own "&", so they are joined without a separator, while the other two join their
    // symbols with a plus sign.
    for (const QuoteEntry* e : w.entries) {
        if (e->IsGermanExchange() && e->HasWknSymbol())
            wknSymbols.append(e->GetServiceSymbol());
        else if (e->IsGermanExchange())
            detailPieces.append(QStringLiteral("&set+") + e->symbol + QStringLiteral("=on"));
        else if (e->IsUsExchange())
            usSymbols.append(e->GetServiceSymbol());
    }
    // Begins with a tab because the agent is the third field of a log line.
    const QString agent = QStringLiteral("\tMozilla/4.0 (compatible; MSIE 4.01; Windows NT)");
    // The complete log is compared, so one request too many or a different order of services fails
    // as well.
    EXPECT_EQ(Log(), (QStringList{
                         "GET\t/q?&d=t&s=" + wknSymbols.join('+') + agent,
                         "GET\t/dab/channel/detailanz_main.html?" + detailPieces.join(QString()) + agent,
                         "GET\t/d/quotes.csv?e=.csv&f=sl1d1t1c1ohgv&s=" + usSymbols.join('+') + agent,
                     }));
    for (const QuoteEntry* e : w.entries) {
        if (e->IsCategory()) {
            EXPECT_TRUE(e->Quote().price.isEmpty());
            continue;
        }
        const Expected served = Served(market, *e);
        // Served() returns empty fields if the page had the wrong shape. This stops the test
        // before empty fields are compared with empty ones.
        ASSERT_FALSE(served.price.isEmpty()) << e->symbol.toStdString();
        ExpectSame(Stored(*e), served, e->symbol);
        EXPECT_FALSE(e->Quote().price.contains(QLatin1Char(','))) << e->symbol.toStdString();
        // Counts prices of 1000 and more, where the page writes a thousands point. One at least is
        // needed to show that the point is removed.
        expensive += e->Quote().price.toDouble() >= 1000;
    }
    EXPECT_GT(expensive, 0) << "the sample list should show a price above 1.000";

    // A minute later every price has moved.
    QStringList before;
    // Categories are included with their empty price, so that the positions match those in
    // w.entries.
    for (const QuoteEntry* e : w.entries)
        before.append(e->Quote().price);
    market.Advance(60);
    QuoteUpdateRun(&w);
    // The same list was updated a second time, so a changed price also shows that the run replaces
    // a figure already stored.
    for (qsizetype i = 0; i < w.entries.size(); ++i) {
        if (!w.entries[i]->IsCategory()) {
            EXPECT_NE(w.entries[i]->Quote().price, before[i]) << w.entries[i]->symbol.toStdString();
        }
    }
}

TEST_F(MarketUpdate, UmlautsEntitiesAndUnknownSymbols) {
    WatchList w;
    // 444444 is "Bäckerei Groß & Söhne KGaA": an umlaut, an ß and an escaped "&".
    for (const char* s :
         {"444444.FSE", "BGSK.ETR", "UNKNOWN1.FSE", "UNKNOWNA.ETR", "UNKNOWNU.NAS", "ZZTOP.TO"})
        w.FindOrAddStock(QString::fromLatin1(s));
    QuoteUpdateRun(&w);
    EXPECT_EQ(messages.Count(), 0);
    // The same company is asked for by two symbols, 444444.FSE and BGSK.ETR, and the umlaut, the ß
    // and the "&" must come out alike for both.
    EXPECT_EQ(w.entries[0]->Quote().name, QStringLiteral("Bäckerei Groß & Söhne KGaA"));
    EXPECT_EQ(w.entries[1]->Quote().name, QStringLiteral("Bäckerei Groß & Söhne KGaA"));
    // The German pages have no row for an unknown symbol; the US file answers N/A.
    EXPECT_TRUE(w.entries[2]->Quote().price.isEmpty());
    EXPECT_TRUE(w.entries[3]->Quote().price.isEmpty());
    EXPECT_EQ(w.entries[4]->Quote().name, QStringLiteral("UNKNOWNU"));
    // N/A as the last price is stored as 0.00, while change and time keep the text. A price that
    // is not empty therefore does not prove that a US symbol is known.
    EXPECT_EQ(w.entries[4]->Quote().price, QStringLiteral("0.00"));
    EXPECT_EQ(w.entries[4]->Quote().change, QStringLiteral("N/A"));
    EXPECT_EQ(w.entries[4]->Quote().time, QStringLiteral("N/A"));
    // The name keeps its .TO here, whereas UNKNOWNU above has lost its .NAS.
    EXPECT_EQ(w.entries[5]->Quote().name, QStringLiteral("ZZTOP.TO"));
    EXPECT_FALSE(w.entries[5]->Quote().price.isEmpty());
}

TEST_F(MarketUpdate, EveryNewsProviderYieldsItsHeadlines) {
    struct Provider {
        const char* name;
        const char* script;
        const char* path;
        // Chooses which of the simulator's two addresses serves the page. The URL, the headlines,
        // the root of the links and the article request below all have to agree on it.
        bool informer;
    };
    // Most entries share wso.tsd and differ in the query alone, so they also test that one script
    // copes with several pages.
    const Provider providers[] = {
        {"Heise News", "heise_pda.tsd", "/pda/newsticker/", false},
        {"Teledata Finanzews", "afxnews.tsd", "/de/news/alle/main.html", true},
        {"ZDF MSNBC", "zdf.tsd", "/modules/ticker/ticker.txt", false},
        {"w:o Marktberichte", "wso.tsd", "/ws/news/news/main.php?action=overview&id=5", false},
        {"w:o Exclusiv", "wso.tsd", "/ws/news/news/main.php?action=overview&id=8", false},
        {"w:o Finanznews", "wso.tsd", "/ws/news/news/main.php?action=overview&id=6", false},
        {"w:o Trading News", "wso.tsd", "/ws/news/news/main.php?action=overview&id=19", false},
        {"w:o Chartanalysen", "wso.tsd", "/ws/news/news/main.php?action=overview&id=10", false},
        {"w:o Ad-Hoc", "wso.tsd", "/ws/news/news/main.php?action=overview&id=11", false},
        {"w:o Presseschau", "wso.tsd", "/ws/news/news/main.php?action=overview&id=12", false},
        {"w:o Neuer Markt", "wso.tsd", "/ws/news/news/main.php?action=segment&id=4", false},
        {"w:o Internet Research", "wso.tsd", "/ws/news/news/main.php?action=branche&id=85", false},
        {"w:o ZDNET", "wso.tsd", "/ws/news/news/main.php?action=overview&id=13", false},
        {"RSS", "rss.tsd", "/rss/news.xml", false},
    };
    QSet<QString> firstTitles;
    int withUmlaut = 0;
    for (const Provider& p : providers) {
        SCOPED_TRACE(p.name);
        const QString path = QString::fromLatin1(p.path);
        // A new list for each provider, so headlines of the previous one cannot pass for this
        // one's.
        WatchList w;
        w.newsName = QString::fromLatin1(p.name);
        w.newsTsd = QString::fromLatin1(p.script);
        w.newsUrl = p.informer ? market.InformerUrl(path) : market.Url(path);
        EXPECT_EQ(NewsUpdateRun(&w), 0);
        EXPECT_EQ(messages.Count(), 0) << messages.Texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(w.statusText, LoadText(IDS_UPDATE_FINISHED));
        // What the simulator serves for this page, a title and a link per headline, as the measure
        // for what the script found.
        const QList<QStringList> served = market.Headlines(path, p.informer);
        ASSERT_GE(served.size(), 8);
        // Has to be fatal, since the loop below uses one index for both lists. Titles must match
        // in order as well as in number.
        ASSERT_EQ(w.newsItems.size(), served.size());
        // Ends in a slash. The article path further down starts one character before the end of
        // root, so it keeps that slash: a link of root plus a.html gives /a.html.
        const QString root = QStringLiteral("http://") +
                             (p.informer ? market.InformerAuthority() : market.Authority()) +
                             QLatin1Char('/');
        for (qsizetype i = 0; i < served.size(); ++i) {
            EXPECT_EQ(w.newsItems[i]->title, served[i][0]);
            EXPECT_EQ(w.newsItems[i]->link, served[i][1]);
            EXPECT_TRUE(w.newsItems[i]->link.startsWith(root)) << w.newsItems[i]->link.toStdString();
            // Adds 1 for a title with an umlaut, an ß or German quotation marks. The total is
            // checked after the loop, as a single provider may have few.
            withUmlaut += served[i][0].contains(QRegularExpression(QStringLiteral("[äöüÄÖÜß„“]")));
        }
        // The first titles go into a set, so equal ones count once. More than eight of the
        // fourteen must differ.
        firstTitles.insert(w.newsItems[0]->title);
        // The link leads to the article.
        const QString articlePath = w.newsItems[0]->link.mid(root.size() - 1);
        EXPECT_FALSE(market.Get(articlePath, p.informer).isEmpty()) << articlePath.toStdString();
    }
    EXPECT_GT(withUmlaut, 20);
    EXPECT_GT(firstTitles.size(), 8) << "the pages are told apart";
}

TEST_F(MarketUpdate, RssFeedTitlesOnlyFromItems) {
    WatchList w;
    w.newsTsd = QStringLiteral("rss.tsd");
    w.newsUrl = market.Url(QStringLiteral("/rss/news.xml"));
    NewsUpdateRun(&w);
    // Without headlines the loop below would check nothing and the test would pass.
    ASSERT_FALSE(w.newsItems.isEmpty());
    for (const NewsItem* n : w.newsItems) {
        // The feed's own title and that of its image stand outside the items and must not turn up
        // as headlines. The next two checks make sure that the CDATA markers around a title are
        // gone.
        EXPECT_FALSE(n->title.contains(QStringLiteral("Tickora Markt"))) << "channel title or image";
        EXPECT_FALSE(n->title.contains(QStringLiteral("CDATA")));
        EXPECT_FALSE(n->title.contains(QStringLiteral("]]>")));
    }
}

namespace {

// Builds the message the fetcher should give by filling the program's own text, so a change of
// wording needs no change here. The host stands without its port.
QString ServerError(int status) {
    return LoadText(IDS_SERVER_ERROR_CODE)
        .replace(QStringLiteral("%s"), QStringLiteral("127.0.0.1"))
        .replace(QStringLiteral("%d"), QString::number(status));
}

// The text must be longer than its opening and its hint together. That proves that something, the
// reason of the failure, stands between them.
bool IsInternetError(const QString& text) {
    return text.startsWith(LoadText(IDS_INTERNET_ERROR)) && text.endsWith(Literals::InternetErrorHint) &&
           text.size() > LoadText(IDS_INTERNET_ERROR).size() + Literals::InternetErrorHint.size();
}

class MarketFaults : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(market.IsRunning()) << market.StartError().toStdString();
        // The limit is a quarter of the 400000 bytes the simulator sends as its oversized body,
        // while ordinary pages must stay below it.
        market.WriteSettings(dir.Path(), {{QStringLiteral("MaxPageBytes"), QStringLiteral("100000")}});
    }
    // The paths and queries the simulator received so far.
    QStringList Requests() const { return MarketSimulator::LoggedRequests(logPath); }

    // Declared ahead of the path and the simulator that use it. Destruction runs backwards, so the
    // simulator is gone before its log directory is removed.
    QTemporaryDir logDir;
    const QString logPath = logDir.filePath(QStringLiteral("market.log"));
    TempProgramDir dir{true};
    // A stalled answer takes 30 seconds, twice the 15 that the tests allow a run. The run has to
    // give up by itself to pass.
    MarketSimulator market{
        Frozen({QStringLiteral("--stall-seconds"), QStringLiteral("30"), QStringLiteral("--huge-bytes"),
                QStringLiteral("400000"), QStringLiteral("--log"), logPath})};
    MessageRecorder messages;
};

} // namespace

// Part of the list fails: the fetcher's message, then the run goes on as the
// status of the last request allows (an HTTP status lets the later services
// run, an internet error stops them).
TEST_F(MarketFaults, QuoteServiceFaults) {
    enum Kind { Status, InternetError };
    // One run over a few symbols and how it must end: the message, the closing status, the symbols
    // with a price and the number of requests that reached the simulator.
    struct Case {
        const char* what;
        QStringList symbols;
        Kind kind;
        int httpStatus;
        bool finished; // "Update beendet." at the end
        QStringList filled;
        int requests;
    };
    // Symbols are chosen so that the services are asked in the order WKN page, detail page, US
    // file. A 302 on the first still leads to all 3 requests, while a dropped connection there
    // ends the run after 1. A 500 on the last keeps the earlier figures but closes without "Update
    // beendet.".
    const Case cases[] = {
        {"302 on the WKN page",
         {"990302.ETR", "MUBA.ETR", "BLWS.NAS"},
         Status,
         302,
         true,
         {"MUBA.ETR", "BLWS.NAS"},
         3},
        {"404 on the detail page",
         {"111111.ETR", "FAULT404.ETR", "BLWS.NAS"},
         Status,
         404,
         true,
         {"111111.ETR", "BLWS.NAS"},
         3},
        {"500 on the US file, the last request",
         {"111111.ETR", "FAULT500.NAS"},
         Status,
         500,
         false,
         {"111111.ETR"},
         2},
        {"dropped connection on the WKN page",
         {"990001.ETR", "MUBA.ETR", "BLWS.NAS"},
         InternetError,
         0,
         false,
         {},
         1},
        {"stall on the detail page",
         {"111111.ETR", "FAULTSTALL.ETR", "BLWS.NAS"},
         InternetError,
         0,
         false,
         {"111111.ETR"},
         2},
        {"oversized body of the US file",
         {"111111.ETR", "FAULTHUGE.TO"},
         InternetError,
         0,
         false,
         {"111111.ETR"},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.Clear();
        // The log grows through all cases, so a case's own requests are the difference from this
        // count.
        const qsizetype before = Requests().size();
        WatchList w;
        for (const QString& s : c.symbols)
            w.FindOrAddStock(s);
        // The steady clock is not affected when the system time is set during the run.
        const auto start = std::chrono::steady_clock::now();
        QuoteUpdateRun(&w);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
        // Fatal, because first() below needs a message to be there.
        ASSERT_EQ(messages.Count(), 1) << messages.Texts().join(QLatin1Char('|')).toStdString();
        const QString text = messages.Texts().first();
        if (c.kind == Status) {
            EXPECT_EQ(text, ServerError(c.httpStatus));
        } else {
            EXPECT_TRUE(IsInternetError(text)) << text.toStdString();
        }
        EXPECT_EQ(w.statusText, LoadText(c.finished ? IDS_UPDATE_FINISHED : IDS_NO_CONNECTION));
        // Works in both directions: the symbols listed must have a price, and the others must have
        // none.
        for (const QuoteEntry* e : w.entries)
            EXPECT_EQ(!e->Quote().price.isEmpty(), c.filled.contains(e->symbol)) << e->symbol.toStdString();
        EXPECT_EQ(Requests().size() - before, c.requests);
    }
    // Redirections are not followed.
    EXPECT_FALSE(Requests().contains(QStringLiteral("/umgeleitet.html")));
}

TEST_F(MarketFaults, NewsFaultsKeepTheHeadlines) {
    WatchList w;
    w.newsTsd = QStringLiteral("wso.tsd");
    w.newsUrl = market.Url(QStringLiteral("/ws/news/news/main.php?action=overview&id=5"));
    NewsUpdateRun(&w);
    // The starting point for the faults below: eight headlines from a successful run, which each
    // failed run has to leave in place.
    ASSERT_EQ(w.newsItems.size(), 8);
    // A copy of the text, not a pointer to the item, so it stays valid even if a run replaces the
    // items.
    const QString first = w.newsItems[0]->title;
    struct Case {
        const char* fault;
        bool internetError;
    };
    // The name of the fault serves twice: as the query value that makes the simulator fail and,
    // for "302" and "500", as the status expected in the message.
    for (const Case& c : {Case{"302", false}, Case{"500", false}, Case{"drop", true}, Case{"stall", true}}) {
        SCOPED_TRACE(c.fault);
        messages.Clear();
        w.newsUrl = market.Url(QStringLiteral("/ws/news/news/main.php?action=overview&id=5&fault=") +
                               QString::fromLatin1(c.fault));
        const auto start = std::chrono::steady_clock::now();
        NewsUpdateRun(&w);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
        ASSERT_EQ(messages.Count(), 1);
        if (c.internetError) {
            EXPECT_TRUE(IsInternetError(messages.Texts().first())) << messages.Texts().first().toStdString();
        } else {
            EXPECT_EQ(messages.Texts().first(), ServerError(QString::fromLatin1(c.fault).toInt()));
        }
        // There is a single request here, so an HTTP status also ends in "no connection". In the
        // quote run, a later service that succeeds can still finish the update.
        EXPECT_EQ(w.statusText, LoadText(IDS_NO_CONNECTION));
        // The same list goes through all four faults, so headlines lost in one round would be
        // missing in the next ones too.
        ASSERT_EQ(w.newsItems.size(), 8);
        EXPECT_EQ(w.newsItems[0]->title, first);
    }
}
