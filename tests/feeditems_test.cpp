/*
 * Turns feed pages into items and checks titles, links, times and summaries, then checks the two
 * time parsers on their own. Fixture pages go through ReadItemsOk, which returns the parsed list,
 * and ExpectItems compares that list with literal rows in page order. The summary tests build a
 * one-item RSS page in memory instead, so that the length or markup of its description is exact.
 * Times are compared as UTC text, with an empty string standing for an item or input without a
 * valid time.
 */
#include "update/FeedReader.h"
#include "update/FeedTime.h"

#include "TestDirs.h"

#include <gtest/gtest.h>

namespace {

// A page that does not parse is reported here with the reader's own error text. The failure is
// non-fatal, so the list is still returned and the caller's count check runs on whatever was read.
QList<FeedItem> ReadItemsOk(const char* fixture) {
    QList<FeedItem> items;
    QString error;
    const QString page =
        QString::fromUtf8(ReadFixture(QStringLiteral("feeds/items/") + QLatin1String(fixture)));
    EXPECT_TRUE(FeedReader::ReadItems(page, QStringLiteral("http://feed.example/"), items, &error))
        << error.toStdString();
    return items;
}

// The texts are UTF-8 bytes from this source and are decoded before comparing. A summary of ""
// means that the item must have an empty one.
struct Expected {
    const char* title;
    const char* link;
    const char* time; // UtcText; "" for none
    const char* summary;
};

void ExpectItems(const QList<FeedItem>& items, const std::vector<Expected>& expected) {
    // The sizes must match before the loop indexes both lists. A mismatch leaves only this helper,
    // so a test with several calls still goes on to its next fixture.
    ASSERT_EQ(items.size(), qsizetype(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const FeedItem& item = items[qsizetype(i)];
        EXPECT_EQ(item.title, QString::fromUtf8(expected[i].title)) << i;
        EXPECT_EQ(item.link, QString::fromUtf8(expected[i].link)) << i;
        EXPECT_EQ(FeedTime::UtcText(item.time), QString::fromUtf8(expected[i].time)) << i;
        EXPECT_EQ(item.summary, QString::fromUtf8(expected[i].summary)) << i;
    }
}

} // namespace

TEST(FeedItemsTest, EachFormatGivesTimesAndPlainSummaries) {
    ExpectItems(ReadItemsOk("rss20.xml"), {{"Zinsen steigen", "http://news.example/zinsen",
                                            "2027-01-02T15:04:30Z", "Die Notenbank hebt an & mehr."},
                                           {"Nur dc:date", "http://news.example/dc", "2027-01-02T14:00:00Z",
                                            "Text mit Verweis über € und <script> als Text."},
                                           {"Ohne Zeit", "http://news.example/ohne", "", ""}});
    ExpectItems(ReadItemsOk("rdf.xml"),
                {{"Erste Meldung", "http://rdf.example/a", "2027-01-01T22:30:00Z", "Kurz & knapp"},
                 {"Zweite Meldung", "http://rdf.example/b", "2027-01-01T00:00:00Z", ""}});
    ExpectItems(ReadItemsOk("atom.xml"),
                {{"Beides da", "http://atom.example/1", "2027-01-02T08:15:00Z", "Betont \"zitiert\""},
                 {"Nur updated", "http://atom.example/2", "2027-01-02T08:00:00Z", "a < b, als Text"},
                 {"Nur content", "http://atom.example/3", "", "Aus dem Inhalt"}});
}

// Both readers must accept the same page and agree on count and order, so a headline can be
// matched to its item by index.
TEST(FeedItemsTest, HeadlinesAreTheItemsTitlesAndLinks) {
    const QString page = QString::fromUtf8(ReadFixture(QStringLiteral("feeds/items/atom.xml")));
    QList<FeedHeadline> headlines;
    QList<FeedItem> items;
    ASSERT_TRUE(FeedReader::Read(page, {}, headlines));
    ASSERT_TRUE(FeedReader::ReadItems(page, {}, items));
    ASSERT_EQ(headlines.size(), items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        EXPECT_EQ(headlines[i], (FeedHeadline{items[i].title, items[i].link}));
}

TEST(FeedItemsTest, SummaryIsCutAndNeverHalfACharacter) {
    struct Case {
        QString body;
        qsizetype length;
    };
    const QString emoji = QStringLiteral("\U0001F600");
    // The limit of 600 counts UTF-16 units and includes the ellipsis: 601 letters become 599 plus
    // the ellipsis. In the last case 598 letters, a two-unit emoji and three more make 603.
    // Cutting after 599 would keep only the first half of the emoji, so 598 letters plus the
    // ellipsis remain, 599 in all.
    const Case cases[] = {
        {QString(600, u'x'), 600},
        {QString(601, u'x'), 600},
        {QString(598, u'x') + emoji + QStringLiteral("yyy"), 599}, // the pair would be cut: dropped whole
    };
    for (const Case& c : cases) {
        const QString page = QStringLiteral("<rss><channel><item><title>t</title><description>") + c.body +
                             QStringLiteral("</description></item></channel></rss>");
        QList<FeedItem> items;
        ASSERT_TRUE(FeedReader::ReadItems(page, {}, items));
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items[0].summary.size(), c.length);
        EXPECT_LE(items[0].summary.size(), FeedReader::SummaryLength);
        // A body of exactly 600 fits and stays without an ellipsis, so only the two longer ones
        // are checked for it.
        if (c.body.size() > 600) {
            EXPECT_TRUE(items[0].summary.endsWith(QChar(0x2026)));
        }
        EXPECT_FALSE(items[0].summary.back().isHighSurrogate());
    }
}

TEST(FeedItemsTest, ScriptsAndStylesLeaveNothingBehind) {
    // Script and style elements go with their content, in either letter case, while other tags
    // lose only the tag. The name must match as a whole, so the text inside "scripts" stays. A
    // script that is never closed swallows the rest of the text.
    const char* const cases[][2] = {
        {"vor<script type='text/javascript'>document.write('x')</script>nach", "vornach"},
        {"a<STYLE>p{color:red}</STYLE>b", "ab"},
        {"a<scripts>b</scripts>c", "abc"},
        {"a<script>offen bis zum Ende", "a"},
        {"<iframe src=\"http://evil.example/\"></iframe>Text<img onerror=\"x()\" src=y>", "Text"},
    };
    for (const auto& c : cases) {
        // Escaping carries the markup through the XML as plain character data, the way RSS
        // descriptions hold HTML. Unescaped, the unclosed img or script would make the page itself
        // malformed, and the summary code would not be what is tested.
        QString html = QString::fromUtf8(c[0]).toHtmlEscaped();
        const QString page = QStringLiteral("<rss><channel><item><title>t</title><description>") + html +
                             QStringLiteral("</description></item></channel></rss>");
        QList<FeedItem> items;
        ASSERT_TRUE(FeedReader::ReadItems(page, {}, items));
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items[0].summary, QString::fromUtf8(c[1])) << c[0];
    }
}

