// Fuzzes the quote list import with any file.
// Input: the bytes of a .tkl file (Windows-1252); an input that does not begin
// with the header gets it put in front half of the time, so that the entries
// are reached. Beyond the sanitizers it checks two properties: the one-pass
// reading gives what cutting the text from the front after every entry gives,
// and the list it builds equals the list that FindOrAddStock and
// InsertCategory build one entry at a time.

#include "model/Message.h"
#include "model/WatchList.h"
#include "storage/ConfigFile.h"
#include "storage/QuoteListImport.h"
#include "text/TextFile.h"
#include "text/TextOps.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
void Fail(const char* what) {
    std::fprintf(stderr, "import_fuzz: %s\n", what);
    std::abort();
}

using Found = QList<CategoryOrSymbol>;

// The reading as written down: every step removes text from the front.
Found CutFromTheFront(QString text) {
    Found out;
    text.remove(0, 10);
    while (text.contains(u'<')) {
        const qsizetype open = text.indexOf(u'<');
        const QString leading = text.left(open);
        text.remove(0, open + 1);
        text = TextOps::TrimLeft(text).toString();
        const qsizetype close = text.indexOf(u'>');
        QString key = close < 0 ? text : text.left(close);
        text.remove(0, close < 0 ? text.size() : close + 2);
        key = TextOps::TrimRight(key).toString();
        if (key == u"-CAT-")
            out.append({true, leading});
        else
            out.append({false, key});
    }
    return out;
}

QStringList Entries(const WatchList& w) {
    QStringList out;
    for (const QuoteEntry* e : w.entries)
        out << (e->IsCategory() ? QStringLiteral("#") + e->CategoryName() : QStringLiteral("=") + e->symbol);
    return out;
}

QTemporaryDir* dir = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    dir = new QTemporaryDir; // lives as long as the process
    if (!dir->isValid())
        Fail("no temporary directory");
    // 115 would be printed for most inputs.
    SetMessageHandler([](const QString&, MessageIcon, MessageButtons) { return MessageResult::Ok; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (size % 2 && !bytes.startsWith("<TKL V1.4>"))
        bytes.prepend("<TKL V1.4>");
    const QString path = dir->filePath(QStringLiteral("liste.tkl"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            Fail("cannot write the input");
        file.write(bytes);
    }
    WatchList imported;
    imported.FindOrAddStock(QStringLiteral("VORHER"));
    ConfigFile(imported).ImportQuoteList(path);

    QString text;
    TextFile::ReadAll(path, text);
    Found found;
    if (!QuoteListImport::Parse(text, found)) {
        if (imported.entries.size() != 1)
            Fail("a rejected file changed the list");
        return 0;
    }
    if (text.size() <= 4096 && found != CutFromTheFront(text))
        Fail("one-pass reading differs");

    WatchList oneByOne;
    oneByOne.FindOrAddStock(QStringLiteral("VORHER"));
    for (const auto& [isCategory, value] : found) {
        if (isCategory)
            oneByOne.InsertCategory(value, -1);
        else
            oneByOne.FindOrAddStock(value);
    }
    if (Entries(imported) != Entries(oneByOne))
        Fail("the import differs from FindOrAddStock and InsertCategory");
    if (imported.FindOrAddStock(QStringLiteral("vorher")) != 0)
        Fail("the symbol index lost the list");
    return 0;
}
