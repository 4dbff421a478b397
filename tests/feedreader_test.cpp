/*
 * Checks the entity table, the feed detection and the feed reader on text held in memory, with no
 * server or watch list involved. Pages come from the fixtures or are built in place, are decoded
 * by the test, and go into FeedReader::Read with the address that relative links are resolved
 * against. ReadOk wraps this for pages that must succeed; the failure tests call Read directly to
 * see the error text. Two tests bound the processor time on large input. The last one runs
 * fixtures, hand-written pages and seeded random pages through this reader and ReferenceFeedReader
 * and requires the same result.
 */
#include "text/HtmlEntities.h"
#include "update/FeedReader.h"

#include "FeedPieces.h"
#include "ReferenceFeedReader.h"
#include "SlowFactor.h"
#include "TestDirs.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSet>
#include <gtest/gtest.h>
#include <string_view>

// GoogleTest finds this printer through the namespace of FeedHeadline, so it has to stay outside
// the unnamed namespace below. Without it a failed comparison would not show title and link in
// this readable form.
void PrintTo(const FeedHeadline& h, std::ostream* os) {
    *os << "[" << h.title.toStdString() << "] -> [" << h.link.toStdString() << "]";
}

namespace {

// Uses EXPECT because the ASSERT macros return without a value and so cannot stand in a function
// that returns a list. After a failure the caller goes on with whatever Read left, which is why
// callers check the size before they index.
QList<FeedHeadline> ReadOk(const QString& page, const QString& feedUrl) {
    QList<FeedHeadline> headlines;
    QString error;
    EXPECT_TRUE(FeedReader::Read(page, feedUrl, headlines, &error)) << error.toStdString();
    return headlines;
}

// Decodes as UTF-8 whatever the fixture declares. A fixture in another character set needs its own
// decoding, as the RSS 0.91 test does.
QString Utf8Fixture(const char* name) {
    return QString::fromUtf8(ReadFixture(QStringLiteral("feeds/") + QLatin1String(name)));
}

// Being a function, it accepts a braced list as the expected value; the EXPECT_EQ macro would
// split such a list at its commas.
void ExpectHeadlines(const QList<FeedHeadline>& actual, const QList<FeedHeadline>& expected) {
    EXPECT_EQ(actual, expected);
}

} // namespace

