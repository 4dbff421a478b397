// Fuzzes the page-script interpreter against the one it replaced, kept as the
// reference in tests/support (Reference*.cpp): any script over any page, in
// every form a page can take, must give the same records, the same trace of
// every line, the same messages and the same page at the end.
// Input: one byte choosing the forms, the script's bytes, a NUL byte, the
// page's bytes. The choice: bit 0, the script read as UTF-8 instead of
// Windows-1252; bits 1-2, the page given as Windows-1252 bytes, as the text
// of those bytes, or as the text of them read as UTF-8 (so that it may hold
// characters that Windows-1252 lacks); bits 3-5, the $catid text.

#include "ReferencePageScript.h"
#include "ReferenceRecordLoop.h"
#include "model/Message.h"
#include "script/PageScript.h"
#include "script/RecordLoop.h"
#include "text/Cp1252.h"

#include <QStringList>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>
#include <vector>

namespace {
QStringList* messages = nullptr;

void Fail(const char* what) {
    std::fprintf(stderr, "engine_fuzz: the interpreters differ: %s\n", what);
    std::abort();
}

// Texts kept one behind the other in one string, so that keeping a text
// allocates nothing once the string has grown (formatting every step and
// record into a string of its own made most of the time of an input).
class Texts {
public:
    std::size_t Put(QStringView text) {
        spans.push_back({all.size(), text.size()});
        all.append(text);
        return spans.size() - 1;
    }
    QStringView At(std::size_t i) const { return QStringView(all).sliced(spans[i].first, spans[i].second); }
    void Clear() {
        all.clear();
        spans.clear();
    }

private:
    QString all;
    std::vector<std::pair<qsizetype, qsizetype>> spans;
};

// What the reference interpreter produced: every field of every trace step
// and every record, for the other interpreter's to be compared with as they
// come.
class Expected {
public:
    template <class Step> void AddStep(const Step& s) {
        steps.push_back({s.run, s.lineNumber, int(s.outcome), s.cursor, s.selectedSlot, s.endOfRun,
                         texts.Put(s.line), texts.Put(s.slotText)});
    }
    template <class Step> bool SameStep(std::size_t i, const Step& s) const {
        if (i >= steps.size())
            return false;
        const Step_& f = steps[i];
        return f.run == s.run && f.lineNumber == s.lineNumber && f.outcome == int(s.outcome) &&
               f.cursor == s.cursor && f.selectedSlot == s.selectedSlot && f.endOfRun == s.endOfRun &&
               texts.At(f.line) == s.line && texts.At(f.slotText) == s.slotText;
    }
    std::size_t StepCount() const { return steps.size(); }

    template <class Script> void AddRecord(const Script& r) {
        records.push_back(texts.Put(r.checkValue));
        for (const QString& slot : r.slots)
            texts.Put(slot);
    }
    template <class Script> bool SameRecord(std::size_t i, const Script& r) const {
        if (i >= records.size() || texts.At(records[i]) != r.checkValue)
            return false;
        std::size_t t = records[i];
        for (const QString& slot : r.slots)
            if (texts.At(++t) != slot)
                return false;
        return true;
    }
    std::size_t RecordCount() const { return records.size(); }

    void Clear() {
        texts.Clear();
        steps.clear();
        records.clear();
    }

private:
    struct Step_ {
        int run, lineNumber, outcome;
        qint64 cursor, selectedSlot;
        bool endOfRun;
        std::size_t line, slotText;
    };
    Texts texts;
    std::vector<Step_> steps;
    std::vector<std::size_t> records; // the text of each record's check value; its slots follow
};

Expected* expected = nullptr; // kept from input to input with its memory

struct Outcome {
    QStringList messages;
    QString page;
    qsizetype taken = 0;
};

const QString kCatIds[] = {QString(),
                           QStringLiteral("<"),
                           QStringLiteral("\u00fc"),
                           QStringLiteral("\u20ac"),
                           QStringLiteral("\u4e2d"),
                           QStringLiteral("a"),
                           QStringLiteral("$"),
                           QStringLiteral(">")};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    messages = new QStringList;
    expected = new Expected;
    SetMessageHandler([](const QString& text, MessageIcon, MessageButtons) {
        messages->append(text);
        return MessageResult::Ok;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const unsigned choice = data[0];
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    --size;
    const void* nul = std::memchr(bytes, 0, size);
    const std::size_t scriptSize = nul ? std::size_t(static_cast<const char*>(nul) - bytes) : size;
    const QString script = choice & 1 ? QString::fromUtf8(bytes, qsizetype(scriptSize))
                                      : Cp1252::Decode(bytes, qsizetype(scriptSize));
    const QByteArray pageBytes =
        nul ? QByteArray(bytes + scriptSize + 1, qsizetype(size - scriptSize - 1)) : QByteArray();
    const int pageForm = (choice >> 1) & 3;
    const QString catId = kCatIds[(choice >> 3) & 7];
    const qint32 no = qint32(size % 5) - 1;
    const QString page = pageForm >= 2 ? QString::fromUtf8(pageBytes) : Cp1252::Decode(pageBytes);

    expected->Clear();
    Outcome reference;
    {
        ReferenceInterpreter::PageScript ps;
        ps.script = script;
        ps.SetPage(page);
        ps.trace = [&](const ReferenceInterpreter::PageScript::TraceStep& s) { expected->AddStep(s); };
        messages->clear();
        reference.taken = ReferenceInterpreter::TakeRecords(
            ps, [&](const ReferenceInterpreter::PageScript& r) { expected->AddRecord(r); },
            QStringLiteral("srv"), catId, no);
        reference.messages = *messages;
        reference.page = ps.Page();
    }
    Outcome actual;
    // Steps and records are compared as they come; a difference is reported
    // once the run is over.
    std::size_t steps = 0, records = 0;
    bool stepsDiffer = false, recordsDiffer = false;
    {
        PageScript ps;
        ps.script = script;
        if (pageForm == 0)
            ps.SetPageBytes(pageBytes);
        else
            ps.SetPage(page);
        ps.trace = [&](const PageScript::TraceStep& s) { stepsDiffer |= !expected->SameStep(steps++, s); };
        messages->clear();
        actual.taken = TakeRecords(
            ps, [&](const PageScript& r) { recordsDiffer |= !expected->SameRecord(records++, r); },
            QStringLiteral("srv"), catId, no);
        actual.messages = *messages;
        actual.page = ps.Page();
    }
    if (actual.taken != reference.taken)
        Fail("number of records");
    if (recordsDiffer || records != expected->RecordCount())
        Fail("records");
    if (stepsDiffer || steps != expected->StepCount())
        Fail("trace");
    if (actual.messages != reference.messages)
        Fail("messages");
    if (actual.page != reference.page)
        Fail("page");
    return 0;
}
