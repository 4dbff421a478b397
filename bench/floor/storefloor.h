// The floor for storing records one call at a time: the least that any such
// store must do. A flat table of 32-byte slots holds each key (up to eight
// characters, as the services write nearly every key) with the row of its
// texts; the rows lie in one array in list order. A call hashes its key,
// probes the table once and copies the twelve texts into the row, releasing
// the ones it replaces. There is no list, no entry object, no locking, no
// second spelling: whatever this does not scale away, no store can.
#pragma once

#include <QHash>
#include <QString>

#include <array>
#include <cstring>
#include <vector>

class StoreFloor {
public:
    static constexpr int kTexts = 12;
    using Row = std::array<QString, kTexts>;

    explicit StoreFloor(size_t count) {
        size_t capacity = 1;
        while (capacity * 6 < count * 10) // at most 60 % full, as the program's index
            capacity <<= 1;
        table.resize(capacity);
        mask = capacity - 1;
        rows.reserve(count);
    }

    // key: at most eight characters, not yet in the table.
    void Add(QStringView key) {
        const quint32 hash = HashOf(key);
        size_t i = hash & mask;
        while (table[i].hash != 0)
            i = (i + 1) & mask;
        Slot& slot = table[i];
        slot.hash = hash;
        slot.row = quint32(rows.size());
        slot.length = quint16(key.size());
        std::memcpy(slot.key, key.utf16(), sizeof(char16_t) * size_t(key.size()));
        rows.emplace_back();
    }

    // The row that received texts[0..11], nullptr for an unknown key.
    Row* Store(const QString& key, const QString* texts) {
        Row* row = Find(key, HashOf(key));
        if (row)
            for (int i = 0; i < kTexts; ++i)
                QString(texts[i]).swap((*row)[i]);
        return row;
    }

private:
    struct Slot {
        quint32 hash = 0; // 0: empty
        quint32 row = 0;
        quint16 length = 0;
        char16_t key[8] = {};
    };

    static quint32 HashOf(QStringView key) { return quint32(qHash(key, 0)) | 1u; }

    Row* Find(QStringView key, quint32 hash) {
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = table[i];
            if (slot.hash == 0)
                return nullptr;
            if (slot.hash == hash && slot.length == key.size() &&
                std::memcmp(slot.key, key.utf16(), sizeof(char16_t) * size_t(key.size())) == 0)
                return &rows[slot.row];
        }
    }

    std::vector<Slot> table;
    size_t mask = 0;
    std::vector<Row> rows;
};
