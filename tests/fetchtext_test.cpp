// The pieces of a fetch that need no server: splitting an address, the
// character set of a page, and symbols in a query.
#include "net/PageDecoder.h"
#include "net/QueryEncoding.h"
#include "net/UrlParts.h"

#include <gtest/gtest.h>

namespace {

// Each address is checked against all four fields Split fills in. The port falls back to the
// scheme's own, 80 or 443, when none is written or nothing follows the colon, and the object falls
// back to "/". User and password before the "@" are dropped, and the server keeps its upper and
// lower case.
TEST(UrlPartsTest, SplitsLikeTheRunsAlwaysDid) {
    struct Case {
        const char* url;
        bool secure;
        const char* server;
        int port;
        const char* object;
    };
    const Case cases[] = {
        {"http://www.heise.de/pda/newsticker/", false, "www.heise.de", 80, "/pda/newsticker/"},
        {"HTTP://Host:8080/a?b=1", false, "Host", 8080, "/a?b=1"},
        {"https://example.org/feed.xml", true, "example.org", 443, "/feed.xml"},
        {"https://example.org:8443", true, "example.org", 8443, "/"},
        {"http://host", false, "host", 80, "/"},
        {"http://host:", false, "host", 80, "/"},
        // The object exactly as written: encodings, "+", dot segments and a lone "?" stay.
        {"http://h/a/../b%20c?x=%41+y&z=&", false, "h", 80, "/a/../b%20c?x=%41+y&z=&"},
        {"http://h/path?", false, "h", 80, "/path?"},
        {"http://h/dab/channel/detailanz_main.html?&set+ABCD.ETR=on", false, "h", 80,
         "/dab/channel/detailanz_main.html?&set+ABCD.ETR=on"},
        // The fragment is dropped; a query without a path gets its "/".
        {"http://h/news.html#top", false, "h", 80, "/news.html"},
        {"http://h?x=1#y", false, "h", 80, "/?x=1"},
        {"http://user:secret@h:81/p", false, "h", 81, "/p"},
        {"http://[::1]:8081/p", false, "::1", 8081, "/p"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        UrlParts p;
        // An assertion rather than an expectation: after a failed split the fields hold nothing
        // worth comparing, so the test ends here.
        ASSERT_TRUE(UrlParts::Split(QString::fromLatin1(c.url), p));
        EXPECT_EQ(p.secure, c.secure);
        EXPECT_EQ(p.server, QLatin1String(c.server));
        EXPECT_EQ(p.port, c.port);
        EXPECT_EQ(p.object, QLatin1String(c.object));
    }
    // The server is stored without its brackets, "::1", so CurlAddress has to put them back;
    // otherwise the colons of the address would run into the one before the port.
    UrlParts v6;
    ASSERT_TRUE(UrlParts::Split(QStringLiteral("http://[::1]:8081/p"), v6));
    EXPECT_EQ(v6.CurlAddress(), QStringLiteral("http://[::1]:8081/p"));
}

// Ports run from 1 to 65535, so 0 and 65536 are both refused, as is a number with trailing text
// such as "80x". An address without a scheme is refused too, not completed.
TEST(UrlPartsTest, RefusesAddressesWithoutServerOrWithAnotherScheme) {
    for (const char* url :
         {"", "www.heise.de/news", "ftp://h/x", "http://", "http:///news.html", "http://:8080/x",
          "http://h:0/", "http://h:65536/", "http://h:80x/", "http://[::1/"}) {
        SCOPED_TRACE(url);
        UrlParts p;
        // A marker set beforehand shows that a refused address leaves the caller's server as it
        // was.
        p.server = QStringLiteral("kept");
        EXPECT_FALSE(UrlParts::Split(QString::fromLatin1(url), p));
        EXPECT_EQ(p.server, QStringLiteral("kept"));
    }
}

// Runs a page through the decoder the way a transfer would, in blocks of pieceSize bytes,
// collecting the text in one string. pieceSize must be above zero, or the loop never advances.
QString DecodeInPieces(const QByteArray& contentType, const QByteArray& bytes, qsizetype pieceSize,
                       QString* charset = nullptr) {
    PageDecoder d(contentType);
    QString out;
    // The last piece is cut to what is left: 8 bytes in pieces of 3 go in as 3, 3 and 2. With no
    // bytes at all Feed is not called and only Finish runs.
    for (qsizetype i = 0; i < bytes.size(); i += pieceSize)
        d.Feed(bytes.constData() + i, std::min(pieceSize, bytes.size() - i), out);
    // Finish brings out what the decoder still holds back, so the character set is asked for only
    // after it.
    d.Finish(out);
    if (charset)
        *charset = d.CharsetName();
    return out;
}

// The cases fix the precedence: byte order mark, header, XML declaration, then meta in HTML. With
// none of these, XML and JSON media types mean utf-8 and the rest windows-1252. The names
// iso-8859-1 and us-ascii are also reported as windows-1252.
TEST(PageDecoderTest, ChoosesTheSetInTheOrderBrowsersUse) {
    // Longer than the 1024 bytes searched for a meta element, so the one appended to it starts at
    // offset 1500 and goes unseen.
    const QByteArray filler(1500, ' ');
    struct Case {
        const char* what;
        QByteArray contentType;
        QByteArray body;
        const char* charset;
    };
    const Case cases[] = {
        {"nothing declared", "text/html", "<p>\xF6</p>", "windows-1252"},
        {"no content type", "", "<p>\xF6</p>", "windows-1252"},
        {"header", "text/html; charset=UTF-8", "\xC3\xB6", "utf-8"},
        {"header, quoted, other case", "text/html;CHARSET='utf-8'", "\xC3\xB6", "utf-8"},
        {"byte order mark before header", "text/html; charset=iso-8859-1", "\xEF\xBB\xBF\xC3\xB6", "utf-8"},
        {"header before xml", "text/xml; charset=windows-1252", "<?xml version=\"1.0\" encoding=\"utf-8\"?>",
         "windows-1252"},
        {"xml declaration without encoding", "application/rss+xml", "<?xml version=\"1.0\"?><rss/>", "utf-8"},
        {"xml declaration iso-8859-1", "text/xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>",
         "windows-1252"},
        {"xml before meta", "text/html", "<?xml version=\"1.0\" encoding=\"koi8-r\"?><meta charset=utf-8>",
         "koi8-r"},
        {"xml declaration not at the start", "", " <?xml version=\"1.0\"?>", "windows-1252"},
        {"xml media type, nothing declared", "application/rss+xml", "<rss>\xC3\xB6</rss>", "utf-8"},
        {"xml media type, declaration not at the start", "text/xml", " <?xml version=\"1.0\"?>", "utf-8"},
        {"json, nothing declared", "application/json", "{\"n\":\"\xC3\x96l\"}", "utf-8"},
        {"json with a charset", "application/json; charset=windows-1252", "{\"n\":\"\xD6l\"}",
         "windows-1252"},
        {"meta charset", "text/html", "<html><head><meta charset=utf-8></head>", "utf-8"},
        {"meta http-equiv", "text/html",
         "<meta content='text/html; charset=utf-8' http-equiv='content-type'>", "utf-8"},
        {"meta in a comment", "text/html", "<!-- <meta charset=utf-8> -->", "windows-1252"},
        {"meta behind 1024 bytes", "text/html", filler + "<meta charset=utf-8>", "windows-1252"},
        {"meta in plain text", "text/plain", "<meta charset=utf-8>", "windows-1252"},
        {"us-ascii", "text/html; charset=us-ascii", "\x80", "windows-1252"},
        {"unknown name", "text/html; charset=x-nonsense", "\x80", "windows-1252"},
        {"another set Qt knows", "text/plain; charset=ISO-8859-2", "\xB1", "iso-8859-2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Single bytes split every mark and declaration across calls, while 100000 exceeds every
        // body here and hands it over whole. The choice must not depend on that.
        for (qsizetype piece : {qsizetype(1), qsizetype(7), qsizetype(100000)}) {
            QString charset;
            DecodeInPieces(c.contentType, c.body, piece, &charset);
            EXPECT_EQ(charset, QLatin1String(c.charset)) << "pieces of " << piece;
        }
    }
}

// The text mixes characters of one to four bytes in UTF-8, so small pieces end in the middle of a
// character and the decoder must carry the rest over to the next call.
TEST(PageDecoderTest, TextComesOutWholeHoweverThePiecesFall) {
    const QString text = QStringLiteral("Grüße aus Köln, 5 € – „gut“ 😀");
    const QByteArray utf8 = text.toUtf8();
    const QByteArray withDecl = "<?xml version=\"1.0\"?>" + utf8;
    for (qsizetype piece = 1; piece <= 8; ++piece) {
        EXPECT_EQ(DecodeInPieces("text/html; charset=utf-8", utf8, piece), text) << piece;
        // The XML declaration settles the character set but stays in the text, unlike the byte
        // order mark below, which is removed.
        EXPECT_EQ(DecodeInPieces("text/xml", withDecl, piece),
                  QStringLiteral("<?xml version=\"1.0\"?>") + text)
            << piece;
        EXPECT_EQ(DecodeInPieces("text/html", "\xEF\xBB\xBF" + utf8, piece), text) << piece;
    }
    // Windows-1252 with the bytes the code page leaves undefined.
    QByteArray all;
    // Zero is left out, so byte b ends up at index b - 1 of the result.
    for (int b = 1; b < 256; ++b)
        all.append(char(b));
    const QString cp = DecodeInPieces("text/html", all, 3);
    // One character for each byte; this must hold before the indexes below are used.
    ASSERT_EQ(cp.size(), 255);
    EXPECT_EQ(cp[0x80 - 1], QChar(0x20AC));
    // 0x81 has no character in the code page and comes through as the code point of the same
    // number.
    EXPECT_EQ(cp[0x81 - 1], QChar(0x81));
    EXPECT_EQ(cp[0xF6 - 1], QChar(0xF6));
    // A page shorter than the look-ahead comes out at its end.
    EXPECT_EQ(DecodeInPieces("", "ab", 1), QStringLiteral("ab"));
    // Two of the three bytes of a UTF-8 mark are no mark: at the end of the page they are read as
    // ordinary windows-1252 characters.
    EXPECT_EQ(DecodeInPieces("", "\xEF\xBB", 1), QStringLiteral("ï»"));
    EXPECT_EQ(DecodeInPieces("", "", 1), QString());
}

// Symbols go out as windows-1252 bytes, not UTF-8: "Ü" becomes the single %DC and "€" becomes %80.
// A character outside that set, like "Ж", turns into an encoded question mark. A space is %20,
// since "+" stands for itself only as %2B, and line breaks are encoded as well.
TEST(QueryEncodingTest, PlainSymbolsStayAndEverythingElseIsEncoded) {
    struct Case {
        QString symbol;
        const char* query;
    };
    const Case cases[] = {
        {QStringLiteral("111111.DE"), "111111.DE"},
        {QStringLiteral("ABC-X_Y~Z.TO"), "ABC-X_Y~Z.TO"},
        {QStringLiteral("A&B #1.ETR"), "A%26B%20%231.ETR"},
        {QStringLiteral("A+B=C?D/E%F"), "A%2BB%3DC%3FD%2FE%25F"},
        {QStringLiteral("MÜNCHEN"), "M%DCNCHEN"},
        {QStringLiteral("€"), "%80"},
        {QStringLiteral("Ж\r\n"), "%3F%0D%0A"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EncodeQuerySymbol(c.symbol), QLatin1String(c.query)) << c.symbol.toStdString();
}

} // namespace
