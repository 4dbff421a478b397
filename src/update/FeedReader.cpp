#include "update/FeedReader.h"

#include "text/TextOps.h"
#include "update/FeedFormatReader.h"
#include "update/FeedItemChunks.h"
#include "update/FeedItemScanner.h"
#include "update/FeedItemSink.h"
#include "update/FeedLinkResolver.h"
#include "update/FeedMarkup.h"

#include <algorithm>
#include <pugixml.hpp>

// Two ways to the same headlines: item by item, which holds little of a large
// feed in memory at once, and the whole document, which every page takes that
// the first does not (and whose messages are the reader's messages). The
// formats themselves are read by FeedFormatReader's subclasses.

namespace {

QString StatusText(pugi::xml_parse_status status) {
    switch (status) {
    case pugi::status_out_of_memory:
        return QStringLiteral("zu wenig Speicher");
    case pugi::status_unrecognized_tag:
        return QStringLiteral("unbekannte Markierung");
    case pugi::status_bad_pi:
        return QStringLiteral("fehlerhafte Verarbeitungsanweisung");
    case pugi::status_bad_comment:
        return QStringLiteral("fehlerhafter Kommentar");
    case pugi::status_bad_cdata:
        return QStringLiteral("fehlerhafter CDATA-Abschnitt");
    case pugi::status_bad_doctype:
        return QStringLiteral("fehlerhafte Dokumenttyp-Deklaration");
    case pugi::status_bad_pcdata:
        return QStringLiteral("fehlerhafter Text");
    case pugi::status_bad_start_element:
        return QStringLiteral("fehlerhaftes Start-Tag");
    case pugi::status_bad_attribute:
        return QStringLiteral("fehlerhaftes Attribut");
    case pugi::status_bad_end_element:
        return QStringLiteral("fehlerhaftes End-Tag");
    case pugi::status_end_element_mismatch:
        return QStringLiteral("End-Tag passt nicht zum Start-Tag");
    case pugi::status_no_document_element:
        return QStringLiteral("kein Element");
    default:
        return QStringLiteral("nicht lesbar");
    }
}

// The old way, and the one every page that the item-by-item reading does not
// take goes: the whole page parsed into one document. Its messages for a page
// that is not well-formed are the reader's messages.
bool ReadWholeDocument(const QString& page, const QString& feedUrl, FeedItemSink& sink, QString* error) {
    // The page is already text; its bytes are handed over as UTF-8 whatever an
    // XML declaration says. References are resolved here rather than by the
    // parser, which would leave HTML's names undecoded and cannot tell them
    // from an escaped "&amp;auml;" afterwards. White space between CDATA
    // sections is part of a title, so it is kept. The parser works in the
    // UTF-8 copy itself (no second copy of a large feed); the texts are read
    // before it goes away.
    QByteArray utf8 = page.toUtf8();
    pugi::xml_document doc;
    const pugi::xml_parse_result result = doc.load_buffer_inplace(
        utf8.data(), size_t(utf8.size()), FeedMarkup::kParseOptions, pugi::encoding_utf8);
    if (!result) {
        if (error) {
            // The line is counted in the text as it came: the parse changed the copy.
            utf8 = page.toUtf8();
            const qsizetype offset = qBound(qsizetype(0), qsizetype(result.offset), utf8.size());
            const qsizetype line = 1 + std::count(utf8.constData(), utf8.constData() + offset, '\n');
            *error = QStringLiteral("Zeile %1: %2").arg(line).arg(StatusText(result.status));
        }
        return false;
    }
    const FeedFormatReader* const format = FeedFormatReader::ForRoot(doc.document_element());
    if (!format) {
        if (error)
            *error = QStringLiteral("kein RSS- oder Atom-Feed");
        return false;
    }
    FeedLinkResolver links(feedUrl);
    format->ForEachItem(doc.document_element(), [&](const pugi::xml_node& item) {
        format->ReadItem(item, {}, links, sink);
        return true;
    });
    return true;
}

// Reading item by item. A feed's document held whole costs about five times
// the feed (some fourteen nodes of 64 bytes for an item of 200 bytes), so the
// page is read in pieces: an outline of the page, in which every run of items
// stands as one empty element, and each item on its own (FeedItemScanner). For
// every page that the parser takes whole, the pieces give the same elements:
// the parser reads an element's content the same whatever surrounds it.
//
// False when the pieces do not agree with the scan, or one is not
// well-formed: the whole document is read then, for its message or its
// headlines.
bool ReadItemByItem(const QString& page, const QString& feedUrl, FeedItemSink& sink) {
    FeedItemScanner scanner(page);
    if (!scanner.Scan() || scanner.runs.empty())
        return false;
    QByteArray outline = FeedItemScanner::Outline(page, scanner.runs);
    pugi::xml_document outlineDoc;
    if (!outlineDoc.load_buffer_inplace(outline.data(), size_t(outline.size()), FeedMarkup::kParseOptions,
                                        pugi::encoding_utf8))
        return false;
    const pugi::xml_node root = outlineDoc.document_element();
    const FeedFormatReader* const format = FeedFormatReader::ForRoot(root);
    if (!format)
        return false;
    sink.Reserve(qsizetype(scanner.items.size()));
    FeedLinkResolver links(feedUrl);
    FeedItemChunks chunks(page, *format, links, sink);
    size_t nextRun = 0;
    // A stand-in of the outline: the items of its run.
    const auto readRun = [&](const pugi::xml_node& standIn) {
        if (nextRun >= scanner.runs.size())
            return false;
        const FeedItemRun& run = scanner.runs[nextRun++];
        return standIn.name() == outline.constData() + run.outlineName &&
               chunks.Read(scanner.items, run, standIn.parent());
    };
    return format->ForEachItem(root, readRun) && nextRun == scanner.runs.size();
}

} // namespace

