#include "text/TextFile.h"

#include "text/AtomicFile.h"
#include "text/Cp1252.h"
#include "text/FileErrors.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr qsizetype kChunk = 254;

// The position of the next CR LF pair at or after `from`, -1 for none. By
// memchr: QByteArray::indexOf hashes its way through a long file several
// times slower, and a Config.xml has its one CR LF at the very end.
qsizetype NextCrLf(const QByteArray& raw, qsizetype from) {
    const char* const data = raw.constData();
    const char* const end = data + raw.size();
    for (const char* p = data + from; p < end; ++p) {
        p = static_cast<const char*>(std::memchr(p, '\r', size_t(end - p)));
        if (!p)
            return -1;
        if (p + 1 < end && p[1] == '\n')
            return p - data;
    }
    return -1;
}

// What a text-mode read delivers: every CR LF pair becomes LF, a lone CR stays.
QByteArray FoldLineEnds(const QByteArray& raw) {
    qsizetype cr = NextCrLf(raw, 0);
    if (cr < 0)
        return raw;
    QByteArray out;
    out.reserve(raw.size());
    qsizetype from = 0;
    for (; cr >= 0; cr = NextCrLf(raw, from)) {
        out.append(raw.constData() + from, cr - from);
        from = cr + 1; // the LF of the pair stays
    }
    out.append(raw.constData() + from, raw.size() - from);
    return out;
}
} // namespace

qint64 TextFile::ReadBytes(const QString& path, QByteArray& bytes) {
    bytes.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) // not QIODevice::Text: it would drop lone CRs too
        return -1;
    const QByteArray delivered = FoldLineEnds(file.readAll());
    if (!delivered.contains('\0')) {
        bytes = delivered;
        return delivered.size();
    }
    // Chunk by chunk, as the reads deliver it: a NUL ends the text of its chunk.
    bytes.reserve(delivered.size());
    for (qsizetype at = 0; at < delivered.size(); at += kChunk) {
        const qsizetype n = qMin(kChunk, delivered.size() - at);
        const char* chunk = delivered.constData() + at;
        qsizetype len = 0;
        while (len < n && chunk[len] != '\0')
            ++len;
        bytes.append(chunk, len);
    }
    return delivered.size();
}

qint64 TextFile::ReadAll(const QString& path, QString& text) {
    QByteArray bytes;
    const qint64 count = ReadBytes(path, bytes);
    text = Cp1252::Decode(bytes);
    return count;
}

QByteArray TextFile::EncodeForWrite(const QString& text) {
    QString withCrLf = text;
    if (withCrLf.contains(QLatin1Char('\n')))
        withCrLf.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    QByteArray bytes = Cp1252::Encode(withCrLf);
    bytes.append("\r\n");
    return bytes;
}

namespace {
// The number of the text's characters whose bytes are among the first
// `written` bytes of EncodeForWrite's body (an LF was written as two bytes).
qint64 CharactersWritten(const QString& text, qint64 written) {
    qint64 bytes = 0;
    qint64 characters = 0;
    for (const QChar c : text) {
        bytes += c == QLatin1Char('\n') ? 2 : 1;
        if (bytes > written)
            break;
        ++characters;
    }
    return characters;
}
} // namespace

qint64 TextFile::WriteAll(const QString& path, const QString& text) {
    // Unbuffered: a buffered file reports its write error only at close, and
    // the count returned must be what the write reported.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    const QByteArray bytes = EncodeForWrite(text);
    const qsizetype body = bytes.size() - 2;
    qint64 written = 0;
    while (written < body) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(body - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    if (written == body)
        (void)!::write(fd, bytes.constData() + body, 2); // CR LF; its result is not counted
    ::close(fd);
    return written == body ? text.size() : CharactersWritten(text, written);
}

qint64 TextFile::WriteAllAtomic(const QString& path, const QString& text, QString* errorText) {
    if (const int error = AtomicFile::Replace(path, EncodeForWrite(text))) {
        if (errorText)
            *errorText = FileErrors::Reason(error);
        return -1;
    }
    return text.size();
}