TEST(HtmlEntitiesTest, TableHoldsTheHtml4Names) {
    // HTML 4 defines 252 named characters.
    EXPECT_EQ(HtmlEntities::Count(), 252);
    QSet<QString> names;
    QSet<char32_t> latin1;
    // Looking up each name of the table again shows that the search reaches every entry, the first
    // and the last included, and the set of names rules out duplicates.
    for (const auto* e = HtmlEntities::Begin(); e != HtmlEntities::End(); ++e) {
        const QString name = QLatin1String(e->name);
        EXPECT_FALSE(names.contains(name)) << e->name;
        names.insert(name);
        EXPECT_EQ(HtmlEntities::Lookup(name), e->codePoint) << e->name;
        // The range 160 to 255 holds 96 code points. The set counts distinct ones, so two names
        // for one character cannot hide a gap.
        if (e->codePoint >= 160 && e->codePoint <= 255)
            latin1.insert(e->codePoint);
    }
    EXPECT_EQ(latin1.size(), 96) << "every character from U+00A0 to U+00FF has its name";

    struct Case {
        const char16_t* name;
        char32_t codePoint;
    };
    // A code point of 0 stands for an unknown name. Case matters: auml gives 0xE4, Auml 0xC4 and
    // AUML nothing. The name apos belongs to XML, not HTML 4, so it is absent here although the
    // reader resolves &apos; in titles. The names ending in x make sure that a known name is not
    // matched as a mere prefix.
    const Case cases[] = {
        {u"auml", 0xE4},     {u"Auml", 0xC4},    {u"szlig", 0xDF}, {u"euro", 0x20AC}, {u"ndash", 0x2013},
        {u"hellip", 0x2026}, {u"thetasym", 977}, {u"Omega", 937},  {u"omega", 969},   {u"diams", 9830},
        {u"amp", '&'},       {u"quot", '"'},     {u"AUML", 0},     {u"apos", 0},      {u"", 0},
        {u"nbspx", 0},       {u"thetasymx", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HtmlEntities::Lookup(QStringView(c.name)), c.codePoint)
            << QStringView(c.name).toString().toStdString();
}

TEST(FeedReaderTest, LooksLikeFeedByTheFirstElement) {
    struct Case {
        const char* page;
        bool feed;
    };
    // Byte order mark, white space, XML declaration, comments, processing instructions and a
    // DOCTYPE may stand before the first element; if one of them is not closed, the answer is no.
    // A ">" inside a quoted entity value or a comment does not end the DOCTYPE. The element name
    // must match whole and in its case: rss and a feed with or without prefix count, rssfeed and
    // RSS do not. The rest of the page need not be well-formed, as the lone <rss> shows.
    const Case cases[] = {
        {"<rss version=\"2.0\"><channel/></rss>", true},
        {"<?xml version=\"1.0\"?>\n<rss>", true},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?><feed xmlns=\"http://www.w3.org/2005/Atom\">", true},
        {"<rdf:RDF xmlns:rdf=\"x\">", true},
        {"<atom:feed xmlns:atom=\"x\">", true},
        {"<?xml version=\"1.0\"?><!-- <html> --><?xml-stylesheet href=\"a.xsl\"?>\n<rss>", true},
        {"<!DOCTYPE rss PUBLIC \"-//Netscape Communications//DTD RSS 0.91//EN\" \"x.dtd\">\n<rss>", true},
        {"<!DOCTYPE rss [<!ENTITY auml \"&#228;\"> <!-- ] > --> <!ENTITY g '>'>]><rss/>", true},
        {"<feed/>", true},
        {"  \r\n\t<rss\n>", true},
        {"<!DOCTYPE html><html><body><rss>", false},
        {"<html><head><title>rss</title>", false},
        {"<rssfeed>", false},
        {"<feeds>", false},
        {"<RSS>", false},
        {"<rdf>", false},
        {"text before <rss>", false},
        {"<?xml version=\"1.0\"?>", false},
        {"<!-- <rss> never closed", false},
        {"<?xml never closed <rss>", false},
        {"<!DOCTYPE rss [ <!ENTITY x \"unterminated> <rss>", false},
        {"<![CDATA[x]]><rss>", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FeedReader::LooksLikeFeed(QString::fromUtf8(c.page)), c.feed) << c.page;
}

TEST(FeedReaderTest, Rss20ItemsInDocumentOrder) {
    // The order is that of the document, and an item is kept even when a part is missing: a guid
    // that is no permalink leaves the link empty, and an item without a title shows its link
    // instead. The last link is relative to the feed's directory, so it ends up under /feeds/.
    ExpectHeadlines(ReadOk(Utf8Fixture("rss20.xml"), QStringLiteral("http://news.example.com/feeds/rss.xml")),
                    {
                        {u"DAX schließt mit \"Plus\" & Gewinnen"_qs, u"http://news.example.com/a/1"_qs},
                        {u"Link vor dem Titel"_qs, u"http://news.example.com/a/2"_qs},
                        {u"Rock 'n' Roll & \"Kurse\" <1 Euro"_qs, u"http://news.example.com/a/3"_qs},
                        {u"Fett und verlinkt & € 5"_qs, u"http://news.example.com/a/4"_qs},
                        {u"Nur eine GUID"_qs, u"http://news.example.com/a/5"_qs},
                        {u"GUID ohne Permalink"_qs, QString()},
                        {u"http://news.example.com/a/7"_qs, u"http://news.example.com/a/7"_qs},
                        {u"Zeilen und Tabs"_qs, u"http://news.example.com/feeds/a/8?x=1&y=2"_qs},
                    });
}

TEST(FeedReaderTest, Rss091EntitiesInAnIso88591Body) {
    // The fetcher decodes the body by its declared charset; Latin-1 here.
    const QString page = QString::fromLatin1(ReadFixture(QStringLiteral("feeds/rss091.xml")));
    ASSERT_TRUE(FeedReader::LooksLikeFeed(page));
    // Latin-1 has no € and no en dash, so these two in the expected titles must come from
    // references in the feed and not from decoding the bytes.
    ExpectHeadlines(ReadOk(page, QStringLiteral("http://old.example.com/rss.xml")),
                    {
                        {u"Grüne Zahlen bei Märkten – € stärker"_qs, u"http://old.example.com/news?id=1"_qs},
                        {u"Börsenstraße: Ölpreis fällt um 5 €"_qs, u"http://old.example.com/news?id=2"_qs},
                    });
}

TEST(FeedReaderTest, RdfItemsWithAbout) {
    ExpectHeadlines(ReadOk(Utf8Fixture("rdf.xml"), QStringLiteral("http://rdf.example.org/index.rdf")),
                    {
                        {u"Erste Meldung"_qs, u"http://rdf.example.org/1"_qs},
                        {u"Zweite über rdf:about"_qs, u"http://rdf.example.org/2"_qs},
                    });
}

TEST(FeedReaderTest, AtomEntriesLinksAndTitleTypes) {
    // The third title is plain text: its &amp; and <kein Tag> are what remains after the XML
    // references are resolved once, and they must not be decoded or stripped further. The fifth
    // entry has its link as title.
    ExpectHeadlines(ReadOk(Utf8Fixture("atom.xml"), QStringLiteral("http://atom.example.net/feed.atom")),
                    {
                        {u"Vier Links"_qs, u"http://atom.example.net/posts/1"_qs},
                        {u"Kursrutsch & Erholung €"_qs, u"http://atom.example.net/blog/posts/2"_qs},
                        {u"Text &amp; <kein Tag>"_qs, u"http://atom.example.net/archiv/2024/edit/3"_qs},
                        {u"Ein XHTML Titel"_qs, u"https://atom.example.net/posts/4"_qs},
                        {u"http://atom.example.net/posts/5"_qs, u"http://atom.example.net/posts/5"_qs},
                    });
    // An element prefix makes no difference to the reader. No feed address is given, so nothing
    // outside the feed can complete the link.
    ExpectHeadlines(ReadOk(Utf8Fixture("atom-prefixed.xml"), QString()),
                    {{u"Mit Präfix"_qs, u"http://p.example.com/1"_qs}});
}

TEST(FeedReaderTest, Utf8BodyWithoutDeclaration) {
    // Links come back fully encoded, as a browser receives them.
    ExpectHeadlines(ReadOk(Utf8Fixture("utf8.xml"), QStringLiteral("http://u.example.com/feed")),
                    {{u"Müller-Lüdenscheidt: Aktie über 100 € – „Kaufen“"_qs,
                      u"http://u.example.com/%C3%A4?q=%E2%82%AC"_qs}});
}

TEST(FeedReaderTest, EmptyFeedHasNoHeadlines) {
    // The old entry shows that Read empties the list it is given. An empty feed and a failed read
    // both leave no headlines; the return value tells them apart.
    QList<FeedHeadline> headlines{{u"alt"_qs, u"http://old"_qs}};
    EXPECT_TRUE(FeedReader::Read(Utf8Fixture("empty.xml"), QString(), headlines));
    EXPECT_TRUE(headlines.isEmpty());
}

TEST(FeedReaderTest, TitleForms) {
    struct Case {
        const char* item; // inside <rss><channel><item>
        const char16_t* title;
    };
    // RSS titles are decoded twice, as XML and then as HTML: "&amp;lt;b&amp;gt;" becomes
    // "&lt;b&gt;" and then "<b>", which stays, while a tag that is there after the first pass,
    // such as "<br/>", is removed. A "<" that opens no complete tag stays text. Numeric references
    // from 128 to 159 are read as Windows-1252, so 150 gives an en dash. Zero, surrogates and
    // values above 0x10FFFF give U+FFFD; malformed or unknown references stay as written. Runs of
    // white space, no-break spaces included, shrink to one space.
    const Case rss[] = {
        {"<title><![CDATA[Teil 1]]> <![CDATA[& Teil 2]]></title>", u"Teil 1 & Teil 2"},
        {"<title>Vor <![CDATA[<i>mitten</i>]]> nach</title>", u"Vor mitten nach"},
        {"<title>&#228;&#xE4;&#XC4;&auml;&Auml;&apos;&#8364;&#x1F600;</title>", u"ääÄäÄ'€\U0001F600"},
        {"<title>&#150; &#x80; &#153;</title>", u"– € ™"},
        {"<title>&#0; &#xD800; &#1114112; &#99999999999999999999;</title>", u"\uFFFD \uFFFD \uFFFD \uFFFD"},
        {"<title>&unbekannt; &amp &#; &#x; &#12a; A&amp;B</title>", u"&unbekannt; &amp &#; &#x; &#12a; A&B"},
        {"<title>&amp;lt;b&amp;gt; doppelt</title>", u"<b> doppelt"},
        {"<title>&lt;!-- Kommentar --&gt;Text&lt;br/&gt;mehr</title>", u"Textmehr"},
        {"<title>a &lt; b &lt;3 &lt;/ x &lt;a</title>", u"a < b <3 </ x <a"},
        {"<title>Eins<!-- XML-Kommentar -->Zwei</title>", u"EinsZwei"},
        {"<title>&nbsp; Mehr&#160;&#160;Raum &#x2003;\n</title>", u"Mehr Raum"},
        {"<title>  </title><link>http://x.example/9</link>", u"http://x.example/9"},
        {"<title>Erster</title><title>Zweiter</title>", u"Erster"},
    };
    for (const Case& c : rss) {
        // The wrapper supplies no link, so the row with the blank title brings its own to fall
        // back on. Of two titles the first one counts.
        const QString page =
            u"<rss><channel><item>"_qs + QString::fromUtf8(c.item) + u"</item></channel></rss>"_qs;
        const QList<FeedHeadline> headlines = ReadOk(page, QString());
        ASSERT_EQ(headlines.size(), 1) << c.item;
        EXPECT_EQ(headlines[0].title, QString::fromUtf16(c.title)) << c.item;
    }
    // Atom text titles are not HTML: what the references give stays.
    const Case atom[] = {
        {"<title>&amp;auml; &lt;b&gt;</title>", u"&auml; <b>"},
        {"<title type=\"html\">&amp;auml; &lt;b&gt;fett&lt;/b&gt;</title>", u"ä fett"},
        {"<title type=\"xhtml\"><div xmlns=\"http://www.w3.org/1999/xhtml\"><p>A</p> "
         "<p>&amp;amp;</p></div></title>",
         u"A &amp;"},
    };
    for (const Case& c : atom) {
        const QString page = u"<feed><entry>"_qs + QString::fromUtf8(c.item) +
                             u"<link href=\"http://x.example/\"/></entry></feed>"_qs;
        const QList<FeedHeadline> headlines = ReadOk(page, QString());
        ASSERT_EQ(headlines.size(), 1) << c.item;
        EXPECT_EQ(headlines[0].title, QString::fromUtf16(c.title)) << c.item;
    }
}

TEST(FeedReaderTest, LinkForms) {
    struct Case {
        const char* page;
        const char* feedUrl;
        const char* link;
    };
    const Case cases[] = {
        // RSS: the link, else a permalink guid; relative ones against the feed's address.
        {"<rss><channel><item><title>t</title><guid>http://g/1</guid><link>http://l/1</link></item></"
         "channel></rss>",
         "", "http://l/1"},
        {"<rss><channel><item><title>t</title><guid isPermaLink=\"true\">/g/2</guid></item></channel></rss>",
         "http://h.example/feed/rss", "http://h.example/g/2"},
        {"<rss><channel><item><title>t</title><guid "
         "isPermaLink=\"false\">http://g/3</guid></item></channel></rss>",
         "", ""},
        {"<rss><channel><item><title>t</title><link>../up</link></item></channel></rss>",
         "http://h.example/a/b/feed.xml", "http://h.example/a/up"},
        {"<rss><channel><item><title>t</title><link>//cdn.example/x</link></item></channel></rss>",
         "https://h.example/feed", "https://cdn.example/x"},
        {"<rss><channel "
         "xml:base=\"http://base.example/dir/\"><item><title>t</title><link>x</link></item></channel>"
         "</rss>",
         "http://h.example/feed", "http://base.example/dir/x"},
        {"<rss><channel><item><title>t</title><link>?id=7</link></item></channel></rss>",
         "http://h.example/n/list", "http://h.example/n/list?id=7"},
        // Line breaks and tabs inside an address are dropped, as browsers do.
        {"<rss><channel><item><title>t</title><link>\n  http://h.example/a\n\tb "
         "c\n</link></item></channel></rss>",
         "", "http://h.example/ab%20c"},
        // Atom: alternate or no rel, else the first; xml:base on the link itself.
        {"<feed><entry><title>t</title><link rel=\"self\" href=\"http://s\"/><link "
         "href=\"http://n\"/></entry></feed>",
         "", "http://n"},
        {"<feed><entry><title>t</title><link rel=\"enclosure\" href=\"http://e\"/><link rel=\"related\" "
         "href=\"http://r\"/></entry></feed>",
         "", "http://e"},
        {"<feed xml:base=\"http://a.example/x/\"><entry xml:base=\"y/\"><title>t</title>"
         "<link xml:base=\"z/\" href=\"p\"/></entry></feed>",
         "http://h.example/", "http://a.example/x/y/z/p"},
        {"<feed xml:base=\"sub/\"><entry><title>t</title><link href=\"p?a=1&amp;b=2\"/></entry></feed>",
         "http://h.example/feeds/atom", "http://h.example/feeds/sub/p?a=1&b=2"},
        {"<feed><entry><title>t</title><link href=\"rel/p\"/></entry></feed>", "", "rel/p"},
        // RDF: rdf:about when the item names no link.
        {"<rdf:RDF xmlns:rdf=\"r\"><item rdf:about=\"http://about/1\"><title>t</title></item></rdf:RDF>", "",
         "http://about/1"},
    };
    for (const Case& c : cases) {
        const QList<FeedHeadline> headlines = ReadOk(QString::fromUtf8(c.page), QString::fromUtf8(c.feedUrl));
        ASSERT_EQ(headlines.size(), 1) << c.page;
        EXPECT_EQ(headlines[0].link, QString::fromUtf8(c.link)) << c.page;
    }
}

TEST(FeedReaderTest, BrokenFeedIsReportedWithItsLine) {
    // Read empties the list on failure too. A caller that wants to keep its old headlines must
    // hold them elsewhere and replace them only after a successful read.
    QList<FeedHeadline> headlines{{u"alt"_qs, u"http://old"_qs}};
    QString error;
    const QString page = Utf8Fixture("broken.xml");
    ASSERT_TRUE(FeedReader::LooksLikeFeed(page));
    EXPECT_FALSE(FeedReader::Read(page, QString(), headlines, &error));
    EXPECT_TRUE(headlines.isEmpty());
    EXPECT_EQ(error, u"Zeile 10: End-Tag passt nicht zum Start-Tag"_qs);

    // Looking like a feed is not enough to be read: an opening <rss> satisfies LooksLikeFeed,
    // while Read also wants the elements closed and the attribute values quoted. A well-formed
    // page whose root is no feed fails as well.
    const char* failures[] = {"",
                              "<rss><channel>",
                              "<html><body>rss</body></html>",
                              "<rss><item a=1/></rss>",
                              "<rss>&</rss><!-- ",
                              "<feed><entry></feed>"};
    for (const char* page : failures) {
        // Without clearing, the message of the page before could pass for one of this page.
        error.clear();
        EXPECT_FALSE(FeedReader::Read(QString::fromUtf8(page), QString(), headlines, &error)) << page;
        EXPECT_FALSE(error.isEmpty()) << page;
    }
    EXPECT_EQ(FeedReader::ReadFailedMessage(u"http://h/feed"_qs, u"Zeile 3: fehlerhaftes Attribut"_qs),
              u"Der Feed http://h/feed konnte nicht gelesen werden !\nZeile 3: fehlerhaftes Attribut"_qs);
    EXPECT_EQ(FeedReader::ReadFailedStatus(), u"Feed konnte nicht gelesen werden."_qs);
}

TEST(FeedReaderTest, TenThousandItemsWellUnderASecond) {
    QString page = u"<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Gross</title>"_qs;
    // The title sits in CDATA, where XML leaves "&amp;" alone; the HTML pass then turns it into
    // "&". The links are rooted at the host, and the guid is there to be passed over.
    for (int i = 0; i < 10000; ++i)
        page += QStringLiteral("<item><title><![CDATA[Meldung %1 &amp; mehr]]></title>"
                               "<link>/n/%1</link><guid isPermaLink=\"false\">id-%1</guid>"
                               "<description>&lt;p&gt;Text %1&lt;/p&gt;</description></item>\n")
                    .arg(i);
    page += u"</channel></rss>"_qs;
    // Started after the page is built, so that the time covers the reading alone.
    const ThreadCpuTimer timer;
    QList<FeedHeadline> headlines;
    ASSERT_TRUE(FeedReader::Read(page, u"http://h.example/rss"_qs, headlines));
    EXPECT_LT(timer.ElapsedMs(), 500 * kSlowFactor);
    ASSERT_EQ(headlines.size(), 10000);
    EXPECT_EQ(headlines[9999], (FeedHeadline{u"Meldung 9999 & mehr"_qs, u"http://h.example/n/9999"_qs}));
}

TEST(FeedReaderTest, HugeGarbageEndsQuickly) {
    // Just under the fetcher's size limit, behind a start that looks like a feed.
    constexpr qsizetype kSize = 32 * 1024 * 1024 - 1024;
    // A fixed seed gives the same noise in each run, so a failure can be repeated.
    QRandomGenerator random(42);
    const char alphabet[] = "<>&;#x/!-?[]\"'= abcdefgh0123456789";
    QByteArray noise(kSize, Qt::Uninitialized);
    // The size minus 1 leaves out the zero that ends the alphabet string; bounded() excludes its
    // upper limit.
    for (char& b : noise)
        b = alphabet[random.bounded(int(sizeof alphabet - 1))];
    // A single title as long as the page: tag and reference scans must not rescan.
    QByteArray title = "<rss><channel><item><title>";
    // The piece has 15 characters and is repeated kSize / 16 = 2097088 times, about 31 million
    // bytes, so the page stays under kSize. After the XML pass it reads "<a&#0000": a tag start
    // without its ">" and a reference without its ";", again and again, each tempting a scan to
    // search on to the end of the page.
    title += QByteArray("&lt;a&amp;#0000").repeated(kSize / 16);
    title += "</title></item></channel></rss>";
    const QByteArray pages[] = {"<rss>" + noise, title};
    for (const QByteArray& bytes : pages) {
        const QString page = QString::fromLatin1(bytes);
        // The work, not the wall clock: a rescan of the page per tag or
        // reference would take hours, a load on the machine only stretches
        // the wall time.
        const ThreadCpuTimer timer;
        QList<FeedHeadline> headlines;
        EXPECT_TRUE(FeedReader::LooksLikeFeed(page));
        // The result is ignored, because noise may well be no valid feed; what counts is that the
        // call returns in time.
        FeedReader::Read(page, QString(), headlines);
        EXPECT_LT(timer.ElapsedMs(), 5000 * kSlowFactor);
    }
}

// The reader goes item by item; the reader that parsed the whole feed at once
// is the reference: the same answer, message and headlines for every page.
void ExpectSameAsWholeDocument(const QString& page, const QString& feedUrl, const std::string& what) {
    // Both lists start with the same old entry, so that a reader which forgets to clear its list
    // on some path shows up as a difference.
    QList<FeedHeadline> ours{{u"alt"_qs, u"http://old"_qs}};
    QList<FeedHeadline> reference = ours;
    QString ourError;
    QString referenceError;
    // The return value, the error text and the headlines are compared separately, so pages that
    // fail must fail with the same words and line.
    const bool read = FeedReader::Read(page, feedUrl, ours, &ourError);
    EXPECT_EQ(read, ReferenceFeedReader::Read(page, feedUrl, reference, &referenceError)) << what;
    EXPECT_EQ(ourError, referenceError) << what;
    EXPECT_EQ(ours, reference) << what;
}

TEST(FeedReaderTest, ItemByItemAgreesWithTheWholeDocument) {
    const QString url = u"http://news.example.com/feeds/rss.xml"_qs;
    const QDir fixtures(FixturePath(u"feeds"_qs));
    // The directory is listed at run time, so a new .xml fixture takes part without a change here.
    for (const QString& name : fixtures.entryList({u"*.xml"_qs}, QDir::Files)) {
        const QByteArray bytes = ReadFixture(u"feeds/"_qs + name);
        ExpectSameAsWholeDocument(QString::fromUtf8(bytes), url, name.toStdString());
        // Decoding the same bytes as Latin-1 changes the non-ASCII characters and leaves the
        // markup alone. A wrong character set does no harm here, since both readers get the same
        // text.
        ExpectSameAsWholeDocument(QString::fromLatin1(bytes), url, name.toStdString() + " as Latin-1");
    }
    // Where the scan of the items could read the markup otherwise than the parser.
    using namespace std::string_view_literals;
    // The suffix sv keeps the length of the literal, so that the pages with "\0" reach the readers
    // whole. The rows put item tags where they are no markup (comments, CDATA, an attribute value,
    // an entity value), place items outside the channel, spoil the page after a good item, and
    // leave text between or behind the elements. In these places a search for item tags could part
    // from a real parse.
    const std::string_view pages[] = {
        "<rss><channel><!-- <item><title>x</title></item> --><item><title>a</title></item></channel></rss>"sv,
        "<rss><channel><![CDATA[<item><title>x</title></item>]]><item><title>a</title></item></channel></rss>"sv,
        "<rss><channel><item><title><![CDATA[</item><item>]]></title></item><item><title>b</title></item>"
        "</channel></rss>"sv,
        "<rss><channel><item><title>a</title><!-- </item> --></item>\n<item><title>b</title></item></channel></rss>"sv,
        "<rss><channel><item><title a=\"</item>\">a</title></item></channel></rss>"sv,
        "<rss><channel><item><title>a</title></item><item><title>b</titel></item></channel></rss>"sv,
        "<rss><channel><item><title>a</title></item></channel></rss><rss><item><title>b</title></item></rss>"sv,
        "<rss><channel><item><title>a</title></item></channel></rss>\0<item>"sv,
        "<rss><channel><item><title>a\0</title></item></channel></rss>"sv,
        "<rss><channel><item><title>a</title></item><item><!DOCTYPE x><title>b</title></item></channel></rss>"sv,
        "<rss><channel><item><title>a</title></item><item/><rss:item><title>c</title></rss:item></channel></rss>"sv,
        "<rss><item><title>oben</title></item><channel><item><title>a</title></item></channel>"
        "<other><item><title>tief</title></item></other></rss>"sv,
        "<rss xml:base=\"http://b.example/r/\"><channel xml:base=\"c/\"><item "
        "xml:base=\"i/\"><title>t</title>"
        "<link>l</link></item></channel></rss>"sv,
        "<feed xmlns=\"http://www.w3.org/2005/Atom\" "
        "xml:base=\"http://a.example/\"><item><title>i</title></item>"
        "<entry><title>e</title><link href=\"p\"/></entry></feed>"sv,
        "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY e \"<item>\">]><rss><channel><item><title>a</title>"
        "</item></channel></rss>"sv,
        "<rss><channel><item><title>a</title></item><item><title>b</title></channel></rss>"sv,
        "<rss><channel><item><title>a</title></item>\n<item><title>b</title></item>"sv,
        "<rss><channel><item ><title>a</title></item ><item\t/></channel></rss>"sv,
        "<rss><channel><item><title>a</title></item><? pi ?><item><title>b</title></item></channel></rss>"sv,
        "<rss><channel><item><title>a</title></item>text<item><title>b</title></item></channel></rss>junk"sv,
    };
    // Data and size are passed together; a conversion from a plain C string would stop at the
    // first zero.
    for (const std::string_view page : pages)
        ExpectSameAsWholeDocument(QString::fromUtf8(page.data(), qsizetype(page.size())), url,
                                  std::string(page));
    // Pages made of markup pieces, a feed with pieces put in, generated feeds
    // and generated feeds with one piece put in.
    QRandomGenerator random(19);
    for (int i = 0; i < 4000; ++i) {
        // Inputs are 1 to 80 bytes long, as bounded(80) gives 0 to 79.
        QByteArray input(1 + random.bounded(80), Qt::Uninitialized);
        // The first byte runs through 1, 2, 3 and 4, so each value comes up 1000 times in the 4000
        // rounds; the other bytes are random over the full range.
        input[0] = char(1 + i % 4);
        for (qsizetype k = 1; k < input.size(); ++k)
            input[k] = char(random.bounded(256));
        const auto* data = reinterpret_cast<const uint8_t*>(input.constData());
        // Page and address are both derived from the same input bytes, and the hex text in a
        // failure report is enough to rebuild them.
        ExpectSameAsWholeDocument(FeedPieces::PageFromInput(data, size_t(input.size())),
                                  FeedPieces::FeedUrlFor(data, size_t(input.size())),
                                  input.toHex().toStdString());
    }
}
