#pragma once
// The pages of the simulated services: quote pages in the manner of the German
// and US portals, news pages of several kinds, article pages, the quote search,
// and a small inspection interface (/sim/...) that says what a page shows.
#include "Market.h"

#include <string>
#include <vector>

namespace market {

struct Reply {
    int status = 200;
    std::string contentType = "text/html; charset=iso-8859-1";
    std::string body;
    std::string location; // for redirections
};

// The portal's feed of one security's headlines: ?s=SYMBOL.
inline const std::string kSecurityNewsPath = "/rss/2.0/headline";

struct Headline {
    std::string title; // UTF-8
    std::string link;
    std::string time; // "HH:MM"
};

// Faults a request can ask for: none, or one of "302", "404", "500", "drop",
// "stall", "huge".
std::string FaultOf(const std::string& path, const std::string& query);

class Pages {
public:
    explicit Pages(const Market& market) : market(market) {}

    // path and query exactly as requested (query without "?", not decoded);
    // host: the request's Host header, for absolute links.
    Reply Serve(const std::string& path, const std::string& query, const std::string& host) const;

    // The news feed a page shows ("" when the page is no news list).
    static std::string FeedOf(const std::string& path, const std::string& query);
    std::vector<Headline> Headlines(const std::string& feed, const std::string& host) const;

private:
    Reply GermanQuotes(const std::string& query) const;
    Reply DetailPage(const std::string& query) const;
    Reply UsQuotes(const std::string& query) const;
    Reply Search(const std::string& query) const;
    // Sources of today: a chart answer in JSON for one symbol, and a CSV
    // quote file for several.
    // query: range=10y (or 5y, 1y, 1mo...) with interval=1d asks for one bar a day.
    Reply Chart(const std::string& symbol, const std::string& query) const;
    Reply StooqCsv(const std::string& query) const;
    // The European Central Bank's daily document (eurofxref-daily.xml) with the market's rates.
    Reply EuroRates() const;
    // The security search of today: names, tickers, WKNs and ISINs of the
    // market's own securities, as JSON.
    Reply FinanceSearch(const std::string& query) const;
    Reply NewsPage(const std::string& feed, const std::string& host) const;
    // The headlines of one security (the portal's feed per symbol).
    Reply SecurityNews(const std::string& symbol, const std::string& host) const;
    Reply Article(const std::string& feed, const std::string& id) const;
    Reply Inspect(const std::string& path, const std::string& query, const std::string& host) const;
    Reply Index(const std::string& host) const;

    // One row of figures as a service writes it (UTF-8, unescaped).
    std::vector<std::string> GermanRow(const Security& s) const;
    std::vector<std::string> UsRow(const std::string& symbol, const std::string& fields) const;

    const Market& market;
};

// Helpers on raw queries.
std::string QueryValue(const std::string& query, const std::string& key); // raw, not decoded
std::string PercentDecode(const std::string& text);
std::vector<std::string> Split(const std::string& text, char separator);

} // namespace market
