/*
 * Reads an INI file into a list of lines, changes or adds keys within one section's range of that
 * list, then joins the lines and writes them back. Two helpers classify single lines, one as a
 * section header and one as the line of a given key. A file that does not exist counts as empty,
 * so it is created with just the section and its keys.
 */
#include "storage/IniEdit.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

namespace {

QString SectionOf(const QString& line) {
    const QString t = line.trimmed();
    return t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')) ? t.mid(1, t.size() - 2).trimmed()
                                                                          : QString();
}

// The "=" must come after at least one character, and the match is case-sensitive. A commented
// line such as "; Port=80" does not match "Port", since the text before "=" is "; Port".
bool IsKeyLine(const QString& line, const QString& key) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq > 0 && line.left(eq).trimmed() == key;
}

} // namespace

bool SetIniValues(const QString& path, const QString& section,
                  const QList<std::pair<QString, QString>>& values, QString& error) {
    QByteArray bytes;
    QFile in(path);
    if (in.exists()) {
        if (!in.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("%1 lässt sich nicht lesen: %2").arg(path, in.errorString());
            return false;
        }
        bytes = in.readAll();
        in.close();
    }
    const QString text = QString::fromUtf8(bytes);
    const QString eol = text.contains(QLatin1String("\r\n")) || text.isEmpty() ? QStringLiteral("\r\n")
                                                                               : QStringLiteral("\n");
    QStringList lines = text.split(eol);
    const bool endsWithBreak = text.isEmpty() || text.endsWith(eol);
    // Splitting "a\r\nb\r\n" gives "a", "b" and an empty piece; that piece is no line, and the
    // final join adds the break again.
    if (endsWithBreak && !lines.isEmpty())
        lines.removeLast();

    qsizetype start = -1, end = lines.size(); // the section's lines: (start, end)
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString s = SectionOf(lines[i]);
        if (s.isEmpty())
            continue;
        if (start >= 0) {
            end = i;
            break;
        }
        if (s == section)
            start = i;
    }
    if (start < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QString());
        lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        start = lines.size() - 1;
        end = lines.size();
    }
    // New keys go behind the section's last line that is not blank.
    qsizetype insertAt = end;
    // With the header at 3, a key at 4, a blank at 5 and end 6, insertAt becomes 5, so the blank
    // line still separates the sections.
    while (insertAt - 1 > start && lines[insertAt - 1].trimmed().isEmpty())
        --insertAt;
    for (const auto& [key, value] : values) {
        bool found = false;
        for (qsizetype i = start + 1; i < end; ++i) {
            if (IsKeyLine(lines[i], key)) {
                lines[i] = key + QLatin1Char('=') + value;
                found = true;
                break;
            }
        }
        if (!found) {
            // Advancing insertAt keeps new keys in the order of values; end grows with them so
            // that the search still covers the whole section.
            lines.insert(insertAt++, key + QLatin1Char('=') + value);
            ++end;
        }
    }

    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("%1 lässt sich nicht schreiben: %2").arg(path, out.errorString());
        return false;
    }
    out.write((lines.join(eol) + eol).toUtf8());
    // An earlier failed write also surfaces here, as commit() then returns false.
    if (!out.commit()) {
        error = QStringLiteral("%1 lässt sich nicht schreiben: %2").arg(path, out.errorString());
        return false;
    }
    return true;
}
