#pragma once
// The fifteen commands of the page-script language and the state of one run.
// Internal to the interpreter.
//
// Every line of a script is prepared once, when the script is split: its
// command is looked up in the command table and its argument is taken apart
// into the form that command reads (text and count, character set, number,
// code). A run then only calls the prepared command of each line.

#include "script/PageScript.h"
#include "text/CharSet.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>
#include <memory>

struct ScriptRun;
struct ScriptLine;

// One command of the language: its word, what it does, and how a line's
// argument is prepared for it.
struct Command {
    QStringView word;
    PageScript::Outcome (*run)(ScriptRun&, const ScriptLine&);
    void (*prepare)(ScriptLine&);
};

// The Windows-1252 bytes of a text, for a page kept as one byte per
// character; not valid when the code page lacks one of its characters: such a
// text occurs nowhere in such a page.
struct NarrowText {
    QByteArray bytes;
    bool valid = true;

    NarrowText() = default;
    explicit NarrowText(QStringView text);
};

// A character set for a page of one byte per character: the bytes whose
// characters are members.
struct ByteSet {
    std::array<std::uint64_t, 4> bits{};
    int members = 0;
    int single = -1; // the one member when there is exactly one

    ByteSet() = default;
    explicit ByteSet(const CharSet& set);
    bool Contains(unsigned char b) const { return (bits[b >> 6] >> (b & 63)) & 1; }
    // The same as CharSet's, over bytes.
    qsizetype Span(QByteArrayView text) const;
    qsizetype LastBefore(QByteArrayView text, qsizetype end) const;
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

    // The same for a page of one byte per character.
    NarrowText narrowOperand;
    NarrowText narrowArgument;
    ByteSet narrowSet;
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
    // The page as it stands, refreshed when a command rewrites it: one byte per
    // character (narrow) or UTF-16.
    bool narrow = false;
    QStringView page;
    QByteArrayView bytes;
    NarrowText narrowCatId; // catIdArg for a narrow page, made on first use
    bool narrowCatIdMade = false;

    qint64 PageLength() const { return narrow ? bytes.size() : page.size(); }
    bool Writable() const { return selectedSlot >= 0 && selectedSlot < SlotCount; }
    QString& Slot() { return script.slots[selectedSlot]; }
    // False after the "expected argument" message when the line has none.
    bool TakeArgument(const ScriptLine& line) const;
    void PageChanged();
    // "cut": the page loses everything before the cursor; the cursor becomes 0.
    void CutPage();
};

// The command with that word (already in lower case); null when there is none.
const Command* LookUpCommand(QStringView word);
