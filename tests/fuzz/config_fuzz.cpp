// Fuzzes the configuration file reader and writer with any file.
// Input: the bytes of Config.xml (Windows-1252). Beyond the sanitizers it
// checks that whatever the reader loads from a file is written so that it
// reads back exactly: the saved file is well-formed, and loading it again
// gives the same entries and news source.

#include "model/Message.h"
#include "model/ProgramDirectory.h"
#include "model/WatchList.h"
#include "storage/ConfigFile.h"
#include "storage/ConfigStore.h"
#include "text/TextFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
void Fail(const char* what) {
    std::fprintf(stderr, "config_fuzz: %s\n", what);
    std::abort();
}

QStringList Entries(const WatchList& w) {
    QStringList out;
    for (const QuoteEntry* e : w.entries)
        out << (e->IsCategory() ? QStringLiteral("#") + e->CategoryName() : QStringLiteral("=") + e->symbol);
    return out;
}

QTemporaryDir* programDir = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    programDir = new QTemporaryDir; // lives as long as the process
    if (!programDir->isValid())
        Fail("no temporary directory");
    SetProgramDirectory(programDir->path());
    // 113 and "COM Error" would be printed for most inputs.
    SetMessageHandler([](const QString&, MessageIcon, MessageButtons) { return MessageResult::Ok; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        QFile file(ConfigStore::ConfigPath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            Fail("cannot write the input");
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    QFile::remove(ConfigStore::BackupPath());

    WatchList first;
    ConfigFile(first).LoadConfig();
    if (!ConfigFile(first).SaveConfig())
        Fail("save failed");
    QString saved;
    TextFile::ReadAll(ConfigStore::ConfigPath(), saved);
    const ConfigStore::Contents contents = ConfigStore::Parse(saved);
    if (!contents.wellFormed || !contents.configRoot || !contents.newsName || !contents.newsUrl ||
        !contents.newsTsd)
        Fail("the saved file does not read back");

    WatchList second;
    ConfigFile(second).LoadConfig();
    if (Entries(second) != Entries(first))
        Fail("entries changed on the way through the file");
    if (second.newsName != first.newsName || second.newsUrl != first.newsUrl ||
        second.newsTsd != first.newsTsd)
        Fail("news source changed on the way through the file");
    return 0;
}
