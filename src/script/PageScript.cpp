#include "script/PageScript.h"

#include "model/Message.h"
#include "model/ProgramDirectory.h"
#include "model/StringTable.h"
#include "script/PageScriptCommands.h"
#include "text/Cp1252.h"
#include "text/HtmlEntities.h"
#include "text/TextFile.h"
#include "text/TextOps.h"

#include <algorithm>

namespace {
// Equal texts; a text shared with the other (the usual case) without reading it.
bool SameText(const QString& a, const QString& b) {
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}
} // namespace

PageScript::PageScript() = default;
PageScript::~PageScript() = default;

void PageScript::SetPage(QString page) {
    pageStart = 0;
    narrow = Cp1252::EncodeExactly(page, pageBytes);
    if (narrow) {
        pageText.clear();
    } else {
        pageBytes.clear();
        pageText = std::move(page);
    }
}

void PageScript::SetPageBytes(QByteArray bytes) {
    pageStart = 0;
    narrow = true;
    pageText.clear();
    pageBytes = std::move(bytes);
}

QString PageScript::Page() const {
    if (narrow)
        return Cp1252::Decode(NarrowView().data(), PageLength());
    if (pageStart == 0)
        return pageText;
    return WideView().toString();
}

QStringView PageScript::WideView() const {
    return narrow ? QStringView() : QStringView(pageText).sliced(pageStart);
}

QByteArrayView PageScript::NarrowView() const {
    return narrow ? QByteArrayView(pageBytes).sliced(pageStart) : QByteArrayView();
}

qsizetype PageScript::PageLength() const {
    return (narrow ? pageBytes.size() : pageText.size()) - pageStart;
}

void PageScript::CutTo(qsizetype count) {
    pageStart += std::clamp<qsizetype>(count, 0, PageLength());
}

qint64 PageScript::LoadScript(const QString& name) {
    return LoadScriptFile(ProgramDirectory() + name);
}

qint64 PageScript::LoadScriptFile(const QString& path) {
    const qint64 count = TextFile::ReadAll(path, script);
    if (count < 0) {
        script.clear();
        ShowMessage(LoadText(IDS_FILE_NOT_OPENED).replace(QLatin1String("%s"), path), MessageIcon::Stop,
                    MessageButtons::Ok);
        return -1;
    }
    // The file is read anew every time; its lines are prepared again only
    // when its text is another than the one they came from.
    if (!lines || !SameText(splitScript, script))
        SplitScript();
    return count;
}

QString PageScript::CommandArgument(QStringView line) {
    const qsizetype space = line.indexOf(u' ');
    return space < 0 ? QString() : TextOps::TrimLeft(line.sliced(space + 1)).toString();
}

// The lines are split and prepared once per script, not once per record.
void PageScript::SplitScript() {
    auto prepared = std::make_shared<std::vector<ScriptLine>>();
    const QStringView all(script);
    int number = 0;
    for (qsizetype start = 0; start < all.size();) {
        qsizetype end = all.indexOf(u'\n', start);
        if (end < 0)
            end = all.size();
        ++number;
        const QStringView text = all.sliced(start, end - start);
        start = end + 1;
        if (text.isEmpty())
            continue; // empty lines are skipped, not interpreted
        ScriptLine line;
        line.number = number;
        line.text = text.toString();
        if (!text.startsWith(u"//")) {
            // Only a space ends the command word; a tab behind it is part of it.
            const qsizetype space = text.indexOf(u' ');
            const QStringView word = space < 0 ? text : text.first(space);
            line.command = LookUpCommand(TextOps::ToLower(word));
            line.argument = CommandArgument(text);
            if (line.command)
                line.command->prepare(line);
        }
        prepared->push_back(std::move(line));
    }
    lines = std::move(prepared);
    splitScript = script;
}

void PageScript::Trace(int run, const ScriptLine* line, Outcome outcome, bool endOfRun,
                       const ScriptRun* state) const {
    TraceStep step;
    step.run = run;
    step.outcome = outcome;
    step.endOfRun = endOfRun;
    if (line) {
        step.lineNumber = line->number;
        step.line = line->text;
    }
    if (state) {
        step.cursor = state->cursor;
        step.selectedSlot = state->selectedSlot;
        if (!endOfRun && state->Writable())
            step.slotText = slots[state->selectedSlot];
    }
    trace(step);
}

