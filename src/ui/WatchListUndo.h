#pragma once
#include "model/QuoteEntry.h"

#include <vector>

class WatchList;

// The steps of the watch list editor, each kept as the list was before it,
// so that "Rückgängig" takes them back one by one to the list as the editor
// found it. A step that changed nothing (a symbol already there, a move past
// the end) is not kept. Taking a step back keeps the figures that updates
// brought meanwhile; a removed security comes back with its own.
class WatchListUndo {
public:
    virtual ~WatchListUndo() = default;

    // Before a change; the caller holds the list's lock.
    void Remember(const WatchList& list);
    // After it: the step is dropped when the list is as it was.
    void DropIfUnchanged(const WatchList& list);
    // The last step back; false when there is none. The caller holds the lock.
    bool Undo(WatchList& list);
    bool CanUndo() const { return !steps.empty(); }

private:
    struct Item {
        bool category = false;
        QString text; // the heading's name, or the symbol
        QuoteEntry entry;
    };
    using Snapshot = std::vector<Item>;
    static Snapshot Take(const WatchList& list);
    static bool Same(const Snapshot& a, const Snapshot& b);

    std::vector<Snapshot> steps;
};
