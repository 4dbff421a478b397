/*
 * Builds the replies of a simulated set of quote, chart, news and exchange-rate services. Serve
 * picks a page builder by path; the builder reads the raw query through QueryValue, PlusSymbols or
 * SetSymbols, asks the Market for securities and figures, and formats them as HTML, CSV, JSON, XML
 * or plain text. No builder stores anything: headlines are worked out again from the seed, the
 * feed name and the hour, so an article link carries just an hour and an index. FaultOf stands
 * beside Serve and merely names the fault that a request asks for.
 */
#include "Pages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace market {

namespace {

// TitlesAt hashes an entry's position here, not its text, so reordering or inserting entries
// changes which headlines a given seed and hour yield. The pool has to stay at least as long as
// the largest FeedSize (15), or that feed comes out shorter.
const std::vector<std::string> kHeadlinePool = {
    "DAX schließt fester – Autowerte gefragt",
    "Ölpreis steigt auf Jahreshoch",
    "Euro gibt gegenüber dem Dollar nach",
    "Bundesbank: Konjunktur gewinnt an Schwung",
    "Musterbau übertrifft die Gewinnerwartungen deutlich",
    "Süddeutsche Mühlenwerke kündigt Aktienrückkauf an",
    "Anleger flüchten aus Technologiewerten",
    "EZB lässt den Leitzins unverändert",
    "Rheintal Energie erhöht die Dividende",
    "Großbank plant Übernahme eines Versicherers",
    "Ifo-Geschäftsklima überraschend gestiegen",
    "Chipwerte unter Druck nach schwachen Prognosen",
    "Goldpreis fällt auf Dreimonatstief",
    "Börsengang der Nordlicht Öl AG zwölffach überzeichnet",
    "Analysten stufen Bäckerei Groß & Söhne auf „Kaufen“",
    "Mobilfunklizenzen: Versteigerung bringt Milliarden",
    "Hauptversammlung billigt Fusion der Stahlkocher",
    "US-Börsen: Nasdaq erholt sich von Verlusten",
    "Arbeitslosenzahl sinkt unter vier Millionen",
    "Maschinenbauer meldet Rekordaufträge aus Übersee",
    "Biotech-Firma erhält Zulassung für neuen Wirkstoff",
    "Kursrutsch bei Internet-Händlern hält an",
    "Versorger profitieren von höheren Strompreisen",
    "Bauzinsen auf dem niedrigsten Stand seit Jahren",
    "Gewinnwarnung drückt Aktie um 15 Prozent",
    "Inflationsrate im Euroraum bei 2,1 Prozent",
    "Fondsgesellschaften melden kräftige Zuflüsse",
    "Softwarehaus verdoppelt den Umsatz im Quartal",
    "Japanische Börse schließt uneinheitlich",
    "Übernahmegerüchte beflügeln Brauereiaktien",
    "Verbraucherpreise: Heizöl spürbar teurer",
    "Telekom-Aktie fällt auf Tief seit dem Börsengang",
    "Handelsbilanz: Exporte wachsen kräftig",
    "Autozulieferer streicht 800 Stellen",
    "Schweizer Franken so stark wie nie",
    "Rohstoffwerte führen die Gewinnerliste an",
    "Nebenwerte-Index erreicht Rekordhoch",
    "Rendite zehnjähriger Bundesanleihen fällt",
    "Offene Immobilienfonds öffnen wieder für Anleger",
    "Reederei Rügen: „Wir sind gut durch das Jahr gekommen“",
};

// The action and the id together form the feed name "wo-<action>-<id>", for instance
// "wo-overview-5"; the action alone is shared by several rows. Neither may contain a '-', because
// Serve splits the newsid of an article link at the hyphens and expects exactly four parts.
struct WoCategory {
    const char* action;
    const char* id;
    const char* title;  // the page's heading
    const char* prefix; // in front of each headline
};
// A row here is enough to serve a new category: FeedOf accepts it, TitlesAt prefixes its headlines
// and Index links to it, in the order of this table. The titles go into the HTML unescaped.
const WoCategory kWoCategories[] = {
    {"overview", "5", "Marktberichte", "Marktbericht"},  {"overview", "8", "Exclusiv", "Exklusiv"},
    {"overview", "6", "Finanznews", "Finanzen"},         {"overview", "19", "Trading News", "Trading"},
    {"overview", "10", "Chartanalysen", "Chartanalyse"}, {"overview", "11", "Ad-Hoc", "Ad-hoc"},
    {"overview", "12", "Presseschau", "Presse"},         {"segment", "4", "Neuer Markt", "Neuer Markt"},
    {"branche", "85", "Internet Research", "Internet"},  {"overview", "13", "ZDNET", "ZDNet"},
};

// Gives a pointer into the static table, so nobody has to free it. Null means that the feed is not
// one of these categories: "rss" gives null, and so does "wo-overview-4", since 4 is listed under
// "segment".
const WoCategory* WoCategoryOf(const std::string& feed) {
    for (const WoCategory& c : kWoCategories)
        if (feed == std::string("wo-") + c.action + "-" + c.id)
            return &c;
    return nullptr;
}

// compare clips the range to the length of s, so a text shorter than the prefix simply compares
// unequal and needs no size check.
bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}
// The size check has to come first: with a shorter s the unsigned subtraction would wrap round and
// compare would throw std::out_of_range.
bool EndsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Cuts at the first dot, so "FAULT404.DE" becomes "FAULT404"; a symbol without a dot comes back
// whole.
std::string BaseOf(const std::string& symbol) {
    const size_t dot = symbol.find('.');
    return dot == std::string::npos ? symbol : symbol.substr(0, dot);
}

// Umlauts as named entities, as some of the pages of the time wrote them.
std::string UmlautEntities(const std::string& utf8) {
    // Expects text that HtmlEscape has already been through. Escaping afterwards would turn the
    // ampersands of these entities into text of their own.
    static const std::pair<const char*, const char*> map[] = {
        {"ä", "&auml;"}, {"ö", "&ouml;"}, {"ü", "&uuml;"},  {"Ä", "&Auml;"},
        {"Ö", "&Ouml;"}, {"Ü", "&Uuml;"}, {"ß", "&szlig;"},
    };
    std::string out = utf8;
    for (const auto& [from, to] : map) {
        const std::string f(from);
        // Searching on from pos + 1 lands inside the entity just written. That is harmless, as the
        // entities are plain ASCII and cannot contain one of the two-byte letters searched for.
        for (size_t pos = out.find(f); pos != std::string::npos; pos = out.find(f, pos + 1))
            out.replace(pos, f.size(), to);
    }
    return out;
}

// Breaks the seconds down without any time zone. Callers add the offset they want first (kCet or
// kEastern) and so get local time whatever zone the machine is set to.
struct tm Utc(int64_t t) {
    const time_t tt = time_t(t);
    struct tm out {};
    gmtime_r(&tt, &out);
    return out;
}

// Takes seconds that are already shifted to local time: the epoch itself, passed as 0 + kCet,
// gives "01:00".
std::string HourMinute(int64_t localSeconds) {
    const struct tm tm = Utc(localSeconds);
    return TwoDigits(tm.tm_hour) + ":" + TwoDigits(tm.tm_min);
}

// The struct counts months from 0 and years from 1900, hence the two additions; 0 gives
// "01.01.1970". NewsPage cuts the first six characters off this ("01.01."), so day and month must
// stay two digits each and in front.
std::string GermanDate(int64_t localSeconds) {
    const struct tm tm = Utc(localSeconds);
    return TwoDigits(tm.tm_mday) + "." + TwoDigits(tm.tm_mon + 1) + "." + std::to_string(tm.tm_year + 1900);
}

