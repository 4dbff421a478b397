/*
 * Builds the argument list that opens an address in the configured browser. Configured reads the
 * command line from the settings file, and Arguments splits it into words, lets IsShell decide how
 * strictly EncodedAddress must encode, and puts the address in last.
 */
#include "BrowserCommand.h"

#include "model/ProgramDirectory.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

QString BrowserCommand::Configured() {
    QFile file(ProgramDirectory() + QStringLiteral("Settings.ini"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    bool inBrowser = false;
    QString command;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inBrowser = line == QLatin1String("[Browser]");
            continue;
        }
        if (!inBrowser || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Only the first equals sign divides key from value, so "Command=prog --url=%u" keeps
        // "prog --url=%u"; a line without one (-1) or with an empty key (0) is skipped.
        if (equals > 0 && line.left(equals).trimmed() == QLatin1String("Command"))
            command = line.mid(equals + 1).trimmed(); // the last one counts, as in QSettings
    }
    return command;
}

QString BrowserCommand::EncodedAddress(const QString& address, bool forShell) {
    QString out = QUrl(address, QUrl::TolerantMode).toString(QUrl::FullyEncoded);
    // QUrl leaves the sub-delimiters as they are; those a shell acts on go
    // encoded too. "&" separates a query's fields, so %26 makes another
    // address: it goes encoded only to a shell, which would end the command there.
    const QString shellCharacters = forShell ? QStringLiteral("$();'!*|&") : QStringLiteral("$();'!*|");
    // "$" becomes "%24" and "*" becomes "%2A". The percent sign is not in the list, so escapes
    // that QUrl has already written are not encoded twice.
    for (const QChar c : shellCharacters)
        out.replace(c, QStringLiteral("%%1").arg(int(c.unicode()), 2, 16, QLatin1Char('0')).toUpper());
    return out;
}

bool BrowserCommand::IsShell(const QStringList& words) {
    static const QStringList shells = {"sh", "bash", "dash", "zsh", "ksh", "mksh", "csh", "tcsh", "fish"};
    return !words.isEmpty() &&
           (shells.contains(QFileInfo(words.first()).fileName()) || words.contains(QLatin1String("-c")));
}

QStringList BrowserCommand::Arguments(const QString& command, const QString& rawAddress) {
    const QString text = command.trimmed();
    if (text.isEmpty())
        return {};
    const QFileInfo whole(text);
    if (text.contains(QLatin1Char(' ')) && whole.isFile() && whole.isExecutable())
        return {text, EncodedAddress(rawAddress)};
    QStringList words = QProcess::splitCommand(text);
    if (words.isEmpty())
        return {};
    const QString address = EncodedAddress(rawAddress, IsShell(words));
    bool placed = false;
    // The split is done by now, so an address put into "--url=%u" cannot break the word apart.
    // Word 0 is the program and is left alone; a "%u" there does not count as placed.
    for (qsizetype i = 1; i < words.size(); ++i) {
        if (words[i].contains(QLatin1String("%u"))) {
            words[i].replace(QLatin1String("%u"), address);
            placed = true;
        }
    }
    if (!placed)
        words.append(address);
    return words;
}
