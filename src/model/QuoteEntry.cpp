#include "model/QuoteEntry.h"

#include "text/TextOps.h"

#include <QMutex>

#include <algorithm>
#include <array>
#include <new>
#include <utility>

namespace {
constexpr std::array<const char16_t*, 20> kGermanExchanges = {
    u"ETR", u"FSE", u"STU", u"BER", u"MUN", u"DUS", u"HAM", u"F", u"SG", u"D",
    u"MU",  u"BM",  u"BE",  u"FX",  u"DE",  u"H",   u"HA",  u"L", u"P",  u"O"};

constexpr std::array<const char16_t*, 3> kUsExchanges = {u"NAS", u"NYS", u"TO"};

// Suffix -> the services' code; nullptr means the base alone is sent.
constexpr std::array<std::pair<const char16_t*, const char16_t*>, 14> kServiceCodes = {{
    {u"FSE", u"F"},
    {u"ETR", u"DE"},
    {u"FX", u"DE"},
    {u"STU", u"SG"},
    {u"BER", u"BE"},
    {u"DUS", u"D"},
    {u"HAM", u"H"},
    {u"MUN", u"MU"},
    {u"PSE", u"P"},
    {u"SSE", u"S"},
    {u"MSX", u"MCE"},
    {u"MIX", u"M"},
    {u"NYS", nullptr},
    {u"NAS", nullptr},
}};

// The text equals the code, read up to its end (no length counted first: the
// checks run for every entry of the list at every update).
bool Equals(QStringView text, const char16_t* code) {
    if (text.isEmpty() || code[0] != text[0].unicode())
        return text.isEmpty() && code[0] == 0;
    qsizetype i = 1;
    while (i < text.size() && code[i] != 0 && code[i] == text[i].unicode())
        ++i;
    return i == text.size() && code[i] == 0;
}

// The position of the first "." (-1 for none), by a plain loop: symbols are
// a few characters long, too short for the library's vectorised search to
// pay for its start, and the symbol index asks for every lookup.
qsizetype DotIn(QStringView symbol) {
    const QChar* data = symbol.data();
    for (qsizetype i = 0; i < symbol.size(); ++i)
        if (data[i] == u'.')
            return i;
    return -1;
}

template <size_t N> bool IsOneOf(QStringView text, const std::array<const char16_t*, N>& codes) {
    for (const char16_t* code : codes)
        if (Equals(text, code))
            return true;
    return false;
}
} // namespace

namespace {
// A long list's entries are many thousand blocks of one size. From malloc
// each is a small chunk, which malloc keeps in lists of its size when freed
// and walks one by one, merging, when it next needs a larger block: a list
// freed and loaded again paid a good part of its load for that. The pool
// cuts them from slabs one after the other, so a list's entries lie together,
// and keeps freed ones for the next.
//
// Under the address sanitizer every entry is a block of its own, so that a
// use after free is still found.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif

class EntryPool {
public:
    void* Take() {
        QMutexLocker lock(&mutex);
        if (freed) {
            Free* f = freed;
            freed = f->next;
            return f;
        }
        if (next == end) {
            // Never given back: the slabs serve the lists to come.
            auto* slab = static_cast<char*>(::operator new(kSlabBytes));
            next = slab;
            end = slab + kSlabBytes / sizeof(QuoteEntry) * sizeof(QuoteEntry);
        }
        void* block = next;
        next += sizeof(QuoteEntry);
        return block;
    }
    void Give(void* block) {
        QMutexLocker lock(&mutex);
        freed = new (block) Free{freed};
    }

private:
    struct Free {
        Free* next;
    };
    // Below the size that malloc gives pages of their own.
    static constexpr size_t kSlabBytes = 64 * 1024 - 64;
    QMutex mutex; // entries are made and freed on several threads
    Free* freed = nullptr;
    char* next = nullptr;
    char* end = nullptr;
};

EntryPool& Pool() {
    static auto* pool = new EntryPool; // never destroyed: lists may outlive static objects
    return *pool;
}
} // namespace

void* QuoteEntry::operator new(size_t size) {
    if (!kPooled || size != sizeof(QuoteEntry))
        return ::operator new(size);
    return Pool().Take();
}

void QuoteEntry::operator delete(void* entry, size_t size) {
    if (!entry)
        return;
    if (!kPooled || size != sizeof(QuoteEntry))
        return ::operator delete(entry);
    Pool().Give(entry);
}

QuoteEntry::QuoteEntry(const QuoteEntry& other)
    : symbol(other.symbol), reservedNumber1(other.reservedNumber1), flags(other.flags),
      reservedNumber2(other.reservedNumber2), reservedNumber3(other.reservedNumber3),
      alertState(other.alertState), alertBell(other.alertBell),
      category(other.category ? std::make_unique<QString>(*other.category) : nullptr),
      figures(other.figures ? std::make_unique<QuoteFigures>(*other.figures) : nullptr),
      stock(other.stock ? std::make_unique<StockData>(*other.stock) : nullptr) {}

