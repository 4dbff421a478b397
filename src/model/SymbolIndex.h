#pragma once
#include "model/QuoteEntry.h"

#include <QList>
#include <QStringView>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <memory>

// The watch list's lookup table: a text -> the first position whose symbol is
// that text, and the first whose service symbol (where it differs from the
// symbol: 123456.FSE -> 123456.F) is.
//
// It keeps no texts on the heap. A slot of 24 bytes holds a text's hash, the
// two positions and, when it is short, the text itself; a longer text is
// confirmed against the entry at one of the positions. So a long list costs
// no allocation per entry here, and a record's lookup reads one slot and then
// the entry that it finds.
//
// Beside the slots, once a single record is stored, lies a note per slot: the
// figures' block of the entry that the slot's text finds first. Such a store
// asks for a slot and its note at once and so knows where the figures go two
// waits for memory earlier than through the list's pointer and the entry.
// (A page of records needs no notes: it looks each record up ahead of its
// turn.) A list that is only loaded or edited pays nothing for them.
class SymbolIndex {
public:
    // What the table files an entry under, worked out once from its symbol.
    struct Keys {
        quint32 symbolHash = 0;
        quint32 serviceHash = 0;
        bool ownService = false; // the service symbol differs from the symbol
        quint16 serviceHead = 0;
        quint8 codePlusOne = 0;
    };
    static Keys KeysOf(QStringView symbol);
    static quint32 HashOf(QStringView text);
    // The number of texts that a symbol is filed under: one, or two when
    // its service symbol differs.
    static int TextsOf(QStringView symbol);

    void Clear();
    // Room for that many more texts without growing.
    void Reserve(qsizetype texts);
    // Asks the processor for the slots where the keys start, so that an Add
    // or lookup of them a little later finds them at hand.
    void Prefetch(const Keys& keys) const;
    // The same for a lookup of a text with that hash.
    void Prefetch(quint32 hash) const;

    // Enters the entry at position (the list holds it there already; every
    // position in the table is below it) under its keys.
    void Add(const QList<QuoteEntry*>& entries, qsizetype position, const Keys& keys);

    // The first position whose symbol is the text, -1 for none.
    qint32 FirstBySymbol(const QList<QuoteEntry*>& entries, QStringView text, quint32 hash) const;
    // The first position whose symbol or whose service symbol is the text.
    qint32 FirstByEither(const QList<QuoteEntry*>& entries, QStringView text, quint32 hash) const;
    // The same (-1 for none) with the figures' block of the entry there as
    // noted (nullptr until a store notes it) and where to note it.
    struct Found {
        qint32 position = -1;
        QuoteFigures* figures = nullptr;
        QuoteFigures** note = nullptr;
    };
    Found NotedByEither(const QList<QuoteEntry*>& entries, QStringView text, quint32 hash);

private:
    static constexpr quint16 kLongHead = 0xFFFF;
    static constexpr int kKeptRoom = 8; // a slot of 24 bytes (32 made loads slower)
    static constexpr quint8 kNotKept = 0;
    // All zero bits is an empty slot, so that a table comes from zeroed memory.
    struct Slot {
        quint32 hash;
        quint32 symbolPlusOne;  // the first position whose symbol is the text, + 1
        quint32 servicePlusOne; // the first whose service symbol is, + 1
        // How that entry's service symbol is spelt: the first serviceHead
        // characters of its symbol, then QuoteEntry::ServiceCode(codePlusOne - 1);
        // kLongHead: a head too long to note, spelt out again from the entry.
        quint16 serviceHead;
        quint8 codePlusOne;
        // The text itself when it is short and Latin-1 (the services'
        // spelling of nearly every symbol, 123456.F, AAPL): a lookup then
        // compares it here and reads no other line.
        quint8 keptLength; // kNotKept: compared against the entry instead
        char kept[kKeptRoom];
        bool Empty() const { return !symbolPlusOne && !servicePlusOne; }
    };

    struct FreeSlots {
        void operator()(Slot* slots) const { std::free(slots); }
    };
    Slot& At(size_t i) const { return slots[i]; }
    size_t Home(quint32 hash) const { return size_t((quint64(hash) * capacity) >> 32); }
    size_t Next(size_t i) const { return i + 1 == capacity ? 0 : i + 1; }
    static bool Holds(const QList<QuoteEntry*>& entries, const Slot& slot, QStringView text);
    static qint32 FirstOf(const Slot& slot);
    static void Keep(Slot& slot, QStringView text);
    // The place of the text's slot, or of the empty one where it would go.
    size_t PlaceOf(const QList<QuoteEntry*>& entries, QStringView text, quint32 hash) const;
    // A slot of the text, made if it has none.
    Slot& Enter(const QList<QuoteEntry*>& entries, QStringView text, quint32 hash);
    void Grow(size_t capacity);
    static Slot* AllocateSlots(size_t count);

    std::unique_ptr<Slot[], FreeSlots> slots;
    // The notes, one per slot; made by the first NotedByEither, dropped when
    // the slots move. A note stays right while the table does: an entry
    // keeps its figures' block for its life, and the table is built anew
    // when entries go or move.
    std::unique_ptr<QuoteFigures*[]> notes;
    size_t capacity = 0;
    size_t used = 0;
};

// The keys of a long run of texts entered one after the other, each
// worked out kAhead texts before its turn, when the table is asked for its
// slots: by then they are at hand, and the run is not one cache miss
// after the other.
class KeysAhead {
public:
    template <typename KeysAt>
    KeysAhead(const SymbolIndex& index, qsizetype count, KeysAt keysAt)
        : index(index), count(count), keysAt(std::move(keysAt)) {
        for (qsizetype i = 0; i < std::min(count, kAhead); ++i)
            Fetch(i);
    }
    // The keys of text i; i counts up from 0 by one.
    SymbolIndex::Keys Take(qsizetype i) {
        const SymbolIndex::Keys keys = ring[size_t(i % kAhead)];
        if (i + kAhead < count)
            Fetch(i + kAhead);
        return keys;
    }

private:
    static constexpr qsizetype kAhead = 16;
    void Fetch(qsizetype i) {
        SymbolIndex::Keys& keys = ring[size_t(i % kAhead)];
        keys = keysAt(i);
        index.Prefetch(keys);
    }
    const SymbolIndex& index;
    const qsizetype count;
    std::function<SymbolIndex::Keys(qsizetype)> keysAt;
    std::array<SymbolIndex::Keys, kAhead> ring;
};
