/*
 * Reads the user's browser command from Settings.ini by hand and turns it, together with an
 * address, into a program and its arguments. Configured's result is meant as the command for
 * Arguments, and an empty result from either means that no browser is set.
 */
#include "BrowserCommand.h"

#include "model/ProgramDirectory.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

QString BrowserCommand::Configured() {
    QFile file(ProgramDirectory() + QStringLiteral("Settings.ini"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    bool inBrowser = false;
    QString command;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        // Trimming also takes off the CR of files with CR LF ends.
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inBrowser = line == QLatin1String("[Browser]");
            continue;
        }
        if (!inBrowser || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0 && line.left(equals).trimmed() == QLatin1String("Command"))
            command = line.mid(equals + 1).trimmed(); // the last one counts, as in QSettings
    }
    return command;
}

QStringList BrowserCommand::Arguments(const QString& command, const QString& address) {
    const QString text = command.trimmed();
    if (text.isEmpty())
        return {};
    const QFileInfo whole(text);
    // This must come before splitting, which would break such a path at its blanks.
    if (text.contains(QLatin1Char(' ')) && whole.isFile() && whole.isExecutable())
        return {text, address};
    QStringList words = QProcess::splitCommand(text);
    if (words.isEmpty())
        return {};
    bool placed = false;
    // Starts at 1, so the program's own name is never changed: "prog --tab=%u" gives "prog" and
    // "--tab=" plus the address.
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
