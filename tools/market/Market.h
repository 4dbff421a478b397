#pragma once
// The made-up market behind the simulator: which securities exist, what they
// are called and how their prices move. Everything follows from the random seed and
// the simulator's clock, so two runs with the same seed and time serve the same
// pages, and the figures change from one minute to the next.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace market {

// The simulator's clock: the real time, or a frozen time that only moves when
// it is advanced (the tests use that to get stable pages).
class Clock {
public:
    void Freeze(int64_t epochSeconds);
    void Advance(int64_t seconds);
    int64_t Now() const;

private:
    std::atomic<bool> frozen{false};
    std::atomic<int64_t> frozenAt{0};
    std::atomic<int64_t> offset{0};
};

struct Security {
    std::string symbol; // the symbol as the service writes it (upper case)
    std::string name;   // UTF-8
    std::string wkn;
    bool known = false; // one of the built-in securities
};

// All figures in cents (the volume in pieces), as they stand at one moment.
struct Quote {
    int64_t price = 0;
    int64_t change = 0;
    int64_t previousClose = 0;
    int64_t open = 0;
    int64_t high = 0;
    int64_t low = 0;
    int64_t bid = 0;
    int64_t ask = 0;
    int64_t volume = 0;
    int hour = 0; // local time of the last price
    int minute = 0;
};

class Market {
public:
    explicit Market(uint64_t seed, const Clock& clock) : seed(seed), clock(clock) {}

    // Upper-cases the symbol; false when the service knows no such security:
    // a malformed symbol or one that begins with "UNKNOWN".
    bool Find(const std::string& requested, Security& out) const;
    Quote QuoteOf(const std::string& symbol) const;
    Quote QuoteOf(const std::string& symbol, int64_t epochSeconds) const;
    // One bar a day for the last days up to today: the time of the session's
    // opening (openingSeconds after the day's local midnight) and the day's
    // close, today's the price of now; each past close is the previous close
    // that QuoteOf gives for the day after.
    struct DailyBar {
        int64_t time;
        int64_t close; // cents
    };
    std::vector<DailyBar> DailyBars(const std::string& symbol, int days, int64_t openingSeconds) const;

    uint64_t Seed() const { return seed; }
    const Clock& TheClock() const { return clock; }

private:
    uint64_t seed;
    const Clock& clock;
};

// Text helpers shared by the pages.
uint64_t Hash(uint64_t seed, const std::string& text, uint64_t a = 0, uint64_t b = 0);
std::string Upper(std::string s);
// German figures: decimal comma, thousands points ("1.234,56"); with a sign
// when withSign ("+0,12", "-1.000,00", "0,00").
std::string GermanMoney(int64_t cents, bool withSign = false);
std::string GermanCount(int64_t n);                        // "1.234.567"
std::string UsMoney(int64_t cents, bool withSign = false); // "1234.56", "+0.12"
std::string TwoDigits(int n);
// UTF-8 to Windows-1252 (what the historic pages were written in); characters
// that code page lacks become "?".
std::string ToCp1252(const std::string& utf8);
std::string HtmlEscape(const std::string& text);

// The built-in securities (for the index page and the tests' oracle).
struct Listed {
    const char* name;
    const char* wkn;
    const char* ticker;
    int64_t basePrice; // cents
};
const std::vector<Listed>& BuiltIn();

} // namespace market
