/*
 * Simulates a stock market whose prices are computed on demand from a seed, a symbol and a time,
 * so the same three give the same figures and no price is stored. Quotes and daily bars take the
 * same path: the symbol is upper-cased, a Mover is built from it, the time is split into local day
 * and minute, and that day is replayed from its first minute. The lookup separately decides which
 * symbols exist and what they are called. Prices stay integer cents until the text helpers at the
 * end format them for German or US pages.
 */
#include "Market.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace market {

// The time goes in before the flag; in the other order a concurrent Now() could see the flag with
// the old time. An offset from Advance stays in force: after Advance(60), Freeze(1000) makes Now()
// return 1060.
void Clock::Freeze(int64_t epochSeconds) {
    frozenAt = epochSeconds;
    frozen = true;
}

// Steps add up and work on a frozen clock as well as a running one; a negative step goes back.
void Clock::Advance(int64_t seconds) {
    offset += seconds;
}

int64_t Clock::Now() const {
    const int64_t base = frozen ? frozenAt.load()
                                : std::chrono::duration_cast<std::chrono::seconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count();
    return base + offset.load();
}

namespace {
// Each step can be reversed, so two different inputs never give the same output. The unsigned
// overflow is intended. Changing a constant changes the simulated prices and made-up names.
uint64_t Mix(uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// A triangular number in [-1, 1], the same for the same inputs.
double Wiggle(uint64_t key, uint64_t a, uint64_t b) {
    // Two separate 16-bit slices of one hash give two even numbers in [0, 1]; their sum less 1
    // lies around 0 more often than at the ends. With u1 = 0.25 and u2 = 0.5 the result is -0.25.
    const uint64_t h = Mix(key ^ Mix(a * 0x100000001b3ULL + b));
    const double u1 = double(h & 0xffff) / 65535.0;
    const double u2 = double((h >> 16) & 0xffff) / 65535.0;
    return u1 + u2 - 1.0;
}

// Rounds down where plain division rounds towards zero, so times before 1970 fall on the right
// day: -1 / 86400 is 0 with a remainder, and becomes -1. b must not be 0.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Fixed all year: no summer time shifts the day boundary.
constexpr int64_t kCetOffset = 3600; // the German pages' local time
constexpr int64_t kWindowDays = 60;  // the day level follows the last weeks

// The securities of the sample list (Beispiel.tkl) come first, under the
// names that list gives them.
const std::vector<Listed> kBuiltIn = {
    {"Nordwagen AG", "714300", "NOWA", 5512},
    {"Südmotoren AG", "582100", "SMOT", 7340},
    {"Rheintal Fahrzeugbau", "627500", "RTFB", 2318},
    {"Hanse Kreditbank", "803200", "HKBK", 123450},
    {"Alpenländische Versicherung", "840400", "ALPV", 215500},
    {"Mainufer Bank", "803300", "MUBK", 1844},
    {"Softwerk Kassel", "365900", "SWKS", 138800},
    {"Elbe Halbleiter", "623150", "ELHL", 1642},
    {"Pinecrest Software", "870020", "PCSW", 4512},
    {"Great Lakes Rail", "870021", "GLRR", 104560},
    {"Harbor Energy", "870022", "HRBE", 2981},
    {"Silverline Foods", "870023", "SLVF", 3417},
    {"Bluewater Pharma", "870024", "BWPH", 12055},
    {"Musterbau AG", "111111", "MUBA", 4820},
    {"Rheintal Energie AG", "222222", "RHEN", 123450},
    {"Süddeutsche Mühlenwerke AG", "333333", "SDMW", 2875},
    {"Bäckerei Groß & Söhne KGaA", "444444", "BGSK", 1590},
    {"Nordlicht Öl AG", "555555", "NLOE", 7412},
    {"Hansa Logistik SE", "516000", "HALO", 3366},
    {"Weserstahl AG", "750000", "WSTA", 1822},
    {"Elbtal Chemie AG", "515100", "ELCH", 6104},
    {"Bodensee Pharma AG", "575200", "BOPH", 9845},
    {"Taunus Bank AG", "514000", "TABA", 2390},
    {"Spreewald Telekom AG", "555750", "SPTK", 1465},
    {"Schwarzwald Uhren AG", "628930", "SWUH", 11240},
    {"Ostsee Werft AG", "620440", "OSWE", 845},
    {"Münchner Rück-Partner AG", "843002", "MRPA", 28760},
    {"Kölner Medien AG", "549532", "KOME", 512},
    {"Pfälzer Weinkellerei eG", "604843", "PFWK", 1899},
    {"Harz Bergbau AG", "660200", "HABE", 356},
    {"Lausitzer Solar AG", "716460", "LASO", 4412},
    {"Allgäuer Molkerei AG", "823212", "ALMO", 1206},
    {"Frankenwerk Maschinenbau AG", "725750", "FRMB", 138800},
    {"Bluewater Systems Inc.", "870001", "BLWS", 4512},
    {"Granite Peak Mining Corp.", "870002", "GPMC", 1233},
    {"Copperfield Networks Inc.", "870003", "CPFN", 8890},
    {"Redwood Pharmaceuticals Inc.", "870005", "RWPH", 12055},
    {"Maple Leaf Resources Ltd.", "870008", "MLRS", 1520},
    {"Northstar Semiconductor Inc.", "870009", "NSSC", 104560},
    {"Evergreen Retail Inc.", "870012", "EVRT", 6733},
};

// Compares exactly, so base must already be upper case and without its suffix. Either WKN or
// ticker matches, and the first hit wins. nullptr tells the callers to make the security up.
const Listed* Lookup(const std::string& base) {
    for (const Listed& l : kBuiltIn)
        if (base == l.wkn || base == l.ticker)
            return &l;
    return nullptr;
}

bool IsAlnum(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string BaseOf(const std::string& symbol) {
    const size_t dot = symbol.find('.');
    return dot == std::string::npos ? symbol : symbol.substr(0, dot);
}

// Expects upper case. The base has 1 to 12 characters, starts with a letter or digit and may then
// hold hyphens; after the first dot come at most four letters. ABC-D.DE passes, while A.B.C fails
// because the second dot is not a letter.
bool WellFormed(const std::string& s) {
    const size_t dot = s.find('.');
    const std::string base = BaseOf(s);
    if (base.empty() || base.size() > 12 || !IsAlnum(base[0]))
        return false;
    for (char c : base)
        if (!IsAlnum(c) && c != '-')
            return false;
    if (dot == std::string::npos)
        return true;
    const std::string suffix = s.substr(dot + 1);
    if (suffix.size() > 4)
        return false;
    for (char c : suffix)
        if (c < 'A' || c > 'Z')
            return false;
    return true;
}

std::string MadeUpName(uint64_t seed, const std::string& base) {
    static const char* first[] = {"Nor", "Kel", "Ves", "Bra", "Tal", "Lin", "Gar", "Mer",
                                  "Hol", "Sar", "Wen", "Dor", "Fal", "Rem", "Ost", "Sel"};
    static const char* second[] = {"vata", "brin", "tex", "dora", "kom",  "mont",
                                   "rida", "lux",  "tec", "gard", "wald", "berg"};
    static const char* form[] = {"AG",         "SE",       "Holding AG", "KGaA", "Beteiligungs AG",
                                 "& Co. KGaA", "Werke AG", "Systeme AG"};
    // One hash picks all three parts from different bits. The divisors 16, 12 and 8 are the
    // lengths of the lists above and must change with them.
    const uint64_t h = Hash(seed, base, 7);
    return std::string(first[h % 16]) + second[(h >> 8) % 12] + " " + form[(h >> 16) % 8];
}

// A base of six digits already is a WKN and is kept. Otherwise the hash gives a number from 100000
// to 899999, so it has six digits too.
std::string MadeUpWkn(uint64_t seed, const std::string& base) {
    bool digits = base.size() == 6;
    for (char c : base)
        digits = digits && c >= '0' && c <= '9';
    if (digits)
        return base;
    return std::to_string(100000 + Hash(seed, base, 11) % 800000);
}
} // namespace

const std::vector<Listed>& BuiltIn() {
    return kBuiltIn;
}

// Folds the text byte by byte (FNV-1a), then mixes in the seed and the two selectors. A different
// a gives an unrelated number for the same text, which is how name, WKN, start price and volume
// are drawn separately. Pairs of a and b stay distinct as long as b is below 31.
uint64_t Hash(uint64_t seed, const std::string& text, uint64_t a, uint64_t b) {
    uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : text)
        h = (h ^ c) * 0x100000001b3ULL;
    return Mix(Mix(h ^ seed) ^ Mix(a * 31 + b));
}

// Changes ASCII letters only, whatever the locale; bytes of UTF-8 umlauts pass unchanged.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

// Nearly any well-formed symbol is found, invented if it is not listed. The prefix UNKNOWN is kept
// out so that a failed lookup can be had on purpose. On false, out is left untouched. Names and
// WKNs follow the base, so a symbol with and without suffix is the same company.
bool Market::Find(const std::string& requested, Security& out) const {
    const std::string s = Upper(requested);
    if (!WellFormed(s) || s.rfind("UNKNOWN", 0) == 0)
        return false;
    const std::string base = BaseOf(s);
    out.symbol = s;
    if (const Listed* l = Lookup(base)) {
        out.name = l->name;
        out.wkn = l->wkn;
        out.known = true;
    } else {
        out.name = MadeUpName(seed, base);
        out.wkn = MadeUpWkn(seed, base);
        out.known = false;
    }
    return true;
}

Quote Market::QuoteOf(const std::string& symbol) const {
    return QuoteOf(symbol, clock.Now());
}

namespace {

// How one security moves: where it starts, its own key and its trade per minute.
struct Mover {
    // In cents.
    int64_t start;
    uint64_t key;
    double perMinute;

