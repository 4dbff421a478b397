// The interpreter as it was before it read pages of one byte per character,
// kept word for word as the reference that the new one is fuzzed against
// (tests/fuzz/engine_fuzz.cpp). Not used by the program.
#include "ReferenceRecordLoop.h"

#include "ReferencePageScript.h"

namespace ReferenceInterpreter {

qsizetype TakeRecords(PageScript& script, const std::function<void(const PageScript&)>& onRecord,
                      const QString& serverArg, const QString& catIdArg, qint32 noArg) {
    qsizetype taken = 0;
    for (;;) {
        const qsizetype before = script.PageLength();
        if (script.NextRecord(serverArg, catIdArg, noArg) != 0)
            break;
        ++taken;
        if (onRecord)
            onRecord(script);
        if (script.PageLength() >= before)
            break;
    }
    return taken;
}

} // namespace ReferenceInterpreter
