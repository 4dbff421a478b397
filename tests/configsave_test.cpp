// Saving Config.xml when the disk says no: a full file system, a quota, an
// I/O error, a read-only file system, something in the way. A save leaves the
// complete new file or the untouched old one, and says why in German.
#include "EntryTexts.h"
#include "MessageRecorder.h"
#include "TestDirs.h"
#include "model/ProgramDirectory.h"
#include "model/WatchList.h"
#include "storage/ConfigFile.h"
#include "storage/ConfigStore.h"
#include "text/AtomicFile.h"
#include "text/FileErrors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {
// Holds a stock that FillList never makes, so a byte compare with it tells an untouched file from
// a rewritten one.
const QByteArray kOld = "<TickoraConfig><Stocks><Category>Alt</Category><Stock>ALT.ETR</Stock></Stocks>"
                        "<General><NewsName>N</NewsName><NewsURL>U</NewsURL><NewsTSD>T</NewsTSD>"
                        "</General></TickoraConfig>\r\n";

// Puts together the whole text a failed save must give. The same text is compared with the
// recorded message box and with the failure string of ConfigStore::Write. The reasons are UTF-8
// literals, hence fromUtf8 for their umlauts.
QString Failed(const QString& path, const char* reason) {
    return "Die Datei " + path + " konnte nicht gespeichert werden !\n" + QString::fromUtf8(reason);
}

// The symbols run from S0.ETR to S(count-1).ETR and are all different, so a count of 10000 on an
// empty list gives 10000 entries. The count is how a test sets the size of the file.
void FillList(WatchList& w, int count) {
    for (int i = 0; i < count; ++i)
        w.FindOrAddStock(QStringLiteral("S%1.ETR").arg(i));
}