    // Each day starts from a level that follows a walk over the last weeks, and
    // moves by the minute from there; yesterday's close is the end of
    // yesterday's walk.
    int64_t Level(int64_t d) const {
        // Begins at start again for each day and multiplies in the 60 days before d, not d itself.
        // As the window slides instead of growing, the level cannot drift away: the exponent stays
        // within 60 * 0.018 = 1.08, so the level lies between about a third of start and three
        // times start.
        double l = double(start);
        for (int64_t j = d - kWindowDays; j < d; ++j)
            l *= std::exp(0.018 * Wiggle(key, uint64_t(j), 1));
        return std::max<int64_t>(1, std::llround(l));
    }
    struct Path {
        int64_t last, high, low;
        double volume;
    };
    // Replays the day from minute 0. A shorter walk is the beginning of a longer one, so a price
    // once shown for a minute stays the same later in the day.
    Path Walk(int64_t d, int minutes) const { return WalkFrom(Level(d), d, minutes); }
    Path WalkFrom(int64_t level, int64_t d, int minutes) const {
        Path p{level, 0, 0, 0.0};
        p.high = p.low = p.last;
        // Minute 0 already has some trade. The factor runs from 0.2 to 1.2, so a perMinute of 100
        // gives 20 to 120 pieces.
        p.volume = perMinute * (0.2 + (Wiggle(key, uint64_t(d), 1000) + 1.0) / 2.0);
        for (int i = 1; i <= minutes; ++i) {
            const double w = Wiggle(key, uint64_t(d), uint64_t(10 + i));
            // At most 0.12 percent a minute. From 5512 that is up to 5519, but from 100 the
            // rounding always leads back to 100, which is why a forced step follows.
            int64_t next = std::llround(double(p.last) * std::exp(0.0012 * w));
            // Every minute moves the price by at least a cent.
            if (next == p.last)
                next = w >= 0 ? p.last + 1 : p.last - 1;
            // From 1 cent a step down would reach 0; going to 2 keeps the price positive and still
            // moving.
            if (next < 1)
                next = p.last == 1 ? 2 : 1;
            p.last = next;
            p.high = std::max(p.high, next);
            p.low = std::min(p.low, next);
            p.volume += perMinute * (0.2 + (Wiggle(key, uint64_t(d), uint64_t(5000 + i)) + 1.0) / 2.0);
        }
        return p;
    }
};

// The start price hangs on the base, the key on the full symbol. NOWA and NOWA.DE therefore start
// from the same 5512 but move along different paths.
Mover MoverOf(uint64_t seed, const std::string& symbol) {
    const std::string base = BaseOf(symbol);
    int64_t start;
    if (const Listed* l = Lookup(base))
        start = l->basePrice;
    else {
        const uint64_t h = Hash(seed, base, 3);
        start = 150 + int64_t(h % 24850); // 1,50 to 250,00
        if (h % 9 == 0)
            start *= 12; // now and then a heavy one, beyond 1.000
    }
    return {start, Hash(seed, symbol, 5), 50.0 + double(Hash(seed, symbol, 13) % 2950)};
}

} // namespace

// Bars run from the oldest day to today. days must not be negative, since it is turned into a size
// for reserve; 0 gives an empty list. Each bar replays its whole day, so the cost grows with days.
std::vector<Market::DailyBar> Market::DailyBars(const std::string& requested, int days,
                                                int64_t openingSeconds) const {
    const std::string symbol = Upper(requested);
    const Mover m = MoverOf(seed, symbol);
    const int64_t local = clock.Now() + kCetOffset;
    const int64_t today = FloorDiv(local, 86400);
    // FloorDiv keeps this in 0 to 1439, also before 1970.
    const int minuteOfDay = int((local - today * 86400) / 60);
    std::vector<DailyBar> bars;
    bars.reserve(size_t(days));
    for (int64_t d = today - days + 1; d <= today; ++d) {
        // The past days end with their close; today stands at its price of now.
        const int64_t close = m.Walk(d, d < today ? 24 * 60 - 1 : minuteOfDay).last;
        // d * 86400 is local midnight counted as if it were UTC; taking off the offset gives the
        // real epoch time. An openingSeconds of 32400 means 9:00 local, 8:00 UTC.
        bars.push_back({d * 86400 - kCetOffset + openingSeconds, close});
    }
    return bars;
}

// Does not check the symbol: any text gets a price, so whether it exists must be asked of Find.
Quote Market::QuoteOf(const std::string& requested, int64_t t) const {
    const std::string symbol = Upper(requested);
    const Mover m = MoverOf(seed, symbol);
    const int64_t local = t + kCetOffset;
    const int64_t day = FloorDiv(local, 86400);
    const int minuteOfDay = int((local - day * 86400) / 60);
    auto walk = [&m](int64_t d, int minutes) { return m.Walk(d, minutes); };
    auto level = [&m](int64_t d) { return m.Level(d); };

    Quote q;
    // Minute 1439 is the last of the day, the same end that DailyBars uses, so both report the
    // same close.
    q.previousClose = walk(day - 1, 24 * 60 - 1).last;
    // The open is the day's own level, not yesterday's close, so a gap between them is normal and
    // counts in change.
    q.open = level(day);
    const Mover::Path today = walk(day, minuteOfDay);
    q.price = today.last;
    q.high = today.high;
    q.low = today.low;
    q.change = q.price - q.previousClose;
    // A tenth of a percent, at least one cent: a price of 5512 gives 5507 bid and 5517 ask. At a
    // price of 1 the bid is held at 1.
    const int64_t spread = std::max<int64_t>(1, q.price / 1000);
    q.bid = std::max<int64_t>(1, q.price - spread);
    q.ask = q.price + spread;
    q.volume = std::llround(today.volume);
    q.hour = minuteOfDay / 60;
    q.minute = minuteOfDay % 60;
    return q;
}

namespace {
// n must not be negative, as a minus would be counted as a digit. A separator goes in wherever a
// multiple of three digits is left: 1234567 has 6 left at i = 1 and 3 left at i = 4, giving
// 1.234.567.
std::string Grouped(int64_t n, char separator) {
    std::string digits = std::to_string(n);
    std::string out;
    const int len = int(digits.size());
    for (int i = 0; i < len; ++i) {
        if (i > 0 && (len - i) % 3 == 0)
            out += separator;
        out += digits[size_t(i)];
    }
    return out;
}

// Kept apart from the number because -50 cents divided by 100 is 0, which would lose the minus.
// Zero has no sign even when one is asked for.
std::string Sign(int64_t cents, bool withSign) {
    if (cents < 0)
        return "-";
    if (withSign && cents > 0)
        return "+";
    return "";
}
} // namespace

std::string TwoDigits(int n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

// -123450 becomes -1.234,50.
std::string GermanMoney(int64_t cents, bool withSign) {
    const int64_t a = cents < 0 ? -cents : cents;
    std::string out = Sign(cents, withSign);
    out += Grouped(a / 100, '.');
    out += ',';
    out += TwoDigits(int(a % 100));
    return out;
}

std::string GermanCount(int64_t n) {
    std::string out = n < 0 ? "-" : "";
    out += Grouped(n < 0 ? -n : n, '.');
    return out;
}

// Has no thousands separator: 123450 becomes 1234.50.
std::string UsMoney(int64_t cents, bool withSign) {
    const int64_t a = cents < 0 ? -cents : cents;
    std::string out = Sign(cents, withSign);
    out += std::to_string(a / 100);
    out += '.';
    out += TwoDigits(int(a % 100));
    return out;
}

// Decodes one UTF-8 character at a time and writes exactly one byte for it, so the result is never
// longer than the input.
std::string ToCp1252(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = utf8[i];
        uint32_t cp;
        size_t len;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c & 0xe0) == 0xc0 && i + 1 < utf8.size()) {
            // The lead byte gives the upper bits, the next one the lower six: ü is C3 BC, which
            // makes 0xFC.
            cp = ((c & 0x1fu) << 6) | (utf8[i + 1] & 0x3fu);
            len = 2;
        } else if ((c & 0xf0) == 0xe0 && i + 2 < utf8.size()) {
            cp = ((c & 0x0fu) << 12) | ((utf8[i + 1] & 0x3fu) << 6) | (utf8[i + 2] & 0x3fu);
            len = 3;
        } else {
            // Four-byte characters and broken or cut-off sequences end here. Skipping the
            // continuation bytes yields a single question mark instead of one per byte.
            cp = '?';
            len = 1;
            while (i + len < utf8.size() && (utf8[i + len] & 0xc0) == 0x80)
                ++len;
        }
        i += len;
        // These ranges have the same values in both sets. 0x80 to 0x9F differ, so the characters
        // there need the table below.
        if (cp < 0x80 || (cp >= 0xa0 && cp <= 0xff))
            out += char(cp);
        else {
            switch (cp) {
            case 0x20ac:
                out += char(0x80);
                break; // euro sign
            case 0x201e:
                out += char(0x84);
                break; // low double quote
            case 0x2026:
                out += char(0x85);
                break; // ellipsis
            case 0x201c:
                out += char(0x93);
                break;
            case 0x201d:
                out += char(0x94);
                break;
            case 0x2013:
                out += char(0x96);
                break; // en dash
            case 0x2014:
                out += char(0x97);
                break;
            default:
                out += '?';
            }
        }
    }
    return out;
}

// Works in one pass, so the & of an entity just written is not escaped again. Apostrophes stay as
// they are, so attribute values need double quotes.
std::string HtmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace market
