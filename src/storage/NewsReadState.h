#pragma once
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

// Which headlines were read, by their links: Gelesen.txt beside the price
// history (Verlauf.sqlite) and Config.xml, one "<seconds since 1970><Tab><link>"
// per line, UTF-8, written atomically. A link read more than KeepDays ago is
// forgotten when the file is written; a line that cannot be read is left out.
// Used on the window's thread only.
class NewsReadState {
public:
    static constexpr int KeepDays = 90;

    static QString Path(); // program directory + "Gelesen.txt"

    // Reads the file; no file is nothing read.
    void Load();
    bool IsRead(const QString& link) const { return readAt.contains(link); }
    // Marks the links read now (an empty link is no headline's) and writes the
    // file. False with the German message in error when it could not be written.
    bool MarkRead(const QStringList& links, QString& error,
                  const QDateTime& now = QDateTime::currentDateTimeUtc());
    qsizetype Count() const { return readAt.size(); }

private:
    QHash<QString, qint64> readAt; // link -> when, seconds since 1970
};
