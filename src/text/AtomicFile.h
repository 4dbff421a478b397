#pragma once
#include <QByteArray>
#include <QString>
#include <sys/types.h>

// Whole files replaced so that a reader finds either the complete new bytes
// or the untouched old file, whatever goes wrong: a full disk, a quota, an I/O
// error, a read-only file system, a directory in the way, a crash.
//
// The bytes go to a temporary file beside the target (same directory, so the
// rename stays on one file system); every write result is checked, the file is
// synced, its size compared with what should be there, and only then does it
// replace the target; the directory is synced last so that the rename lasts.
// QSaveFile cannot serve: Qt 6.4 loses the error of the flush in commit() and
// renames a short file over the old one.
namespace AtomicFile {

// Replaces the file at path (a symbolic link: the file it points to) with
// bytes. Returns 0, or the errno of the step that failed; then the old file
// is as it was and no temporary file is left. A file that came out shorter
// than written without any error reported counts as EIO. A new file gets
// the permissions of the one it replaces.
int Replace(const QString& path, const QByteArray& bytes);

// The whole file into bytes. Returns 0 or the errno of the open or read.
int Read(const QString& path, QByteArray& bytes);

// Writes go out in pieces of at most this many bytes.
constexpr qsizetype WriteChunk = 65536;

// The system calls through which Replace writes, so that tests can fail
// the n-th write or the sync. Set only while no other thread writes.
struct Io {
    ssize_t (*write)(int fd, const void* data, size_t count);
    int (*fsync)(int fd);
};
Io SystemIo();
// Returns the former one.
Io SetIoForTesting(Io io);

} // namespace AtomicFile
