// The WatchList's configuration file operations; the file format and the
// writing itself live in ConfigStore.
#include "model/Message.h"
#include "model/StringTable.h"
#include "model/WatchList.h"
#include "storage/ConfigStore.h"
#include "text/Cp1252.h"
#include "text/TextFile.h"
#include "text/TextOps.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QSet>

QString WatchList::XmlElement(const QString& tag, const QString& value) {
    return ConfigStore::Element(tag, value);
}

bool WatchList::SaveConfig() {
    QString failure;
    if (ConfigStore::Write(*this, &failure))
        return true;
    ShowMessage(failure, MessageIcon::Stop, MessageButtons::Ok); // the lock is not held here
    return false;
}

void WatchList::AppendLoaded(const QList<CategoryOrSymbol>& categoryOrSymbol,
                             const QList<StockData>& stockData) {
    // The entries in file order by the ordinary rules; appending keeps the
    // symbol index valid, so a long list loads in linear time. The texts are
    // counted first, so that the table is sized once.
    BuildIndex();
    const qsizetype n = categoryOrSymbol.size();
    qsizetype texts = 0;
    for (const auto& [isCategory, text] : categoryOrSymbol)
        texts += isCategory ? 1 : SymbolIndex::TextsOf(text);
    entries.items.reserve(entries.items.size() + n);
    firstPositions.Reserve(texts);
    KeysAhead ahead(firstPositions, n, [&](qsizetype i) {
        const auto& [isCategory, text] = categoryOrSymbol[i];
        return isCategory ? HeadingKeys() : SymbolIndex::KeysOf(TextOps::ToUpperShared(text));
    });
    for (qsizetype i = 0; i < n; ++i) {
        const SymbolIndex::Keys keys = ahead.Take(i);
        const auto& [isCategory, text] = categoryOrSymbol[i];
        if (isCategory) {
            InsertCategory(text, -1);
            continue;
        }
        const qsizetype before = entries.size();
        const qsizetype index = FindOrAppend(TextOps::ToUpperShared(text), keys);
        if (index >= before && i < stockData.size() && stockData[i].Any())
            entries[index]->SetStockData(stockData[i]);
    }
}

// Threads: the file is read and parsed without the lock; the results go into
// the list under it; the messages come after it is released.
void WatchList::LoadConfig() {
    for (const ConfigMessage& m : ReadConfig())
        ShowMessage(m.text, m.icon, MessageButtons::Ok);
}

QList<WatchList::ConfigMessage> WatchList::ReadConfig(bool* keptAsBackup) {
    // DOM creation cannot fail here: pugixml's document is a plain object.
    const QString path = ConfigStore::ConfigPath();
    QByteArray bytes;
    const qint64 count = TextFile::ReadBytes(path, bytes); // a missing file reads as ""
    const ConfigStore::Contents contents = ConfigStore::ParseUtf8(Cp1252::ToUtf8(bytes));
    // Nothing can be loaded from an unreadable file, nor from one whose root is
    // another element: such a file is kept as Config.xml.bak at the first save.
    // One that exists but cannot even be opened cannot be kept either, so the
    // save refuses to replace it and says so.
    const QFileInfo file(path);
    const bool heldSomething =
        count < 0 ? file.isFile() && file.size() > 0 : ConfigStore::HoldsSomething(bytes);
    // A NUL byte ends the text of its 254-byte piece, and "&#0;" the text of
    // its element: the file still parses, but entries are missing. Reading
    // stays as it is; the file is kept like an unreadable one, and the user told.
    const bool nulCut = count >= 0 && bytes.size() < count;
    const bool partlyRead =
        contents.wellFormed && contents.configRoot && (nulCut || contents.nulReference) && heldSomething;
    const bool keep = ((!contents.wellFormed || !contents.configRoot) && heldSomething) || partlyRead;

    bool newsMissing = false;
    {
        QMutexLocker lock(&mutex);
        if (keep)
            configUnreadable = true;
        if (contents.wellFormed) {
            AppendLoaded(contents.entries, contents.stockData);
            // A missing news element leaves its field empty and the reader goes
            // on with the next one; one "COM Error" box tells of all of them.
            const auto take = [&](QString& field, const std::optional<QString>& value) {
                field = value.value_or(QString());
                newsMissing = newsMissing || !value;
            };
            take(newsName, contents.newsName);
            take(newsUrl, contents.newsUrl);
            take(newsTsd, contents.newsTsd);
        }
    }
    if (keptAsBackup)
        *keptAsBackup = keep && !partlyRead;
    QList<ConfigMessage> messages;
    if (partlyRead)
        messages.append({ConfigStore::PartlyReadText(), MessageIcon::Warning});
    if (!contents.wellFormed)
        messages.append({LoadText(IDS_CONFIG_NOT_OPENED), MessageIcon::Stop});
    else if (newsMissing)
        messages.append({Literals::ComError, MessageIcon::Stop});
    return messages;
}
