#include "script/PageScriptCommands.h"

#include "model/Message.h"
#include "model/StringTable.h"
#include "text/Cp1252.h"
#include "text/TextOps.h"

#include <algorithm>
#include <cstring>
#include <vector>

using Outcome = PageScript::Outcome;

// ---------------------------------------------------------------------------
// The narrow forms of texts and sets

NarrowText::NarrowText(QStringView text) : valid(Cp1252::EncodeExactly(text, bytes)) {}

namespace {
// The character of every byte of a narrow page.
const std::array<QChar, 256>& ByteCharacters() {
    static const std::array<QChar, 256> table = [] {
        std::array<QChar, 256> t;
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            t[size_t(b)] = Cp1252::Decode(&byte, 1).front();
        }
        return t;
    }();
    return table;
}
} // namespace

ByteSet::ByteSet(const CharSet& set) {
    const std::array<QChar, 256>& characters = ByteCharacters();
    for (int b = 0; b < 256; ++b) {
        if (!set.Contains(characters[size_t(b)]))
            continue;
        bits[size_t(b >> 6)] |= std::uint64_t(1) << (b & 63);
        single = members++ == 0 ? b : -1;
    }
}

qsizetype ByteSet::Span(QByteArrayView text) const {
    if (members == 0 || text.isEmpty())
        return text.size();
    const unsigned char* d = reinterpret_cast<const unsigned char*>(text.data());
    if (single >= 0) {
        const void* p = std::memchr(d, single, size_t(text.size()));
        return p ? static_cast<const unsigned char*>(p) - d : text.size();
    }
    for (qsizetype i = 0; i < text.size(); ++i)
        if (Contains(d[i]))
            return i;
    return text.size();
}

qsizetype ByteSet::LastBefore(QByteArrayView text, qsizetype end) const {
    if (members == 0 || end <= 0)
        return -1;
    const unsigned char* d = reinterpret_cast<const unsigned char*>(text.data());
    for (qsizetype i = end - 1; i >= 0; --i)
        if (Contains(d[i]))
            return i;
    return -1;
}

// ---------------------------------------------------------------------------
// The state of a run

ScriptRun::ScriptRun(PageScript& script, const QString& serverArg, const QString& catIdArg, qint32 noArg)
    : script(script), serverArg(serverArg), catIdArg(catIdArg), noArg(noArg) {
    PageChanged();
}

bool ScriptRun::TakeArgument(const ScriptLine& line) const {
    if (!line.argument.isEmpty())
        return true;
    ShowMessage(Literals::ExpectedArgument, MessageIcon::None, MessageButtons::Ok);
    return false;
}

void ScriptRun::PageChanged() {
    narrow = script.IsNarrow();
    if (narrow)
        bytes = script.NarrowView();
    else
        page = script.WideView();
}

void ScriptRun::CutPage() {
    script.CutTo(qsizetype(std::clamp<qint64>(cursor, 0, PageLength())));
    PageChanged();
    cursor = 0;
}

// ---------------------------------------------------------------------------
// Helpers of the commands. The page helpers take either form of the page, a
// QStringView or a QByteArrayView of one byte per character, with texts of
// the same form.