int PageScript::NextRecord(const QString& serverArg, const QString& catIdArg, qint32 noArg) {
    const int run = ++runCount;
    if (script.isEmpty()) {
        if (trace)
            Trace(run, nullptr, Outcome::NoRecord, true, nullptr);
        return 1;
    }
    // The script is a public member: lines split from another text are stale.
    if (!lines || !SameText(splitScript, script))
        SplitScript();
    const std::shared_ptr<const std::vector<ScriptLine>> current = lines;

    for (QString& slot : slots)
        slot.clear();
    ScriptRun state(*this, serverArg, catIdArg, noArg);
    Outcome outcome = Outcome::Finish;
    const ScriptLine* stoppedAt = nullptr; // the line that ended the run before the script's end
    for (const ScriptLine& line : *current) {
        const Outcome o = line.command ? line.command->run(state, line) : Outcome::GoOn;
        if (trace)
            Trace(run, &line, o, false, &state);
        if (o != Outcome::GoOn) {
            outcome = o;
            stoppedAt = &line;
            break;
        }
    }
    if (outcome != Outcome::NoRecord)
        FinishRecord(state.checkSlot);
    if (trace)
        Trace(run, stoppedAt, outcome, true, &state);
    return outcome == Outcome::NoRecord ? 1 : 0;
}

namespace {
void TrimBlanks(QString& text) {
    if (text.isEmpty() || (!TextOps::IsBlank(text.front()) && !TextOps::IsBlank(text.back())))
        return;
    text = TextOps::Trim(text);
}

// Slots that carry figures: a decimal comma becomes a point.
constexpr QuoteSlot kDecimalSlot[] = {PriceSlot, ChangeSlot,       PreviousCloseSlot, LowSlot,
                                      HighSlot,  ExtraFigure2Slot, ExtraFigure3Slot,  OpenPriceSlot};
constexpr QuoteSlot kThousandsSlot = ExtraFigure1Slot; // loses its points
} // namespace

void PageScript::FinishRecord(qint64 checkSlot) {
    for (int i = 0; i < SlotCount; ++i) {
        QString& slot = slots[i];
        if (slot.isEmpty())
            continue;
        if (i == checkSlot) {
            // "label: value) more" gives "value".
            const qsizetype colon = slot.indexOf(u':');
            if (colon >= 0) {
                const qsizetype close = slot.indexOf(u')', colon + 1);
                slot = slot.mid(colon + 1, close < 0 ? -1 : close - colon - 1);
            }
        }
        // One look at the slot tells which of the steps can change it: a
        // loop without branches, which the compiler runs over several
        // characters at a time.
        const char16_t* u = reinterpret_cast<const char16_t*>(std::as_const(slot).constData());
        unsigned breaks = 0, amps = 0;
        for (qsizetype k = 0, n = slot.size(); k < n; ++k) {
            breaks |= unsigned(u[k] == u'\n') | unsigned(u[k] == u'\r');
            amps |= unsigned(u[k] == u'&');
        }
        const bool lineBreak = breaks != 0, entity = amps != 0;
        if (lineBreak) {
            slot.remove(u'\n');
            slot.remove(u'\r');
        }
        if (entity)
            HtmlEntities::Decode(slot);
        TrimBlanks(slot);
    }
    for (const QuoteSlot i : kDecimalSlot)
        if (slots[i].contains(u','))
            slots[i].replace(u',', u'.');
    if (slots[kThousandsSlot].contains(u'.'))
        slots[kThousandsSlot].remove(u'.');
    if (checkSlot >= 0 && checkSlot < SlotCount)
        checkValue = slots[checkSlot];
}

// Both edit the page where it lies: a removal only shortens it.
void PageScript::RemoveTag(QStringView name) {
    const QString open = QLatin1Char('<') + name.toString();
    if (!narrow) {
        TextOps::RemoveBetweenInPlace(pageText, pageStart, open, u">");
        return;
    }
    QByteArray openBytes;
    if (!Cp1252::EncodeExactly(open, openBytes))
        return; // a tag name the page cannot hold occurs nowhere in it
    TextOps::RemoveBetweenInPlace(pageBytes, pageStart, openBytes, ">");
}

void PageScript::RemoveComments() {
    if (!narrow)
        TextOps::RemoveBetweenInPlace(pageText, pageStart, u"<!--", u"-->");
    else
        TextOps::RemoveBetweenInPlace(pageBytes, pageStart, "<!--", "-->");
}
