#include "storage/ConfigFile.h"

#include "model/Message.h"
#include "model/StringTable.h"
#include "model/WatchList.h"
#include "storage/ConfigStore.h"
#include "storage/QuoteListImport.h"
#include "text/Cp1252.h"
#include "text/TextFile.h"
#include "text/TextOps.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QSet>
#include <algorithm>

ConfigFile::ConfigFile(WatchList& watchList) : list(watchList) {}

QString ConfigFile::XmlElement(const QString& tag, const QString& value) {
    return ConfigStore::Element(tag, value);
}

bool ConfigFile::SaveConfig() {
    QString failure;
    if (ConfigStore::Write(list, &failure))
        return true;
    ShowMessage(failure, MessageIcon::Stop, MessageButtons::Ok); // the lock is not held here
    return false;
}

// Threads: the file is read and parsed without the lock; the results go into
// the list under it; the messages come after it is released.
void ConfigFile::LoadConfig() {
    for (const ConfigMessage& m : ReadConfig())
        ShowMessage(m.text, m.icon, MessageButtons::Ok);
}

QList<ConfigFile::ConfigMessage> ConfigFile::ReadConfig(bool* keptAsBackup) {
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
    QStringList unread;
    {
        QMutexLocker lock(&list.Mutex());
        if (keep)
            list.keepFileAsBackup = true;
        if (contents.wellFormed) {
            // Only an attribute of the file can be unread in a list that was
            // empty: most files have none, and the long list is not walked again.
            const bool hadEntries = !list.entries.isEmpty();
            list.AppendLoaded(contents.entries, contents.stockData);
            if (hadEntries || std::any_of(contents.stockData.begin(), contents.stockData.end(),
                                          [](const StockData& d) { return !d.unread.isEmpty(); }))
                unread = ConfigStore::UnreadAttributes(list);
            // A missing news element leaves its field empty and the reader goes
            // on with the next one; one "COM Error" box tells of all of them.
            const auto take = [&](QString& field, const std::optional<QString>& value) {
                field = value.value_or(QString());
                newsMissing = newsMissing || !value;
            };
            take(list.newsName, contents.newsName);
            take(list.newsUrl, contents.newsUrl);
            take(list.newsTsd, contents.newsTsd);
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
    // Told once, at the start; the file keeps them until the user changes the security.
    if (!unread.isEmpty())
        messages.append({ConfigStore::UnreadAttributesText(unread), MessageIcon::Warning});
    return messages;
}

void ConfigFile::ImportQuoteList(const QString& path) {
    QString text;
    if (TextFile::ReadAll(path, text) < 0) {
        ShowMessage(LoadText(IDS_IMPORT_NOT_OPENED), MessageIcon::Stop, MessageButtons::Ok);
        return;
    }
    QList<CategoryOrSymbol> found;
    if (!QuoteListImport::Parse(text, found)) {
        ShowMessage(LoadText(IDS_WRONG_LIST_FORMAT), MessageIcon::Stop, MessageButtons::Ok);
        return;
    }
    // Headings are appended every time; a symbol already in the list keeps its place.
    QMutexLocker lock(&list.Mutex());
    list.AppendLoaded(found);
}
