#pragma once
#include <QString>

// The user reads why a file could not be read or written in German, whatever
// the system's language: these are our own texts for the system's error
// numbers (errno), never the library's English ones.
namespace FileErrors {

// A German sentence for an errno value, ending with a full stop. An error
// number without a text of its own gives "Systemfehler <number>.".
QString Reason(int errorNumber);

} // namespace FileErrors
