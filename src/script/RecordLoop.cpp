/*
 * Takes records from a page script one after another, handing each to the callback, until one
 * fails or leaves the page no shorter.
 */
#include "script/RecordLoop.h"

#include "script/PageScript.h"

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
        // A script that cuts nothing could otherwise succeed forever; its record is already
        // counted.
        if (script.PageLength() >= before)
            break;
    }
    return taken;
}
