// Fuzzes the page-script interpreter with any script over any page.
// Input: the script's bytes, a NUL byte, the page's bytes (both Windows-1252);
// without a NUL the whole input is the script and the page is empty.
// Beyond the sanitizers it checks two properties: the record loop ends within
// one record per character of the page, and the one-pass tag removal gives
// what searching from the start after every deletion gives.

#include "NaiveRemoval.h"
#include "model/Message.h"
#include "script/PageScript.h"
#include "script/RecordLoop.h"
#include "text/Cp1252.h"
#include "text/TextOps.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>

namespace {
void Fail(const char* what) {
    std::fprintf(stderr, "pagescript_fuzz: %s\n", what);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // "expected argument" would be printed for every other input.
    SetMessageHandler([](const QString&, MessageIcon, MessageButtons) { return MessageResult::Ok; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    const void* nul = std::memchr(bytes, 0, size);
    const std::size_t scriptSize = nul ? std::size_t(static_cast<const char*>(nul) - bytes) : size;
    const QString script = Cp1252::Decode(bytes, qsizetype(scriptSize));
    const QString page =
        nul ? Cp1252::Decode(bytes + scriptSize + 1, qsizetype(size - scriptSize - 1)) : QString();

    PageScript ps;
    ps.script = script;
    ps.SetPage(page);
    if (size % 3 == 0)
        ps.trace = [](const PageScript::TraceStep& step) {
            if (!step.slotText.isEmpty() && (step.selectedSlot < 0 || step.selectedSlot >= SlotCount))
                Fail("slot text without a writable slot");
        };
    const QString catId = size % 2 ? QStringLiteral("<") : QString();
    const qint32 no = qint32(size % 5) - 1;
    const qsizetype records = TakeRecords(
        ps, [](const PageScript& r) { (void)r.checkValue.size(); }, QStringLiteral("srv"), catId, no);
    if (records > page.size() + 1)
        Fail("more records than the page has characters");
    if (ps.PageLength() > page.size())
        Fail("the page grew");

    if (page.size() <= 2048) {
        const QString open = QLatin1Char('<') + script.left(3);
        const QString close = scriptSize % 2 ? QStringLiteral(">") : QStringLiteral("-->");
        if (TextOps::RemoveBetween(page, open, close).value_or(page) != RemoveNaively(page, open, close))
            Fail("one-pass removal differs");
    }
    return 0;
}