// Hidden entries are listed too, so a temporary file left by a failed save shows up even if its
// name starts with a dot. Sorting by name gives a fixed order to compare with.
QStringList FilesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A file that cannot be opened reads as empty, just like an empty one, so a test that means "not
// there" has to ask QFile::exists.
QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_ leaves only this helper: on a failure the test is marked as failed, but its body runs
// on.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A small tmpfs of its own, mounted for the test's lifetime and made the
// program directory. Mounting needs root and the right to mount (CI has both).
class SmallFileSystem {
public:
    // The old program directory is remembered before any early return, because the destructor sets
    // it back whether or not the mount worked.
    SmallFileSystem() : previous(ProgramDirectory()) {
        if (geteuid() != 0) {
            why = "not running as root";
            return;
        }
        // Mounts over the empty temporary directory. One megabyte is enough for the lists here and
        // is quickly filled.
        if (::mount("tmpfs", Native().constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0755") != 0) {
            why = std::string("mount of a tmpfs refused: ") + std::strerror(errno);
            return;
        }
        mounted = true;
        // Reached only with the mount in place, so a refused mount leaves the program directory as
        // it was.
        SetProgramDirectory(dir.path());
    }
    // The body runs before the members are destroyed, so the tmpfs is gone before QTemporaryDir
    // removes its directory; a directory still serving as a mount point cannot be removed.
    ~SmallFileSystem() {
        SetProgramDirectory(previous);
        // MNT_DETACH takes the mount out of the tree even if some file on it is still open.
        if (mounted)
            ::umount2(Native().constData(), MNT_DETACH);
    }
    bool Mounted() const { return mounted; }
    const std::string& WhyNot() const { return why; }
    QString Path() const { return dir.path() + '/'; }

    // Writes a filler file until the file system takes not one byte more.
    void Fill() const {
        const int fd =
            ::open(QFile::encodeName(Path() + "filler").constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        ASSERT_GE(fd, 0);
        // Whole blocks fill the space quickly; the single bytes after them use up what is left
        // when a block no longer fits. A short write counts as progress and the loop goes on.
        const QByteArray block(4096, 'x');
        while (::write(fd, block.constData(), size_t(block.size())) > 0) {
        }
        while (::write(fd, "x", 1) > 0) {
        }
        // Checks that the last write failed for lack of space and for no other reason. It stands
        // before close, which may change errno.
        EXPECT_EQ(errno, ENOSPC);
        ::close(fd);
    }
    void Free() const { QFile::remove(Path() + "filler"); }
    // A remount changes the flags of the existing mount, so source and type can be null. It is
    // refused while a file there is open for writing. On failure errno is left for the caller's
    // message.
    bool MakeReadOnly() const {
        return ::mount(nullptr, Native().constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    QByteArray Native() const { return QFile::encodeName(dir.path()); }
    // Declared first and so destroyed last, after the destructor body has unmounted what lies on
    // it.
    QTemporaryDir dir;
    QString previous;
    bool mounted = false;
    std::string why;
};

// A macro, because GTEST_SKIP returns from the function it stands in, and that has to be the test
// body itself.
#define SKIP_UNLESS_MOUNTED(fs)                                                                              \
    if (!(fs).Mounted()) {                                                                                   \
        std::printf("skipped: a real full file system needs a tmpfs mount: %s\n", (fs).WhyNot().c_str());    \
        GTEST_SKIP() << (fs).WhyNot();                                                                       \
    }

// Fails the n-th write (counted from 1 over every write of a save) or the
// sync, with a chosen error number; or lets the n-th write claim more than it
// wrote. Installed for its lifetime.
class FailingIo {
public:
    // Count passes everything through. FailWrite and LyingWrite act on the n-th write alone, while
    // FailSync fails each sync and HalfWrites shortens each write of more than one byte, both
    // without regard to n.
    enum class Mode { Count, FailWrite, FailSync, LyingWrite, HalfWrites };
    // The settings are static because the installed functions have no object to ask. A second
    // instance would overwrite the first one's mode and restart its count, so only one may live at
    // a time. They are set before the functions go in.
    FailingIo(Mode m, int n = 0, int e = 0) {
        mode = m;
        failAt = n;
        error = e;
        writes = 0;
        former = AtomicFile::SetIoForTesting({&Write, &Sync});
    }
    ~FailingIo() { AtomicFile::SetIoForTesting(former); }
    static int Writes() { return writes; }

private:
    static ssize_t Write(int fd, const void* data, size_t count) {
        ++writes;
        // A single byte is passed on whole: half of 1 is 0, and a caller that loops until
        // everything is written would never get further.
        if (mode == Mode::HalfWrites && count > 1)
            return ::write(fd, data, count / 2);
        // The count starts at 1 for the first write, so the default failAt of 0 matches none.
        if (writes != failAt)
            return ::write(fd, data, count);
        // Half the bytes reach the file but the full count is returned. The caller sees no failed
        // call; only the length of the file gives it away.
        if (mode == Mode::LyingWrite)
            return ::write(fd, data, count / 2) < 0 ? -1 : ssize_t(count);
        if (mode == Mode::FailWrite) {
            errno = error;
            return -1;
        }
        return ::write(fd, data, count);
    }
    static int Sync(int fd) {
        if (mode == Mode::FailSync) {
            errno = error;
            return -1;
        }
        return ::fsync(fd);
    }
    static inline Mode mode = Mode::Count;
    static inline int failAt = 0;
    static inline int error = 0;
    static inline int writes = 0;
    AtomicFile::Io former;
};
} // namespace

TEST(ConfigSave, FullFileSystemKeepsTheOldFileForEverySize) {
    SmallFileSystem fs;
    SKIP_UNLESS_MOUNTED(fs);
    const QString path = fs.Path() + "Config.xml";
    WriteBytes(path, kOld);
    fs.Fill();
    // From a file of a few lines to one that takes many writes, so that the lack of space can show
    // at different stages of a save.
    for (const int count : {1, 100, 10000}) {
        WatchList w;
        FillList(w, count);
        // A new recorder each round, so exactly one message is expected per save.
        MessageRecorder messages;
        EXPECT_FALSE(ConfigFile(w).SaveConfig()) << count;
        EXPECT_EQ(messages.Texts(), QStringList{Failed(path, "Kein Speicherplatz mehr auf dem Datenträger.")})
            << count;
        EXPECT_EQ(ReadBytes(path), kOld) << count;
        // Besides the old file only the filler is there: the failed save has cleared away whatever
        // it had begun.
        EXPECT_EQ(FilesIn(fs.Path()), (QStringList{"Config.xml", "filler"})) << count;
    }
    // Room again: the same save goes through and reads back whole.
    fs.Free();
    WatchList w;
    FillList(w, 10000);
    MessageRecorder messages;
    ASSERT_TRUE(ConfigFile(w).SaveConfig());
    WatchList back;
    ConfigFile(back).LoadConfig();
    EXPECT_EQ(back.entries.size(), 10000);
    // The recorder has been listening since before the save, so this covers the save and the load.
    EXPECT_EQ(messages.Count(), 0);
    EXPECT_EQ(FilesIn(fs.Path()), QStringList{"Config.xml"});
}

// A damaged Config.xml is to be kept as Config.xml.bak first: on a full disk
// neither an empty nor a partial .bak may come out, nor may Config.xml change.
TEST(ConfigSave, FullFileSystemMakesNoBakAndKeepsTheDamagedFile) {
    SmallFileSystem fs;
    SKIP_UNLESS_MOUNTED(fs);
    const QString path = fs.Path() + "Config.xml";
    // Breaks off in the middle of an element, so it is not well-formed XML.
    const QByteArray damaged = "<TickoraConfig><Stocks><Stock>DAS.ETR</Stock><Stock>IST.ETR";
    for (const bool olderBak : {false, true}) {
        WriteBytes(path, damaged);
        if (olderBak)
            WriteBytes(path + ".bak", "ältere Sicherung");
        WatchList w;
        {
            // Takes the messages of the load, so that the recorder further down hears only the
            // save.
            MessageRecorder quiet;
            ConfigFile(w).LoadConfig();
        }
        FillList(w, 50);
        // Filled only now, as the damaged file and the older .bak needed room to be written.
        fs.Fill();
        MessageRecorder messages;
        EXPECT_FALSE(ConfigFile(w).SaveConfig());
        // The message names the .bak and not Config.xml: the save gives up at the copy, before the
        // file itself is touched.
        EXPECT_EQ(messages.Texts(),
                  QStringList{Failed(path + ".bak", "Kein Speicherplatz mehr auf dem Datenträger.")});
        EXPECT_EQ(ReadBytes(path), damaged);
        if (olderBak)
            EXPECT_EQ(ReadBytes(path + ".bak"), "ältere Sicherung");
        else
            EXPECT_FALSE(QFile::exists(path + ".bak"));
        fs.Free();
        // With room the old file is kept first, then replaced.
        EXPECT_TRUE(ConfigFile(w).SaveConfig());
        EXPECT_EQ(ReadBytes(path + ".bak"), damaged);
        // The next round plants its own older .bak, so this round's must not remain.
        QFile::remove(path + ".bak");
    }
}

TEST(ConfigSave, ReadOnlyFileSystemSaysSo) {
    SmallFileSystem fs;
    SKIP_UNLESS_MOUNTED(fs);
    const QString path = fs.Path() + "Config.xml";
    WriteBytes(path, kOld);
    // Comes after the old file is written, since nothing can be written here from now on.
    ASSERT_TRUE(fs.MakeReadOnly()) << std::strerror(errno);
    WatchList w;
    FillList(w, 3);
    MessageRecorder messages;
    EXPECT_FALSE(ConfigFile(w).SaveConfig());
    EXPECT_EQ(messages.Texts(), QStringList{Failed(path, "Das Dateisystem ist schreibgeschützt.")});
    EXPECT_EQ(ReadBytes(path), kOld);
}

// Where no file system can be mounted: the same rule through failed calls.
TEST(ConfigSave, FailedWriteOrSyncKeepsTheOldFile) {
    TempProgramDir dir;
    const QString path = dir.File("Config.xml");
    WatchList w;
    FillList(w, 10000);
    int writes = 0;
    {
        // A successful save under Count tells how many writes this list takes, from which the
        // table below picks the first, a middle and the last one.
        FailingIo counting(FailingIo::Mode::Count);
        ASSERT_TRUE(ConfigStore::Write(w, nullptr));
        writes = FailingIo::Writes();
    }
    // With three writes the cases hit 1, 3 / 2 + 1 = 2 and 3; with fewer, some of them would fall
    // together.
    ASSERT_GE(writes, 3) << "the list must take several writes";
    // In the sync case the position is not used. The short file case sets no error number and
    // still expects the I/O error text, so the save has to notice the missing bytes by itself.
    struct {
        const char* name;
        FailingIo::Mode mode;
        int at;
        int error;
        const char* reason;
    } cases[] = {
        {"first write", FailingIo::Mode::FailWrite, 1, ENOSPC,
         "Kein Speicherplatz mehr auf dem Datenträger."},
        {"middle write", FailingIo::Mode::FailWrite, writes / 2 + 1, EDQUOT,
         "Das Speicherkontingent (Quota) auf dem Datenträger ist erschöpft."},
        {"last write", FailingIo::Mode::FailWrite, writes, EIO,
         "Ein-/Ausgabefehler: der Datenträger konnte nicht gelesen oder beschrieben werden."},
        {"sync", FailingIo::Mode::FailSync, 0, EIO,
         "Ein-/Ausgabefehler: der Datenträger konnte nicht gelesen oder beschrieben werden."},
        {"short file", FailingIo::Mode::LyingWrite, writes, 0,
         "Ein-/Ausgabefehler: der Datenträger konnte nicht gelesen oder beschrieben werden."},
    };
    for (const auto& c : cases) {
        // Each case starts from the old bytes; the counting run above has left a complete new file
        // here.
        dir.Write("Config.xml", kOld);
        FailingIo failing(c.mode, c.at, c.error);
        QString failure;
        EXPECT_FALSE(ConfigStore::Write(w, &failure)) << c.name;
        EXPECT_EQ(failure, Failed(path, c.reason)) << c.name;
        EXPECT_EQ(dir.Read("Config.xml"), kOld) << c.name;
        EXPECT_EQ(FilesIn(dir.Path()), QStringList{"Config.xml"}) << c.name;
    }
    // Writes that take half of what they are given each time still make the whole file.
    FailingIo halves(FailingIo::Mode::HalfWrites);
    ASSERT_TRUE(ConfigStore::Write(w, nullptr));
    WatchList back;
    ConfigFile(back).LoadConfig();
    // Compares the entries and not just their number, so a piece lost or doubled between two half
    // writes would show.
    EXPECT_EQ(EntryTexts(back), EntryTexts(w));
}

TEST(ConfigSave, FailedWriteOfTheBakKeepsBoth) {
    TempProgramDir dir;
    const QString path = dir.File("Config.xml");
    // A large damaged file, so that its copy takes several writes too.
    WatchList big;
    FillList(big, 10000);
    // Without its last 30 bytes the document breaks off before its end, which makes it damaged but
    // still large.
    const QByteArray damaged = ConfigStore::BuildText(big).toLatin1().chopped(30);
    dir.Write("Config.xml", damaged);
    WatchList w;
    {
        MessageRecorder quiet;
        ConfigFile(w).LoadConfig();
    }
    FillList(w, 5);
    int bakWrites = 0;
    {
        TempProgramDir scratch; // a dry run elsewhere to count the copy's writes
        scratch.Write("Config.xml", damaged);
        WatchList dry;
        MessageRecorder quiet;
        ConfigFile(dry).LoadConfig();
        // Installed after the load, so that only the writes of the save are counted.
        FailingIo counting(FailingIo::Mode::Count);
        ASSERT_TRUE(ConfigStore::Write(dry, nullptr));
        bakWrites = FailingIo::Writes() - 1; // the new small Config.xml takes one
    }
    ASSERT_GE(bakWrites, 3);
    // Positions up to bakWrites all fall within the copy, so each failure comes before the first
    // write of the new Config.xml.
    for (const int at : {1, bakWrites / 2 + 1, bakWrites}) {
        // Planted anew each round and compared afterwards: a failed copy must not cost the user
        // the older .bak.
        dir.Write("Config.xml.bak", "ältere Sicherung");
        FailingIo failing(FailingIo::Mode::FailWrite, at, ENOSPC);
        QString failure;
        EXPECT_FALSE(ConfigStore::Write(w, &failure)) << at;
        EXPECT_EQ(failure, Failed(path + ".bak", "Kein Speicherplatz mehr auf dem Datenträger.")) << at;
        EXPECT_EQ(dir.Read("Config.xml"), damaged) << at;
        EXPECT_EQ(dir.Read("Config.xml.bak"), "ältere Sicherung") << at;
        EXPECT_EQ(FilesIn(dir.Path()), (QStringList{"Config.xml", "Config.xml.bak"})) << at;
    }
}

TEST(ConfigSave, DirectoryInTheWay) {
    TempProgramDir dir;
    ASSERT_TRUE(QDir(dir.Path()).mkdir("Config.xml"));
    // A folder with something in it cannot be cleared away by a plain rmdir either.
    ASSERT_TRUE(QDir(dir.Path()).mkpath("Config.xml/inhalt"));
    WatchList w;
    FillList(w, 2);
    QString failure;
    EXPECT_FALSE(ConfigStore::Write(w, &failure));
    EXPECT_EQ(failure, Failed(dir.File("Config.xml"), "An dieser Stelle steht ein Ordner, keine Datei."));
    // The folder still stands and no temporary file lies beside it.
    EXPECT_EQ(FilesIn(dir.Path()), QStringList{"Config.xml"});
}

TEST(FileErrors, EveryReasonIsGerman) {
    // Error numbers a save can meet, and 12345 as one that no system text exists for.
    const int numbers[] = {ENOSPC,  EDQUOT, EACCES, EPERM,  EROFS,        EIO,   EISDIR,
                           ENOTDIR, ENOENT, EEXIST, EFBIG,  ENAMETOOLONG, ELOOP, EMFILE,
                           EBUSY,   ENOMEM, EXDEV,  EINVAL, 12345};
    for (const int n : numbers) {
        const QString reason = FileErrors::Reason(n);
        EXPECT_TRUE(reason.endsWith('.')) << n;
        EXPECT_NE(reason, QString::fromLocal8Bit(std::strerror(n))) << n;
        // Catches "Error" and "error" alike, so an English system text put inside a German
        // sentence is found too; "Fehler" does not match.
        EXPECT_FALSE(reason.contains("rror", Qt::CaseInsensitive)) << reason.toStdString();
    }
    EXPECT_EQ(FileErrors::Reason(12345), "Systemfehler 12345.");
}
