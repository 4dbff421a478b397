#pragma once
// The interpreter as it was before it read pages of one byte per character,
// kept word for word as the reference that the new one is fuzzed against
// (tests/fuzz/engine_fuzz.cpp). Not used by the program.
// Taking the records of a page, shared by the update runs and the script runner.

#include <QString>
#include <QtGlobal>
#include <functional>

namespace ReferenceInterpreter {

class PageScript;

// Takes records one after another; calls onRecord(script) for each; stops when
// NextRecord returns 1, or after handing on a record during which the page did
// not get shorter. No command lengthens the page, so after such a record every
// later call would yield the same record again: a script that makes no
// progress ends here instead of looping for ever. Returns the number of
// records handed on.
qsizetype TakeRecords(PageScript& script, const std::function<void(const PageScript&)>& onRecord,
                      const QString& serverArg = {}, const QString& catIdArg = {}, qint32 noArg = 1);

} // namespace ReferenceInterpreter