// Writes the day and month names from its own tables, as the format wants them in English whatever
// the locale. The zone is fixed text, so the argument has to be shifted by kCet for the stamp to
// name the right instant. SecurityNews passes unshifted time and overwrites the last five
// characters, so the zone must stay at the end and five characters long.
std::string Rfc822(int64_t localSeconds) {
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const struct tm tm = Utc(localSeconds);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d +0100", days[tm.tm_wday], tm.tm_mday,
                  months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

// The zone is fixed text here too, so the argument must already include kCet: 3600 gives
// "1970-01-01T01:00:00+01:00", which is the epoch.
std::string Iso8601(int64_t localSeconds) {
    const struct tm tm = Utc(localSeconds);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d+01:00", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

// One hour in seconds, the same in summer and winter; the "+0100" of Rfc822 and the "+01:00" of
// Iso8601 rely on this value.
constexpr int64_t kCet = 3600;
// Minus 18000 seconds, likewise without daylight saving time.
constexpr int64_t kEastern = -5 * 3600;

// Opens the page and leaves the body open, so each caller has to append the closing body and html
// tags. The title is inserted as it stands; a caller with text that needs escaping does that
// first, as Article does.
std::string HtmlHead(const std::string& title) {
    return "<html>\r\n<head>\r\n<title>" + title +
           "</title>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">\r\n"
           "</head>\r\n<body bgcolor=\"#ffffff\" text=\"#000000\">\r\n";
}

// Page builders assemble UTF-8 throughout and convert here, once, at the very end. A piece
// converted earlier would be converted a second time. The content type stays at Reply's default.
Reply Html(const std::string& utf8Body, int status = 200) {
    Reply r;
    r.status = status;
    r.body = ToCp1252(utf8Body);
    return r;
}

Reply NotFound() {
    return Html(HtmlHead("404 Not Found") +
                    "<h1>Not Found</h1>\r\n<p>Die angeforderte Seite gibt es nicht.</p>\r\n"
                    "</body>\r\n</html>\r\n",
                404);
}

// The symbols of a quote request, as written (upper-cased), empty ones left out.
std::vector<std::string> PlusSymbols(const std::string& query) {
    // The value is split before any decoding, so an encoded "%2B" does not separate symbols.
    // "s=abc++def" gives ABC and DEF; a missing "s" gives one empty piece, which is dropped, and
    // so an empty list. Order and duplicates are kept.
    std::vector<std::string> out;
    for (const std::string& s : Split(QueryValue(query, "s"), '+'))
        if (!s.empty())
            out.push_back(Upper(s));
    return out;
}

// Collects the symbols from the names of the parameters rather than from their values:
// "set+MUBA.ETR=on&set+RHEN.FSE=on" gives MUBA.ETR and RHEN.FSE. Pieces that do not begin with
// "set+" are passed over.
std::vector<std::string> SetSymbols(const std::string& query) {
    std::vector<std::string> out;
    for (const std::string& piece : Split(query, '&')) {
        if (!StartsWith(piece, "set+"))
            continue;
        const size_t eq = piece.find('=');
        // The 4 is the length of "set+". The subtraction cannot wrap, since those four characters
        // hold no '=' and eq is therefore at least 4. "set+=on" leaves an empty symbol, which is
        // dropped below.
        const std::string s = piece.substr(4, eq == std::string::npos ? std::string::npos : eq - 4);
        if (!s.empty())
            out.push_back(Upper(s));
    }
    return out;
}

// FaultOf and Serve both cut this prefix off by its length and take the rest of the path as the
// symbol, so the closing slash belongs to it.
const std::string kChartPath = "/v8/finance/chart/";

std::string JsonText(const std::string& utf8) {
    std::string out = "\"";
    for (const char c : utf8) {
        if (c == '"' || c == '\\')
            out += '\\';
        // The cast matters where char is signed: the bytes of an umlaut would be negative there
        // and count as control characters.
        if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// A symbol with an exchange suffix trades in Frankfurt's clock, one without in New York's.
// The currency a security is quoted in, by its exchange suffix as the chart
// service writes it: pence for London, cents for Johannesburg, agorot for Tel
// Aviv, euros for the German and other euro exchanges, dollars for the US
// (no suffix) and for crypto pairs against the dollar.
std::string CurrencyOf(const std::string& symbol) {
    // The last dot counts here, while BaseOf cuts at the first.
    const size_t dot = symbol.rfind('.');
    if (dot == std::string::npos)
        return "USD";
    static const std::pair<const char*, const char*> bySuffix[] = {
        {"L", "GBp"},  {"JO", "ZAc"},  {"TA", "ILA"},  {"SW", "CHF"}, {"CO", "DKK"}, {"OL", "NOK"},
        {"ST", "SEK"}, {"TO", "CAD"},  {"V", "CAD"},   {"JK", "IDR"}, {"T", "JPY"},  {"HK", "HKD"},
        {"AX", "AUD"}, {"NAS", "USD"}, {"NYS", "USD"}, {"US", "USD"},
    };
    // Upper-casing makes the suffix match in either case: "ABC.l" and "ABC.L" both give GBp.
    const std::string suffix = Upper(symbol.substr(dot + 1));
    for (const auto& [code, currency] : bySuffix)
        if (suffix == code)
            return currency;
    // DE and F are not in the table and get their euros here, as does every other suffix it lacks.
    return "EUR";
}

// Looks just for a dot, not at which suffix follows it. Chart compares the result with kCet to
// choose the exchange name, the time zone and the opening time, so a third offset would need a
// case in each of those places.
int64_t ExchangeOffset(const std::string& symbol) {
    return symbol.find('.') == std::string::npos ? kEastern : kCet;
}

// Each fault can be asked for by a name or by a six-digit number, with any suffix and in either
// case: "fault404.de" and "990404.F" both give "404". The match on the base is exact, and an empty
// result means no fault.
std::string SymbolFault(const std::string& symbol) {
    static const std::pair<const char*, const char*> map[] = {
        {"FAULT302", "302"},     {"FAULT404", "404"},   {"FAULT500", "500"}, {"FAULTDROP", "drop"},
        {"FAULTSTALL", "stall"}, {"FAULTHUGE", "huge"}, {"990302", "302"},   {"990404", "404"},
        {"990500", "500"},       {"990001", "drop"},    {"990002", "stall"}, {"990003", "huge"},
    };
    const std::string base = BaseOf(Upper(symbol));
    for (const auto& [name, fault] : map)
        if (base == name)
            return fault;
    return "";
}

} // namespace

// Gives at least one piece: an empty text yields one empty string, and "a++b" split at '+' yields
// "a", "" and "b". Callers that cannot use empty pieces drop them themselves.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        const size_t pos = text.find(separator, start);
        out.push_back(text.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
        if (pos == std::string::npos)
            break;
        start = pos + 1;
    }
    return out;
}

// Returns the value still encoded, from the first piece whose key matches exactly. A missing key
// and an empty value both give "", so callers cannot tell them apart. Only the first '=' divides:
// "a=b=c" gives "b=c" for "a".
std::string QueryValue(const std::string& query, const std::string& key) {
    for (const std::string& piece : Split(query, '&')) {
        const size_t eq = piece.find('=');
        if (eq != std::string::npos && piece.compare(0, eq, key) == 0 && eq == key.size())
            return piece.substr(eq + 1);
    }
    return "";
}

// Leaves '+' alone, since the queries use it as a separator; FinanceSearch turns it into a blank
// itself. A '%' without two hex digits after it is copied as it stands.
std::string PercentDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Makes sure that two more characters follow: in "%41" the index 0 + 2 is still below the
        // size 3, while "%4" fails and stays literal.
        if (c == '%' && i + 2 < text.size()) {
            const std::string hex = text.substr(i + 1, 2);
            char* end = nullptr;
            const long v = std::strtol(hex.c_str(), &end, 16);
            // Both characters must have been consumed. For "%4G" strtol stops after the 4, so the
            // sequence is not decoded.
            if (end == hex.c_str() + 2) {
                out += char(v);
                i += 2;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// An explicit fault parameter wins over the symbols and is read in either case. A value outside
// the list is ignored, and the symbols decide as if it had not been given.
std::string FaultOf(const std::string& path, const std::string& query) {
    std::string asked = QueryValue(query, "fault");
    for (char& c : asked)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    if (asked == "302" || asked == "404" || asked == "500" || asked == "drop" || asked == "stall" ||
        asked == "huge")
        return asked;
    // The symbols are read the way the page behind the path reads them, so a new page that takes
    // symbols needs a branch here before its symbols can ask for a fault.
    std::vector<std::string> symbols;
    if (path == "/q" || path == "/d/quotes.csv" || path == "/q/l/" || path == "/q/l")
        symbols = PlusSymbols(query);
    else if (StartsWith(path, kChartPath))
        symbols.push_back(PercentDecode(path.substr(kChartPath.size())));
    else if (path == "/dab/channel/detailanz_main.html")
        symbols = SetSymbols(query);
    else if (path == "/de/suche/main.html")
        symbols.push_back(PercentDecode(QueryValue(query, "searchfor")));
    // The first symbol with a fault decides for the whole request: "s=ABC+FAULT500+FAULT404" gives
    // "500".
    for (const std::string& s : symbols) {
        const std::string f = SymbolFault(s);
        if (!f.empty())
            return f;
    }
    return "";
}

// Turns a request into the feed name that the rest of the news code works with, or "" when the
// path is no news list. The name is also hashed by TitlesAt and Headlines, so renaming a feed
// changes its headlines and their times.
std::string Pages::FeedOf(const std::string& path, const std::string& query) {
    if (path == "/pda/newsticker/" || path == "/pda/newsticker" || path == "/pda/newsticker/index.html")
        return "heise";
    if (path == "/de/news/alle/main.html")
        return "afx";
    if (path == "/modules/ticker/ticker.txt")
        return "zdf";
    if (path == "/rss/news.xml")
        return "rss";
    if (path == "/atom/news.xml")
        return "atom";
    // Accepted only when the table lists the pair. "action=detail" makes a name that the table
    // lacks, so article requests on this same path give "" and Serve can handle them further down.
    if (path == "/ws/news/news/main.php") {
        const std::string feed = "wo-" + QueryValue(query, "action") + "-" + QueryValue(query, "id");
        if (WoCategoryOf(feed))
            return feed;
    }
    return "";
}

namespace {
// Sets how many headlines a feed shows and with that the highest index Article accepts. TitlesAt
// ranks the whole pool first, so a larger number adds headlines at the end and leaves the earlier
// ones as they were.
int FeedSize(const std::string& feed) {
    if (feed == "heise")
        return 12;
    if (feed == "afx")
        return 15;
    if (feed == "zdf")
        return 10;
    if (feed == "rss" || feed == "atom")
        return 10;
    return 8; // the w:o pages
}

// The counterpart of the article routes in Serve: each address built here must be taken apart
// there into the same feed and id, so the two change together. The id is "<hour>-<index>" as
// Headlines writes it. For "wo-overview-5" and "473000-2" the newsid is "overview-5-473000-2".
std::string ArticleLink(const std::string& feed, const std::string& host, const std::string& id) {
    const std::string root = "http://" + host;
    if (feed == "heise")
        return root + "/pda/newsticker/meldung/" + id + ".html";
    if (feed == "afx")
        return root + "/de/news/alle/detail.html?id=" + id;
    if (feed == "zdf")
        return root + "/modules/ticker/meldung/" + id + ".html";
    if (feed == "rss")
        return root + "/rss/artikel/" + id + ".html";
    if (feed == "atom")
        return root + "/atom/artikel/" + id + ".html";
    // w:o: "wo-<action>-<id>"
    return root + "/ws/news/news/main.php?action=detail&newsid=" + feed.substr(3) + "-" + id;
}

// The headlines of one feed in one hour: a fixed choice from the pool.
std::vector<std::string> TitlesAt(uint64_t seed, const std::string& feed, int64_t slot) {
    // Ranks the pool by a hash of seed, feed, hour and position and takes the top entries. Each
    // position occurs once, so no entry is drawn twice for one list, and the same arguments give
    // the same list again; Article depends on that.
    std::vector<std::pair<uint64_t, size_t>> order;
    for (size_t i = 0; i < kHeadlinePool.size(); ++i)
        order.emplace_back(Hash(seed, feed, uint64_t(slot), i), i);
    // Should two hashes be equal, the pair's second member, the position, decides, so the order
    // stays fixed.
    std::sort(order.begin(), order.end());
    const WoCategory* wo = WoCategoryOf(feed);
    std::vector<std::string> titles;
    // The second condition keeps the loop inside the pool should a feed ask for more headlines
    // than there are.
    for (int i = 0; i < FeedSize(feed) && size_t(i) < order.size(); ++i) {
        std::string t = kHeadlinePool[order[size_t(i)].second];
        if (wo)
            t = std::string(wo->prefix) + ": " + t;
        titles.push_back(t);
    }
    return titles;
}
} // namespace

// Gives the feed's headlines from the newest to the oldest. Titles and links hold for the whole
// hour, while the times are counted back from now and so move on with the clock.
std::vector<Headline> Pages::Headlines(const std::string& feed, const std::string& host) const {
    const int64_t now = market.TheClock().Now();
    // Whole hours since the epoch: 7199 gives 1 and 7200 gives 2, so the list changes on the full
    // hour.
    const int64_t slot = now / 3600;
    std::vector<Headline> out;
    const std::vector<std::string> titles = TitlesAt(market.Seed(), feed, slot);
    int64_t minutesBack = 0;
    for (size_t i = 0; i < titles.size(); ++i) {
        // Each headline is 3 to 11 minutes older than the one before (a remainder of 0 to 8, plus
        // 3). Twelve headlines thus reach back between 36 and 132 minutes. The 100 keeps these
        // hashes apart from those of TitlesAt, which uses the pool positions with the same seed,
        // feed and hour.
        minutesBack += 3 + int64_t(Hash(market.Seed(), feed, uint64_t(slot), 100 + i) % 9);
        Headline h;
        h.title = titles[i];
        // Hour and index are all that Article needs to find the title again.
        h.link = ArticleLink(feed, host, std::to_string(slot) + "-" + std::to_string(i));
        h.time = HourMinute(now + kCet - minutesBack * 60);
        out.push_back(h);
    }
    return out;
}

// The order of the columns is fixed, as GermanQuotes, DetailPage and Search pick them by number: 0
// symbol, 1 name, 2 WKN, 3 time, 4 price, 5 change, 6 previous close, 7 volume, 8 low, 9 high, 10
// bid, 11 ask, 12 open. The texts are not escaped; the HTML pages do that for symbol and name.
// Pass a security that Find has filled in.
std::vector<std::string> Pages::GermanRow(const Security& s) const {
    const Quote q = market.QuoteOf(s.symbol);
    return {s.symbol,
            s.name,
            s.wkn,
            TwoDigits(q.hour) + ":" + TwoDigits(q.minute),
            GermanMoney(q.price),
            GermanMoney(q.change, true),
            GermanMoney(q.previousClose),
            GermanCount(q.volume),
            GermanMoney(q.low),
            GermanMoney(q.high),
            GermanMoney(q.bid),
            GermanMoney(q.ask),
            GermanMoney(q.open)};
}

// Gives one value for each field code, in the order asked for. An unknown symbol still gets a full
// row, so the lines of the answer match the symbols of the request one to one.
std::vector<std::string> Pages::UsRow(const std::string& symbol, const std::string& fields) const {
    Security s;
    const bool found = market.Find(symbol, s);
    const Quote q = found ? market.QuoteOf(s.symbol) : Quote{};
    // Date and time are those of the clock in New York for every symbol, with or without a suffix;
    // the quote's own hour and minute are not used here.
    const int64_t eastern = market.TheClock().Now() + kEastern;
    const struct tm tm = Utc(eastern);
    std::vector<std::string> row;
    // A code is one character and at most one digit after it: "sl1d1" is read as "s", "l1" and
    // "d1". The body moves the index on, which is why the loop head has no increment.
    for (size_t i = 0; i < fields.size();) {
        std::string code(1, fields[i++]);
        if (i < fields.size() && fields[i] >= '0' && fields[i] <= '9')
            code += fields[i++];
        // The symbol is tested before found, so an unknown one is still echoed. For it the price
        // is "0.00" and the texts are a quoted "N/A". A code that is not listed gives "N/A" too,
        // so the columns after it keep their places.
        std::string v;
        if (code == "s")
            v = "\"" + Upper(symbol) + "\"";
        else if (!found)
            v = code == "l1" ? "0.00" : (code == "d1" || code == "t1" || code == "n") ? "\"N/A\"" : "N/A";
        else if (code == "n")
            v = "\"" + s.name + "\"";
        else if (code == "l1")
            v = UsMoney(q.price);
        else if (code == "d1")
            v = "\"" + std::to_string(tm.tm_mon + 1) + "/" + std::to_string(tm.tm_mday) + "/" +
                std::to_string(tm.tm_year + 1900) + "\"";
        else if (code == "t1") {
            // On a 12-hour clock both midnight and noon are written as 12: hour 0 gives "12:..am",
            // 12 gives "12:..pm" and 13 gives "1:..pm".
            const int h12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
            v = "\"" + std::to_string(h12) + ":" + TwoDigits(tm.tm_min) + (tm.tm_hour < 12 ? "am" : "pm") +
                "\"";
        } else if (code == "c1")
            v = UsMoney(q.change, true);
        else if (code == "o")
            v = UsMoney(q.open);
        else if (code == "h")
            v = UsMoney(q.high);
        else if (code == "g")
            v = UsMoney(q.low);
        else if (code == "v")
            v = std::to_string(q.volume);
        else if (code == "p")
            v = UsMoney(q.previousClose);
        else
            v = "N/A";
        row.push_back(v);
    }
    return row;
}

// Builds the quote table with one row for each symbol the market knows. Others are left out
// without a word, unless none is left, in which case a sentence says so.
Reply Pages::GermanQuotes(const std::string& query) const {
    const int64_t local = market.TheClock().Now() + kCet;
    std::string html = HtmlHead("Yahoo! Finanzen - Kursabfrage");
    html += "<!-- Kopfzeile -->\r\n<table width=\"100%\" border=0 cellspacing=0 cellpadding=2><tr>"
            "<td><font face=\"arial\" size=\"-1\"><b>Finanzen</b> - Kurse vom " +
            GermanDate(local) + ", " + HourMinute(local) +
            " Uhr</font></td></tr></table>\r\n"
            "<table border=0 cellpadding=2 cellspacing=1 width=\"100%\">\r\n"
            "<tr class=\"kopf\" bgcolor=\"#dcdcdc\"><th>Symbol</th><th>Name</th><th>WKN</th><th>Zeit</th>"
            "<th>Kurs</th><th>&Auml;nd.</th><th>Vortag</th><th>Umsatz</th><th>Tief</th><th>Hoch</th>"
            "<th>Geld</th><th>Brief</th><th>Er&ouml;ffnung</th></tr>\r\n";
    // Counts the rows written rather than the symbols asked for, so the two background colours
    // keep alternating when a symbol is skipped.
    int rows = 0;
    for (const std::string& symbol : PlusSymbols(query)) {
        Security s;
        if (!market.Find(symbol, s))
            continue;
        const std::vector<std::string> r = GermanRow(s);
        // Reads the direction off the formatted change: "+0,12" is green, "-1.000,00" red and
        // "0,00" black. This needs GermanMoney to write the sign in front, as GermanRow asks it
        // to.
        const char* colour = r[5][0] == '+' ? "#008000" : r[5][0] == '-' ? "#ff0000" : "#000000";
        html += "<tr class=\"kurs\" bgcolor=\"" + std::string(rows % 2 ? "#ffffff" : "#eeeeee") +
                "\"><td nowrap><a href=\"/q?s=" + HtmlEscape(r[0]) + "&amp;d=t\">" + HtmlEscape(r[0]) +
                "</a></td><td nowrap>" + HtmlEscape(r[1]) + "</td><td>" + r[2] + "</td><td>" + r[3] +
                "</td><td><b>" + r[4] + "</b></td><td><font color=\"" + colour + "\">" + r[5] +
                "</font></td>";
        // The first six columns have markup of their own above. The rest follow GermanRow's order,
        // which the table's headings repeat, so a change to one has to be made in the other.
        for (size_t i = 6; i < r.size(); ++i)
            html += "<td>" + r[i] + "</td>";
        html += "</tr>\r\n";
        ++rows;
    }
    html += "</table>\r\n";
    if (rows == 0)
        html += "<p>Keine Kurse zu den angegebenen Symbolen gefunden.</p>\r\n";
    html += "<!-- Fusszeile -->\r\n<p><font size=\"-2\">Kurse mit 15 Minuten Verz&ouml;gerung. "
            "Alle Angaben ohne Gew&auml;hr.</font></p>\r\n</body>\r\n</html>\r\n";
    return Html(html);
}

// Shows the same figures as GermanQuotes, but as one table of labelled pairs for each security,
// and takes its symbols from the "set+" parameters.
Reply Pages::DetailPage(const std::string& query) const {
    std::string html = HtmlHead("DAB bank - Kursdetails");
    html += "<table width=\"100%\" border=\"0\"><tr><td class=\"navi\"><a href=\"/dab/channel/index.html\">"
            "Startseite</a> | Kurse | Details</td></tr></table>\r\n";
    int blocks = 0;
    for (const std::string& symbol : SetSymbols(query)) {
        Security s;
        if (!market.Find(symbol, s))
            continue;
        const std::vector<std::string> r = GermanRow(s);
        // Neither argument is escaped: the labels contain entities on purpose, and the values come
        // from GermanRow's figures and the WKN.
        auto cell = [](const std::string& label, const std::string& value) {
            return "<td class=\"l\">" + label + "</td><td class=\"w\">" + value + "</td>";
        };
        html += "<!-- Detail " + HtmlEscape(r[0]) +
                " -->\r\n<table class=\"detail\" border=\"0\" cellpadding=\"1\" cellspacing=\"0\" "
                "width=\"100%\">\r\n"
                "<tr><td colspan=\"4\" class=\"titel\"><b>" +
                HtmlEscape(r[1]) + "</b> (K&uuml;rzel: " + HtmlEscape(r[0]) + ")</td></tr>\r\n";
        html += "<tr>" + cell("WKN", r[2]) + cell("Zeit", r[3]) + "</tr>\r\n";
        html += "<tr>" + cell("Letzter", r[4]) + cell("Ver&auml;nderung", r[5]) + "</tr>\r\n";
        // The pairs do not follow GermanRow's order: the opening price is its last column, 12, and
        // the high (9) stands before the low (8).
        html += "<tr>" + cell("Vortag", r[6]) + cell("Er&ouml;ffnung", r[12]) + "</tr>\r\n";
        html += "<tr>" + cell("Tageshoch", r[9]) + cell("Tagestief", r[8]) + "</tr>\r\n";
        html += "<tr>" + cell("Umsatz", r[7]) + cell("Geld", r[10]) + "</tr>\r\n";
        html += "<tr>" + cell("Brief", r[11]) + cell("B&ouml;rse", "Xetra") + "</tr>\r\n</table>\r\n";
        ++blocks;
    }
    // Reached with 0 when the query held no "set+" symbol or the market knew none of them.
    if (blocks == 0)
        html += "<p>Es wurden keine Wertpapiere gefunden.</p>\r\n";
    html += "</body>\r\n</html>\r\n";
    return Html(html);
}

// Writes one comma-separated line for each symbol, without a heading. UsRow has already put quotes
// round the texts, so the values are joined as they are. A request without symbols gets an empty
// body.
Reply Pages::UsQuotes(const std::string& query) const {
    std::string fields = QueryValue(query, "f");
    // Used when "f" is missing or empty: symbol, price, date, time, change, open, high, low and
    // volume.
    if (fields.empty())
        fields = "sl1d1t1c1ohgv";
    Reply r;
    r.contentType = "application/octet-stream";
    for (const std::string& symbol : PlusSymbols(query)) {
        const std::vector<std::string> row = UsRow(symbol, fields);
        for (size_t i = 0; i < row.size(); ++i)
            r.body += (i ? "," : "") + row[i];
        r.body += "\r\n";
    }
    // Security names may hold umlauts, so the finished text is converted as a whole, just as Html
    // does for the pages.
    r.body = ToCp1252(r.body);
    return r;
}

namespace {

// The days of a chart range ("10y", "5y", "1y", "6mo", "1mo", "5d"); 0 for one day or an unknown one.
int RangeDays(const std::string& range) {
    // A range needs a number and a unit, so anything shorter than two characters is unknown.
    if (range.size() < 2)
        return 0;
    // The size test keeps a bare "mo" from counting as a range of months without a number.
    const bool months = range.size() > 2 && range.compare(range.size() - 2, 2, "mo") == 0;
    const std::string number = range.substr(0, range.size() - (months ? 2 : 1));
    // At most three digits are let through, so stoi neither throws nor overflows, and the largest
    // result, 999 years, fits an int.
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos || number.size() > 3)
        return 0;
    const int n = std::stoi(number);
    // The 'm' stands for the two-letter unit "mo"; "6m" ends in the same case, so both give 6 * 31
    // = 186 days.
    switch (months ? 'm' : range.back()) {
    case 'y':
        // Adds a leap day for each full four years: "1y" gives 365 and "10y" gives 3650 + 2 =
        // 3652.
        return n * 365 + n / 4;
    case 'm':
        return n * 31;
    case 'd':
        // "1d" gives 0 like an unknown range, and Chart then serves the single current point
        // instead of daily bars.
        return n > 1 ? n : 0;
    default:
        return 0;
    }
}

} // namespace

Reply Pages::EuroRates() const {
    // The market's own rates: about those of a summer day, each moving a
    // little from one working day to the next. The day is the market's last
    // working day (the rates come out once a working day).
    static const std::pair<const char*, double> base[] = {
        {"USD", 1.0163},  {"JPY", 138.05},  {"BGN", 1.9558},  {"CZK", 24.48},   {"DKK", 7.4416},
        {"GBP", 0.84755}, {"HUF", 403.5},   {"PLN", 4.7705},  {"RON", 4.9375},  {"SEK", 10.6475},
        {"CHF", 0.9914},  {"ISK", 139.3},   {"NOK", 10.2215}, {"TRY", 17.6025}, {"AUD", 1.4889},
        {"BRL", 5.4223},  {"CAD", 1.3169},  {"CNY", 6.8062},  {"HKD", 7.9764},  {"IDR", 15227.35},
        {"ILS", 3.5391},  {"INR", 80.5185}, {"KRW", 1323.1},  {"MXN", 20.8305}, {"MYR", 4.4998},
        {"NZD", 1.6451},  {"PHP", 56.687},  {"SGD", 1.4254},  {"THB", 36.73},   {"ZAR", 17.1562},
    };
    // Whole days since the epoch in UTC. The rates follow from this number alone; the seed plays
    // no part in them.
    int64_t day = market.TheClock().Now() / 86400;
    // Shifted by 3, Monday is 0. Day 2, a Saturday, gives 5 and steps back to day 1, the Friday;
    // day 3, the Sunday, gives 6 and steps back twice to the same day. A weekend therefore repeats
    // Friday's date and rates.
    while ((day + 3) % 7 >= 5) // 1970-01-01 was a Thursday: 5 and 6 are Saturday and Sunday
        --day;
    const int64_t t = day * 86400;
    std::tm tm{};
    const std::time_t tt = std::time_t(t);
    gmtime_r(&tt, &tm);
    char date[48];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    std::string cubes;
    for (size_t i = 0; i < std::size(base); ++i) {
        // Keeps each rate within 0.4 percent of its base value: 1.0163 moves between about 1.0122
        // and 1.0204. Adding the index shifts the wave from row to row, so the currencies do not
        // all rise and fall together, and reordering the table changes the rates.
        const double move = 1.0 + 0.004 * std::sin(double(day) * 0.7 + double(i));
        char rate[32];
        std::snprintf(rate, sizeof rate, "%.4f", base[i].second * move);
        cubes += std::string("\t\t\t<Cube currency='") + base[i].first + "' rate='" + rate + "'/>\n";
    }
    Reply r;
    r.contentType = "text/xml";
    r.body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<gesmes:Envelope xmlns:gesmes=\"http://www.gesmes.org/xml/2002-08-01\" "
             "xmlns=\"http://www.ecb.int/vocabulary/2002-08-01/eurofxref\">\n"
             "\t<gesmes:subject>Reference rates</gesmes:subject>\n"
             "\t<gesmes:Sender>\n\t\t<gesmes:name>European Central Bank</gesmes:name>\n\t</gesmes:Sender>\n"
             "\t<Cube>\n\t\t<Cube time='" +
             std::string(date) + "'>\n" + cubes +
             "\t\t</Cube>\n\t</Cube>\n"
             "</gesmes:Envelope>\n";
    return r;
}

// Answers with one JSON document: the security's meta data, a list of times and a list of closes.
// An unknown symbol gets status 404 with an error object in the same outer shape, not the HTML
// page of NotFound, so a client can parse both.
Reply Pages::Chart(const std::string& requested, const std::string& query) const {
    Reply r;
    r.contentType = "application/json;charset=utf-8";
    Security s;
    if (!market.Find(requested, s)) {
        r.status = 404;
        r.body = "{\"chart\":{\"result\":null,\"error\":{\"code\":\"Not Found\","
                 "\"description\":\"No data found, symbol may be delisted\"}}}";
        return r;
    }
    const Quote q = market.QuoteOf(s.symbol);
    const int64_t now = market.TheClock().Now();
    // Besides the time shift, this value selects the exchange name, the zone name and the daily
    // opening time below.
    const int64_t offset = ExchangeOffset(s.symbol);
    // The built-in securities have a long name; the made-up ones only a short
    // name, padded with blanks as the service pads it, and no previousClose.
    std::string meta =
        "\"currency\":\"" + CurrencyOf(s.symbol) + "\",\"symbol\":" + JsonText(s.symbol) +
        ",\"exchangeName\":\"" + (offset == kCet ? "GER" : "NMS") +
        "\",\"instrumentType\":\"EQUITY\",\"regularMarketTime\":" + std::to_string(now - now % 60) +
        ",\"gmtoffset\":" + std::to_string(offset) + ",\"timezone\":\"" + (offset == kCet ? "CET" : "EST") +
        "\",\"regularMarketPrice\":" + UsMoney(q.price) + ",\"regularMarketDayHigh\":" + UsMoney(q.high) +
        ",\"regularMarketDayLow\":" + UsMoney(q.low) +
        ",\"regularMarketVolume\":" + std::to_string(q.volume) +
        ",\"chartPreviousClose\":" + UsMoney(q.previousClose);
    // Clients meet two shapes of answer this way: one with longName and previousClose, and one
    // where only shortName and chartPreviousClose are there to fall back on.
    if (s.known)
        meta += ",\"previousClose\":" + UsMoney(q.previousClose) + ",\"longName\":" + JsonText(s.name) +
                ",\"shortName\":" + JsonText(Upper(s.name).substr(0, 12));
    else
        meta += ",\"shortName\":" + JsonText(s.name + "    ");
    // Daily bars need both interval=1d and a range that RangeDays understands.
    // "interval=1d&range=5d" gives 5 days; with another interval, or with range=1d, it is 0 and
    // the answer holds a single point.
    const int days = QueryValue(query, "interval") == "1d" ? RangeDays(QueryValue(query, "range")) : 0;
    // Two parallel lists: the entry at one position of closes belongs to the same position of
    // times, so both must grow together.
    std::string times, closes;
    if (days > 0) {
        // One bar a day at the session's opening, as the service gives them.
        const int64_t opening = offset == kCet ? 9 * 3600 : 15 * 3600 + 30 * 60;
        for (const Market::DailyBar& bar : market.DailyBars(s.symbol, days, opening)) {
            times += (times.empty() ? "" : ",") + std::to_string(bar.time);
            closes += (closes.empty() ? "" : ",") + UsMoney(bar.close);
        }
        // Echoed from the query, so it goes through JsonText; the single-point answer leaves both
        // fields out.
        meta += ",\"dataGranularity\":\"1d\",\"range\":" + JsonText(QueryValue(query, "range"));
    } else {
        // The time of the single point is rounded down to the full minute, the same value as
        // regularMarketTime in the meta data.
        times = std::to_string(now - now % 60);
        closes = UsMoney(q.price);
    }
    // The single-point answer carries an "open" beside its close, whereas daily bars come with
    // closes alone. The prices stand without quotes, as UsMoney's decimal point and missing
    // thousands separators make them valid JSON numbers.
    r.body = "{\"chart\":{\"result\":[{\"meta\":{" + meta + "},\"timestamp\":[" + times +
             "],\"indicators\":{\"quote\":[{" + (days > 0 ? "" : "\"open\":[" + UsMoney(q.open) + "],") +
             "\"close\":[" + closes + "]}]}}],\"error\":null}}";
    return r;
}

// Similar to UsQuotes, but with a code set of its own: here "l" is the low and "c" the current
// price, which UsRow calls "g" and "l1". Texts are not quoted, missing values read "N/D", and the
// answer stays UTF-8.
Reply Pages::StooqCsv(const std::string& query) const {
    std::string fields = QueryValue(query, "f");
    if (fields.empty())
        fields = "sd2t2ohlcv";
    // The heading is asked for by a bare "h" between ampersands, which QueryValue cannot find
    // because it has no '='. The four tests cover it as the whole query, in the middle, at the end
    // and at the start. An "h" inside a value, as in "f=sh", does not count.
    const bool header = query == "h" || query.find("&h&") != std::string::npos ||
                        (query.size() >= 2 && query.compare(query.size() - 2, 2, "&h") == 0) ||
                        query.rfind("h&", 0) == 0;
    std::vector<std::pair<std::string, std::string>> columns; // code, heading
    // Splits the codes as UsRow does, a character with at most one digit. It is done once, up
    // front, so the heading and all rows share the same columns.
    for (size_t i = 0; i < fields.size();) {
        std::string code(1, fields[i++]);
        if (i < fields.size() && fields[i] >= '0' && fields[i] <= '9')
            code += fields[i++];
        static const std::pair<const char*, const char*> headings[] = {
            {"s", "Symbol"}, {"d2", "Date"}, {"t2", "Time"},  {"o", "Open"}, {"h", "High"},
            {"l", "Low"},    {"c", "Close"}, {"v", "Volume"}, {"n", "Name"}, {"p", "Prev"},
        };
        // A code without an entry in the table becomes its own heading, and its cells read "N/D".
        std::string heading = code;
        for (const auto& [c, h] : headings)
            if (code == c)
                heading = h;
        columns.emplace_back(code, heading);
    }
    Reply r;
    r.contentType = "text/csv; charset=utf-8";
    if (header) {
        for (size_t i = 0; i < columns.size(); ++i)
            r.body += (i ? "," : "") + columns[i].second;
        r.body += "\r\n";
    }
    for (const std::string& symbol : PlusSymbols(query)) {
        Security s;
        const bool found = market.Find(symbol, s);
        const Quote q = found ? market.QuoteOf(s.symbol) : Quote{};
        // The date and time follow the symbol's own exchange, unlike in UsRow, where they are
        // always New York's.
        const int64_t local = market.TheClock().Now() + ExchangeOffset(Upper(symbol));
        const struct tm tm = Utc(local);
        for (size_t i = 0; i < columns.size(); ++i) {
            const std::string& code = columns[i].first;
            std::string v;
            if (code == "s")
                v = Upper(symbol);
            else if (!found)
                v = "N/D";
            else if (code == "d2")
                v = std::to_string(tm.tm_year + 1900) + "-" + TwoDigits(tm.tm_mon + 1) + "-" +
                    TwoDigits(tm.tm_mday);
            else if (code == "t2")
                v = TwoDigits(tm.tm_hour) + ":" + TwoDigits(tm.tm_min) + ":00";
            else if (code == "o")
                v = UsMoney(q.open);
            else if (code == "h")
                v = UsMoney(q.high);
            else if (code == "l")
                v = UsMoney(q.low);
            else if (code == "c")
                v = UsMoney(q.price);
            else if (code == "v")
                v = std::to_string(q.volume);
            else if (code == "p")
                v = UsMoney(q.previousClose);
            else if (code == "n") {
                // Values are written without quotes here, so a comma inside a name would open an
                // extra column; it becomes a blank.
                v = Upper(s.name);
                for (char& c : v)
                    if (c == ',')
                        c = ' ';
            } else
                v = "N/D";
            r.body += (i ? "," : "") + v;
        }
        r.body += "\r\n";
    }
    return r;
}

namespace {

// Upper case for the search, umlauts included (UTF-8: ä is C3 A4, Ä C3 84).
std::string Folded(const std::string& utf8) {
    // Upper runs first over the whole text; the loop then takes care of the two-byte letters that
    // begin with C3.
    std::string out = Upper(utf8);
    // Stops one byte early, so that a C3 at the very end is not followed past the string.
    for (size_t i = 0; i + 1 < out.size(); ++i)
        if (static_cast<unsigned char>(out[i]) == 0xC3) {
            unsigned char& next = reinterpret_cast<unsigned char&>(out[i + 1]);
            // In this block a capital lies 0x20 below its small letter: A4 becomes 84. B7 is the
            // division sign and has no capital. ß (9F) lies below the range and stays as it is.
            if (next >= 0xA0 && next <= 0xBE && next != 0xB7)
                next = static_cast<unsigned char>(next - 0x20);
            // Steps over the second byte, which has been dealt with.
            ++i;
        }
    return out;
}

// The ISIN of a listed security: the country, "000", the WKN, the check digit (ISO 6166).
std::string IsinOf(const Listed& l, bool us) {
    // Worked example: the WKN "111111" of a German security gives "DE000111111", and the check
    // digit 0 completes it to "DE0001111110".
    const std::string first = std::string(us ? "US" : "DE") + "000" + l.wkn;
    std::string digits;
    // Letters count as two digits, from A = 10 to Z = 35, so "DE" becomes "1314" and the example
    // above becomes "1314000111111".
    for (const char c : first)
        digits += (c >= 'A' && c <= 'Z') ? std::to_string(c - 'A' + 10) : std::string(1, c);
    int sum = 0;
    // The digits are taken from the right, and the rightmost one is doubled first, because the
    // check digit will later stand to the right of it.
    bool twice = true;
    for (size_t i = digits.size(); i-- > 0;) {
        int d = digits[i] - '0';
        // A doubled value above 9 is replaced by the sum of its digits: 7 becomes 14 and then 5,
        // the same as 14 - 9.
        if (twice)
            d = d * 2 > 9 ? d * 2 - 9 : d * 2;
        sum += d;
        twice = !twice;
    }
    // Fills the sum up to the next multiple of ten: 37 gives 3. The outer remainder turns the 10
    // that a sum of 20 would give into 0.
    return first + std::to_string((10 - sum % 10) % 10);
}

// The securities traded in New York have WKNs from 870000 on.
bool UsListed(const Listed& l) {
    // Tests for the leading "870" alone: "870123" counts, "871000" does not.
    return std::string(l.wkn).rfind("870", 0) == 0;
}

} // namespace

// Finds built-in securities by a part of their name, or by the complete WKN, ticker or ISIN, and
// answers in JSON. A search without hits is an ordinary answer with an empty list, not a 404.
Reply Pages::FinanceSearch(const std::string& query) const {
    std::string raw = QueryValue(query, "q");
    // Has to happen before the decoding, so that a '+' meant literally and sent as "%2B" is not
    // turned into a blank.
    for (char& c : raw)
        if (c == '+')
            c = ' ';
    // The search text is folded to capitals like the names. WKN, ticker and ISIN are compared with
    // it as they stand in the list, so letters in those columns must be upper case to be found.
    const std::string wanted = Folded(PercentDecode(raw));
    const std::string count = QueryValue(query, "quotesCount");
    // Ten hits without the parameter. A negative number or a text that is not a number gives 0,
    // and then no hit is listed.
    const size_t most = count.empty() ? 10 : size_t(std::max(0, std::atoi(count.c_str())));
    std::string quotes;
    size_t found = 0;
    const auto add = [&](const Listed& l, const std::string& symbol, const char* exchange,
                         const char* shown) {
        // Counts every hit, also those beyond the limit, which is why the count in the reply is
        // cut back to the limit below. After the first hit found is 1, so the scores run 19999,
        // 19998 and so on, in the order of the list.
        if (found++ >= most)
            return;
        std::string shortName = Upper(l.name).substr(0, 12);
        shortName.resize(20, ' '); // the service pads its short names
        quotes += std::string(quotes.empty() ? "" : ",") + "{\"exchange\":\"" + exchange +
                  "\",\"shortname\":" + JsonText(shortName) +
                  ",\"quoteType\":\"EQUITY\",\"symbol\":" + JsonText(symbol) +
                  ",\"index\":\"quotes\",\"score\":" + std::to_string(20000 - found) +
                  ",\"typeDisp\":\"Equity\",\"longname\":" + JsonText(l.name) + ",\"exchDisp\":\"" + shown +
                  "\",\"isYahooFinance\":true}";
    };
    // An empty search text would be found in every name, so a query of nothing or of blanks skips
    // the list.
    if (wanted.find_first_not_of(' ') != std::string::npos) {
        for (const Listed& l : BuiltIn()) {
            const bool us = UsListed(l);
            const bool hit = Folded(l.name).find(wanted) != std::string::npos || wanted == l.wkn ||
                             wanted == l.ticker || wanted == IsinOf(l, us);
            if (!hit)
                continue;
            if (us) {
                add(l, l.ticker, "NMS", "NASDAQ");
            } else {
                // A German security is listed on two exchanges, and each listing counts against
                // the limit: with quotesCount=1 just the ".DE" one is given.
                add(l, std::string(l.ticker) + ".DE", "GER", "XETRA");
                add(l, std::string(l.ticker) + ".F", "FRA", "Frankfurt");
            }
        }
    }
    Reply r;
    r.contentType = "application/json;charset=utf-8";
    r.body = "{\"explains\":[],\"count\":" + std::to_string(std::min(found, most)) + ",\"quotes\":[" +
             quotes + "],\"news\":[],\"nav\":[],\"lists\":[],\"researchReports\":[],\"totalTime\":12}";
    return r;
}

// Looks for one security by its symbol, as Find understands it, and not by parts of a name as
// FinanceSearch does. The page repeats the search text, so it is escaped.
Reply Pages::Search(const std::string& query) const {
    const std::string wanted = PercentDecode(QueryValue(query, "searchfor"));
    std::string html = HtmlHead("comdirect informer - Suche");
    html += "<h3>Suchergebnis f&uuml;r &quot;" + HtmlEscape(wanted) + "&quot;</h3>\r\n";
    Security s;
    // The empty text is turned away before Find is asked, and GermanRow is reached only with a
    // security that Find has filled in.
    if (wanted.empty() || !market.Find(wanted, s)) {
        html += "<p>Keine Treffer.</p>\r\n";
    } else {
        const std::vector<std::string> r = GermanRow(s);
        html +=
            "<table class=\"treffer\" border=\"1\"><tr><th>Name</th><th>WKN</th><th>Symbol</th><th>Kurs</th>"
            "<th>Zeit</th></tr>\r\n<tr><td>" +
            HtmlEscape(r[1]) + "</td><td>" + r[2] + "</td><td>" + HtmlEscape(r[0]) + "</td><td>" + r[4] +
            "</td><td>" + r[3] + "</td></tr>\r\n</table>\r\n";
    }
    html += "</body>\r\n</html>\r\n";
    return Html(html);
}

// Writes one list of headlines in the format of the given feed. All of them draw on Headlines, so
// what differs is markup, encoding and time format. The HTML and plain text feeds leave in
// Windows-1252, while RSS and Atom declare UTF-8 and are sent without conversion. A name that
// matches none of the branches gets the last layout.
Reply Pages::NewsPage(const std::string& feed, const std::string& host) const {
    const std::vector<Headline> items = Headlines(feed, host);
    const int64_t local = market.TheClock().Now() + kCet;
    Reply r;
    if (feed == "heise") {
        std::string html = HtmlHead("heise online - PDA-Newsticker");
        html += "<p><b>heise online News</b><br>\r\nStand: " + GermanDate(local) + ", " + HourMinute(local) +
                "</p>\r\n<ul class=\"ticker\">\r\n";
        // The title is escaped first and then given its umlaut entities; the other way round the
        // entities would show up as text.
        for (const Headline& h : items)
            html += "<li><a href=\"" + HtmlEscape(h.link) + "\">" + UmlautEntities(HtmlEscape(h.title)) +
                    "</a> <small>(" + h.time + ")</small></li>\r\n";
        html +=
            "</ul>\r\n<p><a href=\"/pda/\">Zur&uuml;ck zur &Uuml;bersicht</a></p>\r\n</body>\r\n</html>\r\n";
        return Html(html);
    }
    if (feed == "afx") {
        std::string html = HtmlHead("comdirect informer - Nachrichten");
        html += "<table class=\"news\" border=\"0\" cellpadding=\"2\" width=\"100%\">\r\n"
                "<tr><th>Zeit</th><th>Quelle</th><th>Schlagzeile</th></tr>\r\n";
        for (const Headline& h : items)
            html += "<tr><td class=\"zeit\">" + h.time +
                    "</td><td class=\"quelle\">dpa-AFX</td>"
                    "<td class=\"titel\"><a href=\"" +
                    HtmlEscape(h.link) + "\" target=\"_top\">" + HtmlEscape(h.title) + "</a></td></tr>\r\n";
        html += "</table>\r\n</body>\r\n</html>\r\n";
        return Html(html);
    }
    if (feed == "zdf") {
        std::string text =
            "ZDF MSNBC Nachrichtenticker - Stand " + GermanDate(local) + " " + HourMinute(local) + " Uhr\r\n";
        // One headline a line, as time, title and link. Nothing is escaped, so a '|' or a line
        // break in a title of the pool would upset the fields.
        for (const Headline& h : items)
            text += h.time + "|" + h.title + "|" + h.link + "\r\n";
        r.contentType = "text/plain; charset=iso-8859-1";
        r.body = ToCp1252(text);
        return r;
    }
    if (feed == "rss") {
        const std::string root = "http://" + host;
        std::string xml =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<rss version=\"2.0\">\r\n<channel>\r\n"
            "<title>Tickora Markt – Schlagzeilen für Anleger</title>\r\n<link>" +
            root +
            "/</link>\r\n<description>Die neuesten Meldungen vom Marktplatz</description>\r\n"
            "<language>de-de</language>\r\n<pubDate>" +
            Rfc822(local) + "</pubDate>\r\n<image>\r\n<title>Tickora Markt – Logo</title>\r\n<url>" + root +
            "/logo.gif</url>\r\n<link>" + root + "/</link>\r\n</image>\r\n";
        for (size_t i = 0; i < items.size(); ++i) {
            const Headline& h = items[i];
            // Items alternate between a CDATA section and escaped text, so a reader of the feed
            // meets both forms. Inside CDATA the title stands raw, and therefore no title may
            // contain "]]>".
            const std::string title = i % 2 == 0 ? "<![CDATA[" + h.title + "]]>" : HtmlEscape(h.title);
            xml += "<item>\r\n<title>" + title + "</title>\r\n<link>" + HtmlEscape(h.link) +
                   "</link>\r\n<description>Meldung von " + h.time + " Uhr.</description>\r\n<guid>" +
                   HtmlEscape(h.link) + "</guid>\r\n</item>\r\n";
        }
        xml += "</channel>\r\n</rss>\r\n";
        r.contentType = "application/rss+xml; charset=utf-8";
        r.body = xml;
        return r;
    }
    if (feed == "atom") {
        const std::string root = "http://" + host;
        std::string xml =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<feed xmlns=\"http://www.w3.org/2005/Atom\">\r\n"
            "<title>Tickora Markt – Schlagzeilen für Anleger</title>\r\n<id>urn:tickora:markt:atom</id>\r\n"
            "<updated>" +
            Iso8601(local) + "</updated>\r\n<link rel=\"self\" href=\"" + root +
            "/atom/news.xml\"/>\r\n<author><name>Tickora Markt</name></author>\r\n";
        // The link also serves as the entry's id. It is built from hour and index, so it stays the
        // same within the hour, while "updated" follows the clock and is equal for all entries.
        for (const Headline& h : items)
            xml += "<entry>\r\n<title type=\"text\">" + HtmlEscape(h.title) + "</title>\r\n<link href=\"" +
                   HtmlEscape(h.link) + "\"/>\r\n<id>" + HtmlEscape(h.link) + "</id>\r\n<updated>" +
                   Iso8601(local) + "</updated>\r\n<summary>Meldung von " + h.time +
                   " Uhr.</summary>\r\n</entry>\r\n";
        xml += "</feed>\r\n";
        r.contentType = "application/atom+xml; charset=utf-8";
        r.body = xml;
        return r;
    }
    // Names that FeedOf produced are in the table; the null checks below cover any other name.
    const WoCategory* wo = WoCategoryOf(feed);
    std::string html = HtmlHead(std::string("wallstreet:online - ") + (wo ? wo->title : "News"));
    html += "<div class=\"kopf\"><b>wallstreet:online</b> News &raquo; " + std::string(wo ? wo->title : "") +
            "</div>\r\n<table class=\"newsliste\" border=\"0\" cellspacing=\"0\" width=\"100%\">\r\n";
    // The first six characters of the date are day and month with their dots, for example
    // "24.12.".
    for (const Headline& h : items)
        html += "<tr><td class=\"datum\">" + GermanDate(local).substr(0, 6) + " " + h.time +
                "</td><td class=\"titel\"><a class=\"newslink\" href=\"" + HtmlEscape(h.link) + "\">" +
                HtmlEscape(h.title) + "</a></td></tr>\r\n";
    html += "</table>\r\n</body>\r\n</html>\r\n";
    return Html(html);
}

// A security's headlines as the quote portal's RSS 2.0 feed gives them: six
// of the hour, about the security by its name, in GMT as that feed writes
// its times.
Reply Pages::SecurityNews(const std::string& symbol, const std::string& host) const {
    Security s;
    if (!market.Find(symbol, s))
        return NotFound();
    // Serves as hash input for the times and as part of the guid, which gives each security its
    // own spacing. It is not a feed that FeedOf or Article would know.
    const std::string feed = "sec-" + s.symbol;
    const int64_t now = market.TheClock().Now();
    const int64_t slot = now / 3600;
    // Takes the "rss" list on purpose: the links below lead to /rss/artikel/, and Serve has
    // Article look the index up in that same list. Another feed name here would make the article
    // show a different headline.
    const std::vector<std::string> titles = TitlesAt(market.Seed(), "rss", slot);
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<rss version=\"2.0\">\r\n<channel>\r\n<title>" +
        HtmlEscape(s.symbol) + " – Schlagzeilen</title>\r\n<link>http://" + host +
        "/</link>\r\n<description>Meldungen zu " + HtmlEscape(s.name) + "</description>\r\n";
    int64_t minutesBack = 0;
    for (size_t i = 0; i < titles.size() && i < 6; ++i) {
        // Each item is 7 to 46 minutes older than the one before (a remainder of 0 to 39, plus 7),
        // so the sixth lies between 42 and 276 minutes back.
        minutesBack += 7 + int64_t(Hash(market.Seed(), feed, uint64_t(slot), i) % 40);
        const std::string title = s.name + ": " + titles[i];
        const std::string link = "http://" + host + "/rss/artikel/" + std::to_string(slot) + "-" +
                                 std::to_string(i) + ".html?s=" + s.symbol;
        // Passed without kCet, so the figures are GMT; the next line then puts the matching zone
        // name over the five characters of "+0100".
        std::string pubDate = Rfc822(now - minutesBack * 60);
        pubDate.replace(pubDate.size() - 5, 5, "GMT");
        // The description is HTML carried inside XML, so the title is escaped once for the HTML,
        // and then the paragraph as a whole once more for the XML.
        xml += "<item>\r\n<title>" + HtmlEscape(title) + "</title>\r\n<link>" + HtmlEscape(link) +
               "</link>\r\n<pubDate>" + pubDate + "</pubDate>\r\n<description>" +
               HtmlEscape("<p>" + HtmlEscape(title) + "</p>") +
               "</description>\r\n<guid isPermaLink=\"false\">" +
               HtmlEscape(feed + "-" + std::to_string(slot) + "-" + std::to_string(i)) +
               "</guid>\r\n</item>\r\n";
    }
    xml += "</channel>\r\n</rss>\r\n";
    Reply r;
    r.contentType = "application/rss+xml; charset=utf-8";
    r.body = xml;
    return r;
}

// Finds the headline by drawing up the list of that hour again, so a link keeps working after the
// hour has passed, as long as the seed and the pool are the same. The id is "<hour>-<index>";
// without a hyphen it is not found.
Reply Pages::Article(const std::string& feed, const std::string& id) const {
    const size_t dash = id.find('-');
    if (dash == std::string::npos)
        return NotFound();
    const int64_t slot = std::atoll(id.substr(0, dash).c_str());
    const int index = std::atoi(id.substr(dash + 1).c_str());
    const std::vector<std::string> titles = TitlesAt(market.Seed(), feed, slot);
    // The upper bound is the feed's own size, so index 12 exists for "afx" (15 headlines) but not
    // for "heise" (12). A second hyphen, as in "5--1", reads as a negative index and ends here
    // too.
    if (index < 0 || size_t(index) >= titles.size())
        return NotFound();
    // Escaped once for both uses, since HtmlHead inserts its title as it stands.
    const std::string title = HtmlEscape(titles[size_t(index)]);
    return Html(
        HtmlHead(title) + "<h2>" + title +
        "</h2>\r\n<p>Frankfurt (Tickora Markt) - Eine ausf&uuml;hrliche Meldung zu diesem Thema liegt "
        "dem Marktsimulator nicht vor. Die Schlagzeile steht f&uuml;r sich.</p>\r\n</body>\r\n</html>\r\n");
}

// Lists a sample address for most kinds of page, so a new page should get a link here to be found
// by hand.
Reply Pages::Index(const std::string& host) const {
    const std::string root = "http://" + host;
    std::string html = HtmlHead("Tickora Markt");
    html += "<h1>Tickora Markt</h1>\r\n<p>Der lokale Marktsimulator. Seiten:</p>\r\n<ul>\r\n";
    // Escapes the address, whose ampersands need it, but not the text.
    auto link = [&](const std::string& path, const std::string& text) {
        html += "<li><a href=\"" + HtmlEscape(path) + "\">" + text + "</a></li>\r\n";
    };
    link("/q?&d=t&s=111111.DE+222222.F", "Kurse (Yahoo, WKN)");
    link("/dab/channel/detailanz_main.html?&set+MUBA.ETR=on&set+RHEN.FSE=on", "Kursdetails (Teledata)");
    link("/d/quotes.csv?e=.csv&f=sl1d1t1c1ohgv&s=BLWS+MLRS.TO", "US-Kurse (CSV)");
    link("/pda/newsticker/", "Heise News");
    link("/de/news/alle/main.html", "Teledata Finanznews (Informer-Port)");
    link("/modules/ticker/ticker.txt", "ZDF MSNBC Ticker");
    for (const WoCategory& c : kWoCategories)
        link(std::string("/ws/news/news/main.php?action=") + c.action + "&id=" + c.id,
             std::string("w:o ") + c.title);
    link("/rss/news.xml", "RSS 2.0");
    link("/atom/news.xml", "Atom 1.0");
    link(kSecurityNewsPath + "?s=MUBA.DE&region=US&lang=en-US", "Nachrichten zu einem Wertpapier (RSS 2.0)");
    html += "</ul>\r\n<p>" + root + "</p>\r\n</body>\r\n</html>\r\n";
    return Html(html);
}

// Gives the plain values behind the pages as tab-separated UTF-8, for checking what a client made
// of them. It uses the same UsRow, GermanRow and Headlines as the pages, so at the same clock time
// the values agree.
Reply Pages::Inspect(const std::string& path, const std::string& query, const std::string& host) const {
    Reply r;
    r.contentType = "text/plain; charset=utf-8";
    if (path == "/sim/time") {
        r.body = "time " + std::to_string(market.TheClock().Now()) + "\n";
    } else if (path == "/sim/quotes") {
        const std::string service = QueryValue(query, "service");
        std::vector<std::string> symbols = PlusSymbols(query);
        for (const std::string& symbol : symbols) {
            std::vector<std::string> row;
            if (service == "us") {
                std::string f = QueryValue(query, "f");
                row = UsRow(symbol, f.empty() ? "sl1d1t1c1ohgv" : f);
                // Takes off the quotes that UsRow adds for the CSV, so "\"N/A\"" and "N/A" come
                // out alike.
                for (std::string& v : row)
                    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
                        v = v.substr(1, v.size() - 2);
            } else {
                Security s;
                // Skipped as in GermanQuotes, whereas the "us" branch keeps a row for an unknown
                // symbol, as UsQuotes does.
                if (!market.Find(symbol, s))
                    continue;
                row = GermanRow(s);
            }
            for (size_t i = 0; i < row.size(); ++i)
                r.body += (i ? "\t" : "") + row[i];
            r.body += "\n";
        }
    } else if (path == "/sim/news") {
        // The parameter holds a whole address with its own query, so it has to come encoded; a
        // bare '&' in it would end the value early.
        const std::string target = PercentDecode(QueryValue(query, "path"));
        const size_t q = target.find('?');
        // Without a '?' q is npos, and substr then takes the entire target as the path.
        const std::string feed =
            FeedOf(target.substr(0, q), q == std::string::npos ? std::string() : target.substr(q + 1));
        if (feed.empty())
            return NotFound();
        // The links contain the host of this request, so they equal those of the news page only
        // when both are asked for under the same host.
        for (const Headline& h : Headlines(feed, host))
            r.body += h.title + "\t" + h.link + "\n";
    } else if (path == "/sim/securities") {
        for (const Listed& l : BuiltIn())
            r.body += std::string(l.wkn) + "\t" + l.ticker + "\t" + l.name + "\n";
    } else {
        return NotFound();
    }
    return r;
}

// Tries the paths from top to bottom, and the first match answers. Query and path arrive still
// encoded; symbols taken from a path, or for SecurityNews, are decoded here. Faults are not looked
// at: a caller that wants them has to ask FaultOf itself.
Reply Pages::Serve(const std::string& path, const std::string& query, const std::string& host) const {
    if (path == "/q")
        return GermanQuotes(query);
    if (path == "/dab/channel/detailanz_main.html")
        return DetailPage(query);
    if (path == "/d/quotes.csv")
        return UsQuotes(query);
    if (path == "/de/suche/main.html")
        return Search(query);
    if (path == "/stats/eurofxref/eurofxref-daily.xml")
        return EuroRates();
    if (StartsWith(path, kChartPath))
        return Chart(PercentDecode(path.substr(kChartPath.size())), query);
    if (path == "/q/l/" || path == "/q/l")
        return StooqCsv(query);
    if (path == "/v1/finance/search")
        return FinanceSearch(query);
    if (path == kSecurityNewsPath)
        return SecurityNews(PercentDecode(QueryValue(query, "s")), host);
    // Comes before the article routes, which is fine because FeedOf accepts exact list addresses
    // and leaves the rest empty.
    const std::string feed = FeedOf(path, query);
    if (!feed.empty())
        return NewsPage(feed, host);
    // Cuts the id out of an article address: "/rss/artikel/473000-2.html" with the prefix
    // "/rss/artikel/" gives "473000-2", the 5 being the length of ".html". The length cannot go
    // negative, as each prefix ends in a slash and the suffix has none. An empty result means that
    // the address does not fit.
    auto articleIn = [&](const std::string& prefix, const std::string& f) -> std::string {
        if (StartsWith(path, prefix) && EndsWith(path, ".html"))
            return path.substr(prefix.size(), path.size() - prefix.size() - 5);
        (void)f;
        return "";
    };
    if (std::string id = articleIn("/pda/newsticker/meldung/", "heise"); !id.empty())
        return Article("heise", id);
    if (std::string id = articleIn("/modules/ticker/meldung/", "zdf"); !id.empty())
        return Article("zdf", id);
    if (std::string id = articleIn("/rss/artikel/", "rss"); !id.empty())
        return Article("rss", id);
    if (std::string id = articleIn("/atom/artikel/", "atom"); !id.empty())
        return Article("atom", id);
    if (path == "/de/news/alle/detail.html")
        return Article("afx", QueryValue(query, "id"));
    // Known categories were answered through FeedOf above, so what arrives here is an article or a
    // pair that the table lacks.
    if (path == "/ws/news/news/main.php") {
        if (QueryValue(query, "action") == "detail") {
            // newsid: <action>-<id>-<hour>-<index>
            const std::vector<std::string> parts = Split(QueryValue(query, "newsid"), '-');
            // "overview-5-473000-2" becomes the feed "wo-overview-5" and the id "473000-2",
            // undoing what ArticleLink did.
            if (parts.size() == 4)
                return Article("wo-" + parts[0] + "-" + parts[1], parts[2] + "-" + parts[3]);
            return NotFound();
        }
        // An unknown category gets an ordinary page with status 200 that says there is no news,
        // not a 404.
        std::string html = HtmlHead("wallstreet:online - News");
        html += "<p>Zu dieser Auswahl liegen keine Meldungen vor.</p>\r\n</body>\r\n</html>\r\n";
        return Html(html);
    }
    if (StartsWith(path, "/sim/"))
        return Inspect(path, query, host);
    if (path == "/" || path == "/index.html")
        return Index(host);
    if (path == "/umgeleitet.html")
        return Html(HtmlHead("Umgeleitet") + "<p>Hierher wurde umgeleitet.</p>\r\n</body>\r\n</html>\r\n");
    return NotFound();
}

} // namespace market
