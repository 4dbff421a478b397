#pragma once
#include <QString>
#include <QStringList>

// The browser named in Settings.ini, [Browser] Command=: a program with its
// options, split into words as a shell would but without a shell
// (QProcess::splitCommand: blanks separate, double quotes group, """ is a
// literal quote). The address replaces "%u" where one stands, otherwise it is
// the last argument; either way it is exactly one argument, percent-encoded
// (EncodedAddress), so that a command that hands it on to a shell finds no
// character of the link that the shell would act on.
class BrowserCommand {
public:
    virtual ~BrowserCommand() = default;

    // The command as written in Settings.ini beside the program, read from the
    // file itself: QSettings would take the quotes and commas of a command
    // line for its own syntax. Empty when there is none.
    static QString Configured();

    // The program and its arguments for opening address; empty when the
    // command names no program. A command that is as a whole the path of an
    // executable file (one with blanks, written before options were possible)
    // stays that program.
    static QStringList Arguments(const QString& command, const QString& address);

    // The address fully percent-encoded (QUrl::FullyEncoded), and "$();'!*|"
    // too; for a shell also "&".
    static QString EncodedAddress(const QString& address, bool forShell = false);
    // The command is a shell (sh, bash, …) or gives one a text to run (-c).
    static bool IsShell(const QStringList& words);
};