TEST(FeedTimeTest, Rfc822AndRfc3339InEveryZone) {
    struct Case {
        bool rfc822;
        const char* text;
        const char* utc; // "" for none
    };
    // Offsets are subtracted to reach UTC, which may change the day: 16:04 at -0530 is 21:34,
    // 23:30 EST is 04:30 on the next day, 01:00 CEST is 23:00 on the day before. A missing zone
    // counts as UTC, second 60 becomes 59, fractions are dropped, and the two-digit years 98 and
    // 27 become 1998 and 2027. A date without a day means the first of the month.
    const Case cases[] = {
        {true, "Sat, 02 Jan 2027 16:04:30 +0100", "2027-01-02T15:04:30Z"},
        {true, "Sat, 02 Jan 2027 16:04:30 GMT", "2027-01-02T16:04:30Z"},
        {true, "Sat, 2 Jan 2027 16:04:30 UT", "2027-01-02T16:04:30Z"},
        {true, "02 Jan 2027 16:04 -0530", "2027-01-02T21:34:00Z"},
        {true, "Fri, 01 Jan 2027 23:30:00 EST", "2027-01-02T04:30:00Z"},
        {true, "Fri, 01 Jan 2027 23:30:00 PDT", "2027-01-02T06:30:00Z"},
        {true, "Sat, 02 Jan 2027 01:00:00 CEST", "2027-01-01T23:00:00Z"},
        {true, "Sat, 02 Jan 2027 16:04:30 +01:00", "2027-01-02T15:04:30Z"},
        {true, "Sat, 02 jan 27 16:04:30 Z", "2027-01-02T16:04:30Z"},
        {true, "Thu, 31 Dec 98 23:59:60 +0000", "1998-12-31T23:59:59Z"},
        {true, "  Sat,02 Jan 2027 16:04:30   ", "2027-01-02T16:04:30Z"},
        {true, "Sat, 31 Feb 2027 16:04:30 +0100", ""},
        {true, "Sat, 02 Jan 2027 25:04:30 +0100", ""},
        {true, "Sat, 02 Foo 2027 16:04:30 +0100", ""},
        {true, "Sat, 02 Jan 2027 16:04:30 XYZ", ""},
        {true, "Sat, 02 Jan 2027 16:04:30 +0100 und mehr", ""},
        {true, "2027-01-02T16:04:30Z", ""},
        {true, "", ""},
        {false, "2027-01-02T16:04:30Z", "2027-01-02T16:04:30Z"},
        {false, "2027-01-02t16:04:30z", "2027-01-02T16:04:30Z"},
        {false, "2027-01-02T16:04:30.5+01:00", "2027-01-02T15:04:30Z"},
        {false, "2027-01-02T16:04-08:00", "2027-01-03T00:04:00Z"},
        {false, "2027-01-02 16:04:30+0100", "2027-01-02T15:04:30Z"},
        {false, "2027-01-02T16:04:30", "2027-01-02T16:04:30Z"},
        {false, "2027-01-02", "2027-01-02T00:00:00Z"},
        {false, "2027-01", "2027-01-01T00:00:00Z"},
        {false, "2027-13-02T16:04:30Z", ""},
        {false, "2027-01-02T16:04:30+25:00", ""},
        {false, "Sat, 02 Jan 2027 16:04:30 GMT", ""},
        {false, "gestern", ""},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        // Neither parser falls back to the other's format: each list holds a valid date of the
        // other kind that must give no time.
        const QDateTime t = c.rfc822 ? FeedTime::FromRfc822(text) : FeedTime::FromRfc3339(text);
        EXPECT_EQ(FeedTime::UtcText(t), QString::fromUtf8(c.utc)) << c.text;
        // The text alone could hide a time kept in another zone, so the value itself must be in
        // UTC as well. An invalid time has no zone worth checking.
        if (t.isValid()) {
            EXPECT_EQ(t.timeSpec(), Qt::UTC) << c.text;
        }
    }
}
