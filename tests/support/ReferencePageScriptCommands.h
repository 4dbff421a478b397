#pragma once
// The interpreter as it was before it read pages of one byte per character,
// kept word for word as the reference that the new one is fuzzed against
// (tests/fuzz/engine_fuzz.cpp). Not used by the program.
// The fifteen commands of the page-script language and the state of one run.
// Internal to the interpreter.
//
// Every line of a script is prepared once, when the script is split: its
// command is looked up in the command table and its argument is taken apart
// into the form that command reads (text and count, character set, number,
// code). A run then only calls the prepared command of each line.

#include "ReferencePageScript.h"
#include "text/CharSet.h"

#include <QString>
#include <QStringView>
#include <memory>

namespace ReferenceInterpreter {

struct ScriptRun;
struct ScriptLine;

// One command of the language: its word, what it does, and how a line's
// argument is prepared for it.
struct Command {
    QStringView word;
    PageScript::Outcome (*run)(ScriptRun&, const ScriptLine&);
    void (*prepare)(ScriptLine&);
};

struct ScriptLine {
    int number = 0;                   // 1-based line of the script text
    QString text;                     // the line as written
    const Command* command = nullptr; // none: a comment or an unknown word, no effect
    QString argument;                 // behind the first space, blanks at the start removed

    // The argument as the command reads it.
    QString operand;            // search text, text to append, tag name
    CharSet set;                // "jumpafter", "jumpbefore", "writeuntilchar"
    qint64 value = 0;           // count, number, slot, distance to move
    bool countIsNoArg = false;  // "find": count "$no"
    bool textIsCatId = false;   // "find": text holding "$catid"
    bool appendsServer = false; // "write": "$server"
    bool hasDollar = false;     // "out": argument holds "$"
};

// The state of one NextRecord, created afresh at every call.
struct ScriptRun {
    ScriptRun(PageScript& script, const QString& serverArg, const QString& catIdArg, qint32 noArg);

    PageScript& script;
    const QString& serverArg;
    const QString& catIdArg;
    const qint32 noArg;

    qint64 cursor = 0; // never clamped: negative, or beyond the page's end
    qint64 selectedSlot = -1;
    qint64 checkSlot = -1;
    QStringView page; // the page as it stands; refreshed when a command rewrites it

    qint64 PageLength() const { return page.size(); }
    // The page from the cursor: the whole page for a negative cursor, empty
    // beyond its end.
    QStringView FromCursor() const;
    // Distance from the cursor to the first occurrence in FromCursor(), -1 when
    // there is none; an empty text is found at once.
    qsizetype SearchFromCursor(QStringView text) const;
    bool Writable() const { return selectedSlot >= 0 && selectedSlot < PageScript::SlotCount; }
    QString& Slot() { return script.slots[selectedSlot]; }
    // False after the "expected argument" message when the line has none.
    bool TakeArgument(const ScriptLine& line) const;
    void PageChanged();
    // "cut": the page loses everything before the cursor; the cursor becomes 0.
    void CutPage();
};

// The command with that word (already in lower case); null when there is none.
const Command* LookUpCommand(QStringView word);

} // namespace ReferenceInterpreter