namespace {

qint64 CeilDiv(qint64 a, qint64 b) {
    return (a + b - 1) / b;
}

// The character of the code form: the number behind the "\" in its low 16 bits.
QChar CodeCharacter(QStringView argument) {
    return QChar(char16_t(quint32(TextOps::ReadNumber(argument.sliced(1))) & 0xFFFF));
}

// The page from the cursor: the whole page for a negative cursor, empty
// beyond its end.
template <class View> View FromCursor(View page, qint64 cursor) {
    if (cursor <= 0)
        return page;
    if (cursor >= page.size())
        return page.sliced(page.size());
    return page.sliced(qsizetype(cursor));
}

// Distance from the cursor to the first occurrence in FromCursor(), -1 when
// there is none; an empty text is found at once.
template <class View> qsizetype SearchFromCursor(View page, qint64 cursor, View text) {
    if (text.isEmpty())
        return 0;
    if (cursor >= page.size())
        return -1;
    const qsizetype from = cursor < 0 ? 0 : qsizetype(cursor);
    const qsizetype p = page.indexOf(text, from);
    return p < 0 ? -1 : p - from;
}

void AppendToSlot(QString& slot, QStringView text) {
    slot.append(text);
}

void AppendToSlot(QString& slot, QByteArrayView text) {
    Cp1252::AppendDecoded(slot, text.data(), text.size());
}

qsizetype SpanOf(const ScriptLine& line, QStringView text) {
    return line.set.Span(text);
}

qsizetype SpanOf(const ScriptLine& line, QByteArrayView text) {
    return line.narrowSet.Span(text);
}

qsizetype LastMemberBefore(const ScriptLine& line, QStringView text, qsizetype end) {
    return line.set.LastBefore(text, end);
}

qsizetype LastMemberBefore(const ScriptLine& line, QByteArrayView text, qsizetype end) {
    return line.narrowSet.LastBefore(text, end);
}

// Start of the n-th (1-based) occurrence of text at or behind from, counting
// overlapping occurrences; -1 when there are fewer. One pass over the page
// (Knuth-Morris-Pratt), whatever n is.
template <class View> qsizetype NthOccurrence(View page, View text, qsizetype from, qint64 n) {
    const qsizetype m = text.size();
    std::vector<qsizetype> border(size_t(m), 0);
    for (qsizetype i = 1, k = 0; i < m; ++i) {
        while (k > 0 && text[i] != text[k])
            k = border[size_t(k - 1)];
        if (text[i] == text[k])
            ++k;
        border[size_t(i)] = k;
    }
    for (qsizetype i = from, k = 0; i < page.size(); ++i) {
        while (k > 0 && page[i] != text[k])
            k = border[size_t(k - 1)];
        if (page[i] == text[k])
            ++k;
        if (k == m) {
            if (--n == 0)
                return i - m + 1;
            k = border[size_t(k - 1)];
        }
    }
    return -1;
}

// The repetitions of "find": count + 1 searches, each from one character
// behind the start of the last occurrence, the cursor left on the last one.
// Repetitions that cannot fail or whose step is fixed are done by arithmetic.
template <class View> bool FindRepeated(ScriptRun& run, View page, View text, qint64 count) {
    qint64 searches = count + 1;
    if (text.isEmpty()) { // found at distance 0 every time
        run.cursor += count;
        return true;
    }
    if (run.cursor < 0) {
        // The page from a negative cursor is the whole page: every search finds
        // the same first occurrence p0, and the cursor moves on by p0 + 1.
        const qsizetype p0 = page.indexOf(text);
        if (p0 < 0)
            return false;
        const qint64 step = qint64(p0) + 1;
        const qint64 k = std::min(searches - 1, CeilDiv(-run.cursor, step));
        run.cursor += k * step;
        searches -= k;
        if (run.cursor < 0) { // only the last search is left
            run.cursor += p0;
            return true;
        }
    }
    if (run.cursor >= page.size())
        return false;
    if (searches <= 8) {
        for (; searches > 0; --searches) {
            const qsizetype d = SearchFromCursor(page, run.cursor, text);
            if (d < 0)
                return false;
            run.cursor += d + (searches > 1 ? 1 : 0);
        }
        return true;
    }
    const qsizetype p = NthOccurrence(page, text, qsizetype(run.cursor), searches);
    if (p < 0)
        return false;
    run.cursor = p;
    return true;
}

// Text with an optional count behind its first ",": the part before the comma
// and the count text; without a comma the whole argument and a null view.
void SplitAtComma(QStringView argument, QStringView& text, QStringView& count) {
    const qsizetype comma = argument.indexOf(u',');
    if (comma < 0) {
        text = argument;
        count = {};
    } else {
        text = argument.first(comma);
        count = argument.sliced(comma + 1);
    }
}

// ---------------------------------------------------------------------------
// The commands. Each takes its prepared argument from the line; those that
// read the page do it in the page's form. A text that a narrow page cannot
// hold occurs nowhere in it.

Outcome Find(ScriptRun& run, const ScriptLine& line) {
    if (!run.TakeArgument(line))
        return Outcome::GoOn;
    const qint64 count = line.countIsNoArg ? qint64(run.noArg) : line.value;
    if (count < 0)
        return Outcome::GoOn;
    if (run.narrow) {
        if (line.textIsCatId && !run.narrowCatIdMade) {
            run.narrowCatId = NarrowText(run.catIdArg);
            run.narrowCatIdMade = true;
        }
        const NarrowText& text = line.textIsCatId ? run.narrowCatId : line.narrowOperand;
        if (!text.valid) // not empty, and found nowhere: every search fails
            return Outcome::NoRecord;
        return FindRepeated(run, run.bytes, QByteArrayView(text.bytes), count) ? Outcome::GoOn
                                                                               : Outcome::NoRecord;
    }
    const QStringView text = line.textIsCatId ? QStringView(run.catIdArg) : QStringView(line.operand);
    return FindRepeated(run, run.page, text, count) ? Outcome::GoOn : Outcome::NoRecord;
}

Outcome FindOptional(ScriptRun& run, const ScriptLine& line) {
    if (!run.TakeArgument(line))
        return Outcome::GoOn;
    qsizetype d = -1;
    if (!run.narrow)
        d = SearchFromCursor(run.page, run.cursor, QStringView(line.argument));
    else if (line.narrowArgument.valid)
        d = SearchFromCursor(run.bytes, run.cursor, QByteArrayView(line.narrowArgument.bytes));
    if (d >= 0)
        run.cursor += d;
    return Outcome::GoOn;
}

Outcome Move(ScriptRun& run, const ScriptLine& line) {
    if (run.TakeArgument(line))
        run.cursor += line.value;
    return Outcome::GoOn;
}

Outcome Out(ScriptRun& run, const ScriptLine& line) {
    if (!run.TakeArgument(line))
        return Outcome::GoOn;
    if (!line.hasDollar)
        return Outcome::Finish;
    run.selectedSlot = line.value;
    return Outcome::GoOn;
}

Outcome SetCheck(ScriptRun& run, const ScriptLine& line) {
    if (run.TakeArgument(line))
        run.checkSlot = line.value;
    return Outcome::GoOn;
}

Outcome Write(ScriptRun& run, const ScriptLine& line) {
    if (!run.Writable())
        return Outcome::Finish;
    if (!run.TakeArgument(line))
        return Outcome::GoOn;
    run.Slot().append(line.appendsServer ? run.serverArg : line.operand);
    return Outcome::GoOn;
}

template <class View> void WriteUntilIn(ScriptRun& run, View page, View text) {
    const qsizetype d = SearchFromCursor(page, run.cursor, text);
    if (d >= 0) {
        AppendToSlot(run.Slot(), FromCursor(page, run.cursor).first(d));
        run.cursor += d;
    }
}

Outcome WriteUntil(ScriptRun& run, const ScriptLine& line) {
    if (!run.Writable())
        return Outcome::Finish;
    if (run.cursor >= run.PageLength())
        return Outcome::NoRecord;
    if (!run.TakeArgument(line))
        return Outcome::GoOn;
    if (!run.narrow)
        WriteUntilIn(run, run.page, QStringView(line.operand));
    else if (line.narrowOperand.valid)
        WriteUntilIn(run, run.bytes, QByteArrayView(line.narrowOperand.bytes));
    return Outcome::GoOn;
}

template <class View> void WriteUntilCharIn(ScriptRun& run, const ScriptLine& line, View page) {
    const View rest = FromCursor(page, run.cursor);
    const qsizetype span = SpanOf(line, rest);
    AppendToSlot(run.Slot(), rest.first(span));
    run.cursor += span;
}

Outcome WriteUntilChar(ScriptRun& run, const ScriptLine& line) {
    if (!run.Writable())
        return Outcome::Finish;
    if (!run.TakeArgument(line))
        return Outcome::GoOn;
    if (run.narrow)
        WriteUntilCharIn(run, line, run.bytes);
    else
        WriteUntilCharIn(run, line, run.page);
    return Outcome::GoOn;
}

Outcome FormatOut(ScriptRun& run, const ScriptLine& line) {
    if (!run.Writable())
        return Outcome::Finish;
    if (run.TakeArgument(line) && line.value > 0) {
        QString& slot = run.Slot();
        slot.truncate(qsizetype(std::max<qint64>(0, slot.size() - line.value)));
    }
    return Outcome::GoOn;
}

Outcome RemoveOut(ScriptRun& run, const ScriptLine& line) {
    if (!run.Writable())
        return Outcome::Finish;
    if (run.TakeArgument(line))
        TextOps::ReplaceAll(run.Slot(), line.argument, QStringView());
    return Outcome::GoOn;
}

Outcome Cut(ScriptRun& run, const ScriptLine&) {
    run.CutPage();
    return Outcome::GoOn;
}

template <class View> Outcome JumpAfterIn(ScriptRun& run, const ScriptLine& line, View page) {
    const qint64 length = page.size();
    for (qint64 n = line.value; n > 0;) {
        if (run.cursor >= length)
            return Outcome::NoRecord;
        if (run.cursor < 0) {
            // From a negative cursor every jump spans the whole page alike.
            const qint64 step = qint64(SpanOf(line, page)) + 1;
            const qint64 k = std::min(n, CeilDiv(-run.cursor, step));
            run.cursor += k * step;
            n -= k;
            continue;
        }
        run.cursor += qint64(SpanOf(line, page.sliced(qsizetype(run.cursor)))) + 1;
        --n;
    }
    return Outcome::GoOn;
}

Outcome JumpAfter(ScriptRun& run, const ScriptLine& line) {
    if (!run.TakeArgument(line))
        return Outcome::GoOn;
    return run.narrow ? JumpAfterIn(run, line, run.bytes) : JumpAfterIn(run, line, run.page);
}

template <class View> void JumpBeforeIn(ScriptRun& run, const ScriptLine& line, View page) {
    // The text before the cursor, read backwards: its length is `before`, and
    // an offset into it is a distance back from the cursor's clamped position.
    const qsizetype before = qsizetype(std::clamp<qint64>(run.cursor, 0, page.size()));
    qint64 offset = 0;
    for (qint64 n = line.value; n > 0; --n) {
        if (offset >= before) { // the reversed text from here is empty: each step adds 1
            offset += n;
            break;
        }
        const qsizetype member = LastMemberBefore(line, page, before - qsizetype(offset));
        offset = qint64(before) - member; // the span to the member, plus 1; beyond the start when none
    }
    run.cursor -= offset;
}

Outcome JumpBefore(ScriptRun& run, const ScriptLine& line) {
    if (!run.TakeArgument(line))
        return Outcome::GoOn;
    if (run.narrow)
        JumpBeforeIn(run, line, run.bytes);
    else
        JumpBeforeIn(run, line, run.page);
    return Outcome::GoOn;
}

Outcome RemoveTagCommand(ScriptRun& run, const ScriptLine& line) {
    if (run.TakeArgument(line)) {
        run.script.RemoveTag(line.argument);
        run.PageChanged();
    }
    return Outcome::GoOn;
}

Outcome RemoveCommentsCommand(ScriptRun& run, const ScriptLine&) {
    run.script.RemoveComments();
    run.PageChanged();
    return Outcome::GoOn;
}

// ---------------------------------------------------------------------------
// Preparing the argument of a line for its command

void PrepareFind(ScriptLine& line) {
    QStringView text, count;
    SplitAtComma(line.argument, text, count);
    if (!count.isNull()) {
        const qsizetype dollar = count.indexOf(u'$');
        if (dollar >= 0)
            line.countIsNoArg = TextOps::ToLower(count.sliced(dollar + 1)) == u"no";
        else
            line.value = TextOps::ReadNumber(count);
    }
    line.textIsCatId = TextOps::ToLower(text).contains(u"$catid");
    line.operand = text.toString();
    line.narrowOperand = NarrowText(line.operand);
}

void PrepareArgumentText(ScriptLine& line) {
    line.narrowArgument = NarrowText(line.argument);
}

void PrepareMove(ScriptLine& line) {
    const qsizetype minus = line.argument.indexOf(u'-');
    if (minus >= 0)
        line.value = -qint64(TextOps::ReadNumber(QStringView(line.argument).sliced(minus + 1)));
    else
        line.value = TextOps::ReadNumber(line.argument);
}

void PrepareOut(ScriptLine& line) {
    const qsizetype dollar = line.argument.indexOf(u'$');
    line.hasDollar = dollar >= 0;
    if (line.hasDollar)
        line.value = TextOps::ReadNumber(QStringView(line.argument).sliced(dollar + 1));
}

void PrepareNumber(ScriptLine& line) {
    line.value = TextOps::ReadNumber(line.argument);
}

void PrepareWrite(ScriptLine& line) {
    const QStringView argument = line.argument;
    const qsizetype dollar = argument.indexOf(u'$');
    if (dollar >= 0) {
        line.operand = TextOps::ToLower(argument.sliced(dollar + 1));
        line.appendsServer = line.operand == u"server";
    } else if (argument.startsWith(u'\\')) {
        line.operand = QString(CodeCharacter(argument));
    } else {
        line.operand = line.argument;
    }
}

void PrepareWriteUntil(ScriptLine& line) {
    if (line.argument.startsWith(u'\\'))
        line.operand = QString(CodeCharacter(line.argument));
    else
        line.operand = line.argument;
    line.narrowOperand = NarrowText(line.operand);
}

void PrepareSet(ScriptLine& line) {
    line.set = CharSet(line.argument);
    line.narrowSet = ByteSet(line.set);
}

// "jumpafter" and "jumpbefore": a set with an optional count behind its first
// ",". An argument that begins with "," is a set holding "," with count 1, for
// both commands: so "jumpbefore ," goes back onto the last comma, as "jumpafter ,"
// goes behind the next one, instead of an empty set that would leave the page.
void PrepareSetWithCount(ScriptLine& line) {
    const qsizetype comma = line.argument.indexOf(u',');
    if (comma <= 0) {
        line.value = 1;
        line.set = CharSet(line.argument);
    } else {
        line.value = TextOps::ReadNumber(QStringView(line.argument).sliced(comma + 1));
        line.set = CharSet(QStringView(line.argument).first(comma));
    }
    line.narrowSet = ByteSet(line.set);
}

void PrepareNothing(ScriptLine&) {}

const Command kCommands[] = {
    {u"find", Find, PrepareFind},
    {u"findoptional", FindOptional, PrepareArgumentText},
    {u"move", Move, PrepareMove},
    {u"formatout", FormatOut, PrepareNumber},
    {u"removeout", RemoveOut, PrepareNothing},
    {u"out", Out, PrepareOut},
    {u"setcheck", SetCheck, PrepareNumber},
    {u"write", Write, PrepareWrite},
    {u"writeuntil", WriteUntil, PrepareWriteUntil},
    {u"writeuntilchar", WriteUntilChar, PrepareSet},
    {u"cut", Cut, PrepareNothing},
    {u"jumpafter", JumpAfter, PrepareSetWithCount},
    {u"jumpbefore", JumpBefore, PrepareSetWithCount},
    {u"removetag", RemoveTagCommand, PrepareNothing},
    {u"removecomments", RemoveCommentsCommand, PrepareNothing},
};

} // namespace

const Command* LookUpCommand(QStringView word) {
    for (const Command& c : kCommands)
        if (c.word == word)
            return &c;
    return nullptr;
}
