/*
 * Turns OPML text into a list of feeds and back with pugixml, and moves the bytes through
 * AtomicFile. Load and Import both hand what they read to Parse; Load shows its own messages and
 * returns a list in any case, while Import puts the message in error. Parse checks the text before
 * CollectFeeds adds anything, so a refused text leaves the caller's feeds unchanged. A folder is
 * one string with slashes between its levels, joined in CollectFeeds and split again in Build.
 */
#include "storage/FeedListFile.h"

#include "model/Message.h"
#include "model/ProgramDirectory.h"
#include "text/AtomicFile.h"
#include "text/FileErrors.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <cstring>
#include <pugixml.hpp>

namespace {

QString Text(const pugi::xml_attribute& a) {
    return QString::fromUtf8(a.value()).trimmed();
}

// An attribute whatever the case of its name: older readers write "xmlurl"
// or "XMLURL".
pugi::xml_attribute AnyCase(const pugi::xml_node& node, const char* name) {
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        if (strcasecmp(a.name(), name) == 0)
            return a;
    // The null attribute has an empty value, so callers treat a missing attribute like a blank
    // one.
    return {};
}

bool IsOutline(const pugi::xml_node& node) {
    return node.type() == pugi::node_element && strcasecmp(node.name(), "outline") == 0;
}

// Walks the outlines without recursion: the nesting is the file's to choose.
void CollectFeeds(const pugi::xml_node& body, NewsFeedList& feeds) {
    // Starts with the caller's feeds, so an import skips an address already in the list as well as
    // one repeated in the file. Addresses must match exactly, including upper and lower case.
    QSet<QString> known;
    for (const NewsFeed& f : std::as_const(feeds))
        known.insert(f.url);
    // Names of the folders around node, outermost first. Each outline descended into adds one
    // entry, so each climb back to an outline must remove exactly one.
    QStringList folders;
    pugi::xml_node node = body.first_child();
    while (node && node != body) {
        bool descend = false;
        if (IsOutline(node)) {
            const QString url = Text(AnyCase(node, "xmlUrl"));
            QString name = Text(AnyCase(node, "text"));
            if (name.isEmpty())
                name = Text(AnyCase(node, "title"));
            // An outline with an address is a leaf here: outlines nested inside it are not
            // visited.
            if (!url.isEmpty()) {
                if (!known.contains(url)) {
                    known.insert(url);
                    feeds.append({name.isEmpty() ? url : name, url, folders.join(u'/')});
                }
            } else if (node.first_child()) {
                // The slash separates the levels of a folder string, so "TCP/IP" becomes "TCP-IP";
                // otherwise Build would split it into two folders.
                folders.append(name.isEmpty() ? QStringLiteral("Ordner") : name.replace(u'/', u'-'));
                descend = true;
            }
        }
        if (descend) {
            node = node.first_child();
            continue;
        }
        // Climbs from a last child until a node has a sibling to go on with. After the last feed
        // of Tech, itself last in News, both names are removed and the walk goes on behind News.
        while (node != body && !node.next_sibling()) {
            node = node.parent();
            if (node != body && IsOutline(node))
                folders.removeLast();
        }
        if (node == body)
            break;
        node = node.next_sibling();
    }
}

class ByteWriter : public pugi::xml_writer {
public:
    void write(const void* data, size_t size) override {
        bytes.append(static_cast<const char*>(data), qsizetype(size));
    }
    QByteArray bytes;
};

QString WriteError(const QString& path, int error) {
    return QStringLiteral("Die Datei %1 konnte nicht geschrieben werden: %2")
        .arg(path, FileErrors::Reason(error));
}

} // namespace

QString FeedListFile::Path() {
    return ProgramDirectory() + QStringLiteral("Nachrichten.opml");
}

QString FeedListFile::BackupPath() {
    return Path() + QStringLiteral(".bak");
}

bool FeedListFile::Parse(const QByteArray& bytes, NewsFeedList& feeds, QString& error) {
    pugi::xml_document doc;
    const pugi::xml_parse_result result = doc.load_buffer(bytes.constData(), size_t(bytes.size()));
    if (!result) {
        const qsizetype offset = qBound(qsizetype(0), qsizetype(result.offset), bytes.size());
        error = QStringLiteral("Zeile %1: kein wohlgeformtes XML").arg(1 + bytes.first(offset).count('\n'));
        return false;
    }
    const pugi::xml_node root = doc.document_element();
    if (strcasecmp(root.name(), "opml") != 0) {
        error = QStringLiteral("keine OPML-Datei");
        return false;
    }
    pugi::xml_node body;
    for (pugi::xml_node n = root.first_child(); n && !body; n = n.next_sibling())
        if (n.type() == pugi::node_element && strcasecmp(n.name(), "body") == 0)
            body = n;
    // An OPML text without a body is accepted and adds nothing.
    if (body)
        CollectFeeds(body, feeds);
    return true;
}

