/*
 * Replaces a whole file by way of a temporary one and reads a whole file back, both reporting an
 * errno. Replace creates the temporary file, takes over the old mode, writes, syncs, checks the
 * size, closes, renames and syncs the directory, and relies on that order; a failure between
 * creation and rename goes through one cleanup that closes and unlinks. Writing and the file's
 * sync go through currentIo, which tests can swap, while the other calls go straight to the
 * system.
 */
#include "text/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
AtomicFile::Io currentIo = AtomicFile::SystemIo();

int CloseChecked(int fd) {
    // close() may report a deferred write error (network file systems do);
    // it must not be retried on EINTR under Linux.
    return ::close(fd) == 0 ? 0 : errno;
}

// Creates a new file beside the target that no one else has opened.
int CreateTemporary(const QString& target, QByteArray& tempName, int& fd) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = QFile::encodeName(target) + ".tmp-" +
                   QByteArray::number(QRandomGenerator::global()->generate() & 0xffffffu, 36);
        // O_EXCL makes the open fail when the name exists, even as a symbolic link, so another
        // writer's file is not overwritten. The umask cuts the mode 0666, and a target that did
        // not exist before keeps the result.
        fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return 0;
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

int WriteEverything(int fd, const QByteArray& bytes, const AtomicFile::Io& io) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const size_t piece = size_t(qMin(left, AtomicFile::WriteChunk));
        const ssize_t n = io.write(fd, data, piece);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return ENOSPC; // a write that takes nothing makes no progress
        // A write may take less than it was offered: when 4096 of 65536 bytes were taken, the next
        // turn starts at byte 4096.
        data += n;
        left -= qsizetype(n);
    }
    return 0;
}

int SyncDirectory(const QByteArray& directory) {
    const int fd = ::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    // Some file systems cannot sync a directory; the rename has happened.
    if (error == EINVAL || error == EROFS)
        error = 0;
    return error;
}
} // namespace

AtomicFile::Io AtomicFile::SystemIo() {
    return Io{&::write, &::fsync};
}

AtomicFile::Io AtomicFile::SetIoForTesting(Io io) {
    const Io former = currentIo;
    currentIo = io;
    return former;
}

int AtomicFile::Replace(const QString& path, const QByteArray& bytes) {
    const QFileInfo given(path);
    const QString target = given.isSymLink() ? given.symLinkTarget() : path;
    const Io io = currentIo;

    QByteArray tempName;
    int fd = -1;
    if (const int error = CreateTemporary(target, tempName, fd))
        return error;
    const auto discard = [&](int error) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(tempName.constData());
        return error;
    };

    struct stat old;
    if (::stat(QFile::encodeName(target).constData(), &old) == 0 && S_ISREG(old.st_mode))
        (void)::fchmod(fd, old.st_mode & 07777); // best effort: a file of another owner stays readable to us

    if (const int error = WriteEverything(fd, bytes, io))
        return discard(error);
    // The data must reach the disk before the rename does, or a crash could leave the target's
    // name on an incomplete file.
    if (io.fsync(fd) != 0)
        return discard(errno);
    struct stat written;
    if (::fstat(fd, &written) != 0)
        return discard(errno);
    if (written.st_size != off_t(bytes.size()))
        return discard(EIO);
    const int closeError = CloseChecked(fd);
    // Under Linux even a failed close has given up the descriptor, so discard must not close the
    // number again: another thread may already hold it.
    fd = -1;
    if (closeError)
        return discard(closeError);
    if (::rename(tempName.constData(), QFile::encodeName(target).constData()) != 0)
        return discard(errno);
    return SyncDirectory(QFile::encodeName(QFileInfo(target).absolutePath()));
}

int AtomicFile::Read(const QString& path, QByteArray& bytes) {
    bytes.clear();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // close may overwrite errno, so it is saved first. The bytes read so far are dropped,
            // so that a failed read does not hand over half a file.
            const int error = errno;
            ::close(fd);
            bytes.clear();
            return error;
        }
        if (n == 0)
            break;
        bytes.append(buffer, qsizetype(n));
    }
    ::close(fd);
    return 0;
}
