#include "text/TextFile.h"

#include "text/Cp1252.h"

#include <QFile>
#include <QSaveFile>

namespace {
constexpr qsizetype kChunk = 254;

// What a text-mode read delivers: every CR LF pair becomes LF, a lone CR stays.
QByteArray FoldLineEnds(const QByteArray& raw) {
    if (!raw.contains("\r\n"))
        return raw;
    QByteArray out;
    out.reserve(raw.size());
    qsizetype from = 0;
    for (qsizetype cr = raw.indexOf("\r\n"); cr >= 0; cr = raw.indexOf("\r\n", from)) {
        out.append(raw.constData() + from, cr - from);
        from = cr + 1; // the LF of the pair stays
    }
    out.append(raw.constData() + from, raw.size() - from);
    return out;
}
} // namespace

qint64 TextFile::ReadAll(const QString& path, QString& text) {
    text.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) // not QIODevice::Text: it would drop lone CRs too
        return -1;
    const QByteArray delivered = FoldLineEnds(file.readAll());
    if (!delivered.contains('\0')) {
        text = Cp1252::Decode(delivered);
        return delivered.size();
    }
    // Chunk by chunk, as the reads deliver it: a NUL ends the text of its chunk.
    for (qsizetype at = 0; at < delivered.size(); at += kChunk) {
        const qsizetype n = qMin(kChunk, delivered.size() - at);
        const char* chunk = delivered.constData() + at;
        qsizetype len = 0;
        while (len < n && chunk[len] != '\0')
            ++len;
        text.append(Cp1252::Decode(chunk, len));
    }
    return delivered.size();
}

QByteArray TextFile::EncodeForWrite(const QString& text) {
    QString withCrLf = text;
    if (withCrLf.contains(QLatin1Char('\n')))
        withCrLf.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    QByteArray bytes = Cp1252::Encode(withCrLf);
    bytes.append("\r\n");
    return bytes;
}

qint64 TextFile::WriteAll(const QString& path, const QString& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    file.write(EncodeForWrite(text));
    file.close();
    return text.size();
}

qint64 TextFile::WriteAllAtomic(const QString& path, const QString& text, QString* errorText) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (errorText)
            *errorText = file.errorString();
        return -1;
    }
    const QByteArray bytes = EncodeForWrite(text);
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        if (errorText)
            *errorText = file.errorString();
        file.cancelWriting();
        return -1;
    }
    return text.size();
}
