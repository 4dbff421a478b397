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

namespace {
QStringList* messages = nullptr;

void Fail(const char* what) {
    std::fprintf(stderr, "engine_fuzz: the interpreters differ: %s\n", what);
    std::abort();
}

template <class Step> QString StepText(const Step& s) {
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
        .arg(s.run)
        .arg(s.lineNumber)
        .arg(s.line.toString())
        .arg(int(s.outcome))
        .arg(s.cursor)
        .arg(s.selectedSlot)
        .arg(s.slotText.toString())
        .arg(s.endOfRun);
}

template <class Script> QString RecordText(const Script& r) {
    QString text = r.checkValue;
    for (const QString& slot : r.slots)
        text += QLatin1Char('\t') + slot;
    return text;
}

struct Outcome {
    QStringList records, steps, messages;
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

    Outcome expected;
    {
        ReferenceInterpreter::PageScript ps;
        ps.script = script;
        ps.SetPage(page);
        ps.trace = [&](const ReferenceInterpreter::PageScript::TraceStep& s) {
            expected.steps << StepText(s);
        };
        messages->clear();
        expected.taken = ReferenceInterpreter::TakeRecords(
            ps, [&](const ReferenceInterpreter::PageScript& r) { expected.records << RecordText(r); },
            QStringLiteral("srv"), catId, no);
        expected.messages = *messages;
        expected.page = ps.Page();
    }
    Outcome actual;
    {
        PageScript ps;
        ps.script = script;
        if (pageForm == 0)
            ps.SetPageBytes(pageBytes);
        else
            ps.SetPage(page);
        ps.trace = [&](const PageScript::TraceStep& s) { actual.steps << StepText(s); };
        messages->clear();
        actual.taken = TakeRecords(
            ps, [&](const PageScript& r) { actual.records << RecordText(r); }, QStringLiteral("srv"), catId,
            no);
        actual.messages = *messages;
        actual.page = ps.Page();
    }
    if (actual.taken != expected.taken)
        Fail("number of records");
    if (actual.records != expected.records)
        Fail("records");
    if (actual.steps != expected.steps)
        Fail("trace");
    if (actual.messages != expected.messages)
        Fail("messages");
    if (actual.page != expected.page)
        Fail("page");
    return 0;
}