QuoteEntry& QuoteEntry::operator=(const QuoteEntry& other) {
    if (this != &other) {
        QuoteEntry copy(other);
        symbol = std::move(copy.symbol);
        category = std::move(copy.category);
        reservedNumber1 = copy.reservedNumber1;
        flags = copy.flags;
        reservedNumber2 = copy.reservedNumber2;
        reservedNumber3 = copy.reservedNumber3;
        alertState = copy.alertState;
        alertBell = copy.alertBell;
        stock = std::move(copy.stock);
        // A block once made stays the entry's (the watch list's index
        // notes its address): the figures are copied into it.
        if (copy.figures)
            EditQuote() = std::move(*copy.figures);
        else if (figures)
            *figures = QuoteFigures();
    }
    return *this;
}

const QuoteFigures& QuoteEntry::NoFigures() {
    static const QuoteFigures none;
    return none;
}

void QuoteEntry::SetCategoryName(QString name) {
    if (name.isEmpty())
        category.reset();
    else if (category)
        *category = std::move(name);
    else
        category = std::make_unique<QString>(std::move(name));
}

const QString& QuoteEntry::NoText() {
    static const QString none;
    return none;
}

const StockData& QuoteEntry::NoStock() {
    static const StockData none;
    return none;
}

StockData& QuoteEntry::EditStock() {
    if (!stock)
        stock = std::make_unique<StockData>();
    return *stock;
}

QuoteFigures& QuoteEntry::EditQuote() {
    if (!figures)
        figures = std::make_unique<QuoteFigures>();
    return *figures;
}

void QuoteEntry::PrefetchFigures() const {
    if (!figures)
        return;
    // The texts that a record stores: name up to wkn.
    const char* first = reinterpret_cast<const char*>(&figures->name);
    const char* last = reinterpret_cast<const char*>(&figures->wkn + 1) - 1;
    for (const char* line = first; line < last; line += 64)
        __builtin_prefetch(line, 1);
    __builtin_prefetch(last, 1);
}

QString QuoteEntry::GetExchange() const {
    const qsizetype dot = DotIn(symbol);
    return dot < 0 ? QString() : symbol.mid(dot + 1);
}

QString QuoteEntry::Base() const {
    const qsizetype dot = DotIn(symbol);
    return dot < 0 ? symbol : symbol.left(dot);
}

// GetExchange and Base as views: the checks run over every entry of a list at
// every update and need no texts of their own.
QStringView QuoteEntry::ExchangeView() const {
    const qsizetype dot = DotIn(symbol);
    return dot < 0 ? QStringView() : QStringView(symbol).sliced(dot + 1);
}

bool QuoteEntry::IsGermanExchange() const {
    if (flags & (CategoryFlag | NoFetchFlag))
        return false;
    const QStringView exchange = ExchangeView();
    // Every German code has one to three characters.
    return !exchange.isEmpty() && exchange.size() <= 3 && IsOneOf(exchange, kGermanExchanges);
}

bool QuoteEntry::IsUsExchange() const {
    if (flags & (CategoryFlag | NoFetchFlag))
        return false;
    const QStringView exchange = ExchangeView();
    return exchange.isEmpty() || (exchange.size() <= 3 && IsOneOf(exchange, kUsExchanges));
}

bool QuoteEntry::HasWknSymbol() const {
    const qsizetype dot = DotIn(symbol);
    const QStringView base = dot < 0 ? QStringView(symbol) : QStringView(symbol).first(dot);
    return base.size() == 6 && TextOps::ReadNumber(base) != 0;
}

QuoteEntry::ServiceSpelling QuoteEntry::GetServiceSpelling() const {
    return ServiceSpellingOf(symbol);
}

QuoteEntry::ServiceSpelling QuoteEntry::ServiceSpellingOf(QStringView symbol) {
    // Read through views: only a symbol whose exchange has a code of its own
    // needs a new text, and the symbol index compares without making one.
    const qsizetype dot = DotIn(symbol);
    if (dot < 0)
        return {symbol, {}};
    const QStringView exchange = symbol.sliced(dot + 1);
    for (int i = 0; i < int(kServiceCodes.size()); ++i) {
        const auto& [suffix, code] = kServiceCodes[size_t(i)];
        if (!Equals(exchange, suffix))
            continue;
        if (!code)
            return {symbol.first(dot), {}};
        return {symbol.first(dot + 1), ServiceCode(i), i};
    }
    return {symbol, {}};
}

QStringView QuoteEntry::ServiceCode(int number) {
    // Measured once: the symbol index asks for a code at every lookup.
    static const auto codes = [] {
        std::array<QStringView, kServiceCodes.size()> views;
        for (size_t i = 0; i < kServiceCodes.size(); ++i)
            if (kServiceCodes[i].second)
                views[i] = QStringView(kServiceCodes[i].second);
        return views;
    }();
    return number < 0 || number >= int(codes.size()) ? QStringView() : codes[size_t(number)];
}

QString QuoteEntry::GetServiceSymbol() const {
    const ServiceSpelling spelling = GetServiceSpelling();
    if (spelling.code.isEmpty())
        return spelling.head.size() == symbol.size() ? symbol : symbol.left(spelling.head.size());
    QString serviceSymbol(spelling.size(), Qt::Uninitialized);
    std::copy_n(spelling.head.data(), spelling.head.size(), serviceSymbol.data());
    std::copy_n(spelling.code.data(), spelling.code.size(), serviceSymbol.data() + spelling.head.size());
    return serviceSymbol;
}

void QuoteEntry::SetStockData(const StockData& data) {
    if (!(Stock().alerts == data.alerts))
        alertState = AlertState();
    if (data.Any())
        EditStock() = data;
    else
        stock.reset(); // nothing given: no block
}
