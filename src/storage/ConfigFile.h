#pragma once
#include "model/Message.h"

#include <QList>
#include <QString>

class WatchList;

// The files of a watch list: Config.xml in the program directory, which the
// program reads once at start and writes at close, and the .tkl quote lists
// that the editor imports. The list itself knows nothing of files; the file
// format and the writing live in ConfigStore, the .tkl format in
// QuoteListImport.
//
// Threads: each operation takes the list's lock itself while it reads or
// changes the list (the caller must not hold it) and never holds it across
// reading the file or a message box.
class ConfigFile {
public:
    explicit ConfigFile(WatchList& watchList);

    // Reads Config.xml into the list and shows what went wrong in message boxes.
    void LoadConfig();
    // LoadConfig without its message boxes: returns what it would show, in
    // order. keptAsBackup: the file held something that could not be read at
    // all, and the first save keeps it as Config.xml.bak.
    struct ConfigMessage {
        QString text;
        MessageIcon icon;
    };
    QList<ConfigMessage> ReadConfig(bool* keptAsBackup = nullptr);
    // Writes Config.xml; a failure is shown in a message box and gives false.
    bool SaveConfig();
    // "<tag>" + the value with "&", "<", ">" and what Windows-1252 cannot hold
    // as references + "</tag>".
    static QString XmlElement(const QString& tag, const QString& value);
    // Appends the entries of a .tkl file; a file that cannot be opened or is
    // no quote list is shown in a message box and changes nothing.
    void ImportQuoteList(const QString& path);

private:
    WatchList& list;
};
