#pragma once
#include "model/NewsFeed.h"

#include <QByteArray>
#include <QString>

// Nachrichten.opml beside Config.xml: the feeds of the news list besides the
// news source, as OPML 2.0, the form in which feed readers exchange their
// lists. One <outline type="rss" text="NAME" xmlUrl="URL"/> per feed; an
// outline without xmlUrl around others is a folder.
//
// Reading takes what other readers write: type in any case or missing where
// xmlUrl is given, the name from text, else title, else the address; OPML
// 1.0 and 2.0 alike. A feed whose address is already in the list is taken
// once. Writing is atomic (AtomicFile): the file is either the old or the new one.
namespace FeedListFile {

QString Path();       // program directory + "Nachrichten.opml"
QString BackupPath(); // program directory + "Nachrichten.opml.bak"

// The feeds of an OPML text. False when it is not well-formed or not OPML,
// with the German reason in error.
bool Parse(const QByteArray& bytes, NewsFeedList& feeds, QString& error);

// The OPML 2.0 text of the list, in UTF-8, folders as nested outlines.
QByteArray Build(const NewsFeedList& feeds, const QString& title = QStringLiteral("Tickora"));

// Nachrichten.opml: no file is an empty list. A file that cannot be read as
// OPML is moved aside to Nachrichten.opml.bak (replacing an older one) and
// its message shown (ShowMessage); the list is then empty, and nothing of
// the old file is lost.
NewsFeedList Load();

// Writes the list to Nachrichten.opml. False with the German message in
// error when the file could not be written; the old file is as it was.
bool Save(const NewsFeedList& feeds, QString& error);

// Another reader's OPML file, and an OPML file for another reader.
bool Import(const QString& path, NewsFeedList& feeds, QString& error);
bool Export(const QString& path, const NewsFeedList& feeds, QString& error);

} // namespace FeedListFile