QByteArray FeedListFile::Build(const NewsFeedList& feeds, const QString& title) {
    pugi::xml_document doc;
    pugi::xml_node opml = doc.append_child("opml");
    opml.append_attribute("version") = "2.0";
    opml.append_child("head").append_child("title").text().set(title.toUtf8().constData());
    const pugi::xml_node body = opml.append_child("body");
    // One outline per folder, made when its first feed comes.
    QHash<QString, pugi::xml_node> folderNodes;
    // Finds or makes the outline for a folder string, level by level. "News/Tech" uses the keys
    // "/News" and "/News/Tech", so a Tech inside another folder gets its own node; an empty string
    // gives body.
    const auto folderNode = [&](const QString& folder) {
        pugi::xml_node parent = body;
        QString path;
        for (const QString& part : folder.split(u'/', Qt::SkipEmptyParts)) {
            path += u'/' + part;
            auto it = folderNodes.find(path);
            if (it == folderNodes.end()) {
                pugi::xml_node n = parent.append_child("outline");
                n.append_attribute("text") = part.toUtf8().constData();
                it = folderNodes.insert(path, n);
            }
            parent = *it;
        }
        return parent;
    };
    for (const NewsFeed& f : feeds) {
        // Feeds end up grouped by folder, so their order can change on reading back: A in X, B in
        // no folder and C in X return as A, C, B.
        pugi::xml_node n = folderNode(f.folder).append_child("outline");
        n.append_attribute("type") = "rss";
        n.append_attribute("text") = f.name.toUtf8().constData();
        n.append_attribute("xmlUrl") = f.url.toUtf8().constData();
    }
    ByteWriter writer;
    doc.save(writer, "  ", pugi::format_default | pugi::format_no_declaration, pugi::encoding_utf8);
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + writer.bytes;
}

NewsFeedList FeedListFile::Load() {
    NewsFeedList feeds;
    const QString path = Path();
    if (!QFile::exists(path))
        return feeds;
    QByteArray bytes;
    if (const int error = AtomicFile::Read(path, bytes); error != 0) {
        ShowMessage(QStringLiteral("Die Feed-Liste %1 konnte nicht gelesen werden: %2")
                        .arg(path, FileErrors::Reason(error)));
        return feeds;
    }
    QString reason;
    if (Parse(bytes, feeds, reason))
        return feeds;
    feeds.clear();
    // Moved aside whole, so that nothing of it is lost and the message comes once.
    QFile::remove(BackupPath());
    const bool kept = QFile::rename(path, BackupPath());
    ShowMessage(kept ? QStringLiteral("Die Feed-Liste %1 ist beschädigt (%2). Sie wurde als %3 aufbewahrt; "
                                      "die Liste der Feeds ist leer.")
                           .arg(path, reason, BackupPath())
                     : QStringLiteral("Die Feed-Liste %1 ist beschädigt (%2).").arg(path, reason));
    return feeds;
}

bool FeedListFile::Save(const NewsFeedList& feeds, QString& error) {
    return Export(Path(), feeds, error);
}

bool FeedListFile::Import(const QString& path, NewsFeedList& feeds, QString& error) {
    QByteArray bytes;
    if (const int e = AtomicFile::Read(path, bytes); e != 0) {
        error =
            QStringLiteral("Die Datei %1 konnte nicht gelesen werden: %2").arg(path, FileErrors::Reason(e));
        return false;
    }
    QString reason;
    if (!Parse(bytes, feeds, reason)) {
        error = QStringLiteral("Die Datei %1 ist keine lesbare Feed-Liste: %2.").arg(path, reason);
        return false;
    }
    return true;
}

bool FeedListFile::Export(const QString& path, const NewsFeedList& feeds, QString& error) {
    if (const int e = AtomicFile::Replace(path, Build(feeds)); e != 0) {
        error = WriteError(path, e);
        return false;
    }
    return true;
}
