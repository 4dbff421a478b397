/*
 * Keeps in memory when each link was read and mirrors that map in a text file; MarkRead rewrites
 * the whole file from the map, so Load must run first or the entries of earlier sessions are
 * dropped.
 */
#include "storage/NewsReadState.h"

#include "model/ProgramDirectory.h"
#include "text/AtomicFile.h"
#include "text/FileErrors.h"

QString NewsReadState::Path() {
    return ProgramDirectory() + QStringLiteral("Gelesen.txt");
}

void NewsReadState::Load() {
    readAt.clear();
    QByteArray bytes;
    if (AtomicFile::Read(Path(), bytes) != 0)
        return;
    for (const QByteArray& line : bytes.split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        if (tab <= 0)
            continue;
        bool ok = false;
        const qint64 when = line.first(tab).toLongLong(&ok);
        const QString link = QString::fromUtf8(line.sliced(tab + 1)).trimmed();
        // A link that stands twice keeps its later time; for a new link value() gives 0, so a
        // negative time is stored as 0.
        if (ok && !link.isEmpty())
            readAt.insert(link, std::max(when, readAt.value(link)));
    }
}

bool NewsReadState::MarkRead(const QStringList& links, QString& error, const QDateTime& now) {
    const qint64 seconds = now.toSecsSinceEpoch();
    for (const QString& link : links)
        if (!link.trimmed().isEmpty())
            readAt.insert(link.trimmed(), seconds);
    const qint64 oldest = seconds - qint64(KeepDays) * 24 * 3600;
    QByteArray bytes;
    for (auto it = readAt.begin(); it != readAt.end();) {
        // With KeepDays at 90 the limit lies 7,776,000 seconds back; a link exactly that old
        // stays.
        if (it.value() < oldest) {
            it = readAt.erase(it);
            continue;
        }
        // A link holds no line break (trimmed, and feed readers drop them).
        QString link = it.key();
        link.remove(u'\n').remove(u'\r');
        bytes += QByteArray::number(it.value()) + '\t' + link.toUtf8() + '\n';
        ++it;
    }
    // On failure the links still count as read in memory.
    if (const int e = AtomicFile::Replace(Path(), bytes); e != 0) {
        error = QStringLiteral("Die gelesenen Schlagzeilen konnten nicht in %1 gespeichert werden: %2")
                    .arg(Path(), FileErrors::Reason(e));
        return false;
    }
    return true;
}