bool FeedReader::LooksLikeFeed(QStringView page) {
    const qsizetype n = page.size();
    qsizetype i = (n > 0 && page[0] == QChar(0xFEFF)) ? 1 : 0;
    for (;;) {
        while (i < n && TextOps::IsBlank(page[i], TextOps::Blanks::Xml))
            ++i;
        if (i >= n || page[i] != u'<')
            return false;
        const QStringView rest = page.sliced(i);
        if (rest.startsWith(u"<?")) {
            const qsizetype end = page.indexOf(u"?>", i + 2);
            if (end < 0)
                return false;
            i = end + 2;
        } else if (rest.startsWith(u"<!--")) {
            const qsizetype end = page.indexOf(u"-->", i + 4);
            if (end < 0)
                return false;
            i = end + 3;
        } else if (rest.startsWith(u"<!DOCTYPE")) {
            i = FeedMarkup::SkipDoctype(page, i + 9);
            if (i < 0)
                return false;
        } else {
            qsizetype end = i + 1;
            while (end < n && !TextOps::IsBlank(page[end], TextOps::Blanks::Xml) && page[end] != u'>' &&
                   page[end] != u'/')
                ++end;
            QStringView name = page.sliced(i + 1, end - i - 1);
            const qsizetype colon = name.lastIndexOf(u':');
            if (colon >= 0)
                name = name.sliced(colon + 1);
            return name == u"rss" || name == u"RDF" || name == u"feed";
        }
    }
}

namespace {

bool ReadInto(const QString& page, const QString& feedUrl, FeedItemSink& sink, QString* error) {
    sink.Clear();
    if (ReadItemByItem(page, feedUrl, sink))
        return true;
    sink.Clear();
    return ReadWholeDocument(page, feedUrl, sink, error);
}

} // namespace

bool FeedReader::Read(const QString& page, const QString& feedUrl, QList<FeedHeadline>& headlines,
                      QString* error) {
    FeedItemSink sink(headlines);
    return ReadInto(page, feedUrl, sink, error);
}

bool FeedReader::ReadItems(const QString& page, const QString& feedUrl, QList<FeedItem>& items,
                           QString* error) {
    FeedItemSink sink(items);
    return ReadInto(page, feedUrl, sink, error);
}

QString FeedReader::Title(const QString& page) {
    QByteArray utf8 = page.toUtf8();
    pugi::xml_document doc;
    if (!doc.load_buffer_inplace(utf8.data(), size_t(utf8.size()), FeedMarkup::kParseOptions,
                                 pugi::encoding_utf8))
        return {};
    const pugi::xml_node root = doc.document_element();
    const FeedFormatReader* const format = FeedFormatReader::ForRoot(root);
    if (!format)
        return {};
    pugi::xml_node holder = root;
    if (format->ItemsInChannel()) {
        holder = {};
        for (pugi::xml_node n = root.first_child(); n && !holder; n = n.next_sibling())
            if (FeedMarkup::Is(n, "channel"))
                holder = n;
    }
    for (pugi::xml_node n = holder.first_child(); n; n = n.next_sibling())
        if (FeedMarkup::Is(n, "title"))
            return FeedMarkup::CollapseBlanks(FeedMarkup::HtmlToText(FeedMarkup::WholeText(n)));
    return {};
}

QString FeedReader::ReadFailedMessage(const QString& feedUrl, const QString& error) {
    QString text = QStringLiteral("Der Feed %s konnte nicht gelesen werden !");
    text.replace(QLatin1String("%s"), feedUrl);
    if (!error.isEmpty())
        text += u'\n' + error;
    return text;
}

QString FeedReader::ReadFailedStatus() {
    return QStringLiteral("Feed konnte nicht gelesen werden.");
}
