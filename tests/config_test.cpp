/*
 * Checks how a watch list is saved to Config.xml and read back: the bytes written, what damaged,
 * foreign or hand-written files load as, and which messages the user sees. Most tests put a file
 * into a temporary program directory, load it and compare entries, news fields and messages; round
 * trips load the saved file into a second list. A load that could not take the whole file changes
 * what the next save does, so those tests load and save with the same list. ConfigFile objects are
 * made anew for each call and carry nothing between them.
 */
#include "EntryTexts.h"
#include "MessageRecorder.h"
#include "TestDirs.h"
#include "model/StringTable.h"
#include "model/WatchList.h"
#include "storage/ConfigFile.h"
#include "storage/ConfigStore.h"
#include "text/TextFile.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Records the messages and whether the list's lock was free while each one was up.
struct LockProbe {
    // Puts its own handler in place of the current one, which SetMessageHandler hands back. The
    // handler is shared by the whole program, so messages about other lists are recorded too,
    // while the lock looked at is that of the list given here.
    explicit LockProbe(const WatchList& w) : watchList(w) {
        previous = SetMessageHandler([this](const QString& text, MessageIcon, MessageButtons buttons) {
            // tryLock does not wait, so a lock that is held gives a failed check instead of a
            // hanging test. A lock that was free is given back at once.
            if (watchList.Mutex().tryLock())
                watchList.Mutex().unlock();
            else
                heldDuringMessage = true;
            texts << text;
            this->buttons << buttons;
            return MessageResult::Ok;
        });
    }
    // The handler captures this, so it must not stay installed after the probe is gone.
    ~LockProbe() { SetMessageHandler(previous); }
    const WatchList& watchList;
    MessageHandler previous;
    QStringList texts;
    QList<MessageButtons> buttons;
    // Once set it stays set: a single message shown under the lock is enough to fail the check.
    bool heldDuringMessage = false;
};

// Builds a complete file around the given entries. The default news part has all three elements,
// so a test that passes only entries gets no message about missing ones.
QByteArray Wrap(const QByteArray& stocks,
                const QByteArray& general = "<NewsName>N</NewsName><NewsURL>U</NewsURL>"
                                            "<NewsTSD>T</NewsTSD>") {
    return "<TickoraConfig><Stocks>" + stocks + "</Stocks><General>" + general +
           "</General></TickoraConfig>\r\n";
}

// The middle of the message for a failed save: the path comes before it, the reason after the line
// break.
const QString kSaveFailed = QStringLiteral(" konnte nicht gespeichert werden !\n");

// A directory that cannot be written, and the work that tries it. Root may
// write anywhere, so as root the work runs in a child process as "nobody".
class LockedDir {
public:
    // As root the directory is given to the user the child process will become. Only the owner may
    // change its mode, and one test unlocks it from within the child.
    LockedDir() {
        if (geteuid() == 0) {
            EXPECT_EQ(chown(QFile::encodeName(dir.Path()).constData(), 65534, 65534), 0);
        }
        Lock();
    }
    // This runs before the member dir is destroyed, so the directory can be written again when its
    // files are to be removed.
    ~LockedDir() { Unlock(); }
    // Reading and entering stay allowed; creating, renaming and removing files in the directory do
    // not.
    void Lock() { chmod(QFile::encodeName(dir.Path()).constData(), 0555); }
    void Unlock() { chmod(QFile::encodeName(dir.Path()).constData(), 0755); }
    TempProgramDir dir;

    // As root the work runs in a child process, so changes it makes to variables are lost to the
    // caller and only files remain. Checks on lists and messages therefore belong inside the work,
    // checks on files may follow it.
    template <typename Work> static void Run(Work work) {
        if (geteuid() != 0) {
            work();
            return;
        }
        // The group is changed first, because after setuid the process no longer has the right to
        // do so. A failed expectation in the child is turned into exit code 1, which fails the
        // test in the parent.
        EXPECT_EXIT(
            {
                if (setgid(65534) != 0 || setuid(65534) != 0)
                    _exit(2);
                work();
                _exit(::testing::Test::HasFailure() ? 1 : 0);
            },
            ::testing::ExitedWithCode(0), "");
    }
};
} // namespace

TEST(ConfigFile, XmlElementEscapes) {
    // Characters missing from Windows-1252 become decimal references. A surrogate pair gives one
    // number: D83D DE00 is 65536 + 61 * 1024 + 512 = 128512. A lone surrogate is written as its
    // own value, 0xD83D = 55357. An & is escaped even where it already begins a reference, or
    // "&amp;" would read back as "&".
    struct {
        const char16_t* value;
        const char16_t* written;
    } cases[] = {
        {u"", u""},
        {u"A&B", u"A&amp;B"},
        {u"&amp;", u"&amp;amp;"},
        {u"<b>1 > 0</b>", u"&lt;b&gt;1 &gt; 0&lt;/b&gt;"},
        {u"\"Börse\" €'", u"\"Börse\" €'"}, // Windows-1252 holds these
        {u"Ω→", u"&#937;&#8594;"},
        {u"x😀y", u"x&#128512;y"},
        {u"\xD83D", u"&#55357;"}, // a lone surrogate
        {u"a\r\nb\t ", u"a\r\nb\t "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConfigFile::XmlElement("Stock", QString::fromUtf16(c.value)),
                  "<Stock>" + QString::fromUtf16(c.written) + "</Stock>")
            << QString::fromUtf16(c.value).toStdString();
}

// The save builds the file's bytes directly: they must be what writing the
// file's text as a Windows-1252 text file gives, for every kind of character.
TEST(ConfigFile, BytesAreTheTextWrittenAsTextFile) {
    // The fourth text holds control characters whose values, such as 0x80, stand for printable
    // characters in Windows-1252. Copying the low byte would turn them into something else.
    const char16_t* const values[] = {
        u"",
        u"A&B <b>1 > 0</b>",
        u"\"B\u00f6rse\" \u20ac' \u0160\u0178",
        u"\u0081\u008d\u0080\u009f\u00a0\u00ff",
        u"\u03a9\u2192 x\U0001F600y \xD83D",
        u"a\r\nb\n\t \n",
        u"-CAT-",
    };
    WatchList w;
    for (const char16_t* v : values) {
        w.FindOrAddStock(QString::fromUtf16(v));
        w.InsertCategory(QString::fromUtf16(v), -1);
    }
    // One unit that needs more than its own byte at every place of texts
    // around the lengths whose ASCII is looked at and copied in blocks.
    const char16_t units[] = {u'&', u'<', u'>', u'\n', 0x7F, 0x80, 0x9F, 0xA0, 0xFF, 0x100, 0x20AC, 0xD83D};
    // The lengths run 1, 4, 7 up to 34, and the unit takes each place in turn, so it falls at the
    // start, in the middle and at the end of a block as well as in the rest behind the last one.
    for (const char16_t unit : units)
        for (int length = 1; length <= 34; length += 3)
            for (int at = 0; at < length; ++at) {
                QString text(length, u'x');
                text[at] = QChar(unit);
                w.InsertCategory(text, -1);
                // The number puts digits behind the unit even when it is the last of the text; the
                // heading above covers the case where nothing follows.
                w.FindOrAddStock(text + QString::number(at));
            }
    // One security with a quantity and an alert, so that an entry with more than a symbol is
    // compared as well.
    StockData data;
    data.quantity = 12.5;
    data.alerts.above = 3;
    w.entries[w.FindOrAddStock(QStringLiteral("BAS.DE"))]->SetStockData(data);
    w.newsName = QString::fromUtf16(values[2]);
    w.newsUrl = QString::fromUtf16(values[5]);
    w.newsTsd = QString::fromUtf16(values[4]);
    // Both are built from the same unchanged list, one straight to bytes and one by way of the
    // text. A difference means the two ways have drifted apart.
    EXPECT_EQ(ConfigStore::BuildBytes(w), TextFile::EncodeForWrite(ConfigStore::BuildText(w)));
}

TEST(ConfigFile, SmallListIsWrittenByteForByte) {
    TempProgramDir dir;
    WatchList w;
    w.InsertCategory("Öl & Gas", -1);
    w.FindOrAddStock("123456.fse");
    w.FindOrAddStock("MSFT.NAS");
    w.newsName = "Heise";
    w.newsUrl = "http://127.0.0.1/main.php?action=overview&id=5";
    w.newsTsd = "heise.tsd";
    MessageRecorder messages;
    EXPECT_TRUE(ConfigFile(w).SaveConfig());
    // The heading's Ö is the single byte D6, the symbol given as 123456.fse appears in capitals,
    // and the & in the URL is escaped like one in a heading.
    EXPECT_EQ(
        dir.Read("Config.xml"),
        QByteArray("<TickoraConfig><Stocks><Category>\xD6l &amp; Gas</Category><Stock>123456.FSE</Stock>"
                   "<Stock>MSFT.NAS</Stock></Stocks><General><NewsName>Heise</NewsName>"
                   "<NewsURL>http://127.0.0.1/main.php?action=overview&amp;id=5</NewsURL>"
                   "<NewsTSD>heise.tsd</NewsTSD></General></TickoraConfig>\r\n"));
    // Hidden files are listed too, so a temporary file with a leading dot would be noticed.
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"Config.xml"}); // no temporary left
    EXPECT_EQ(messages.Count(), 0);

    WatchList back;
    ConfigFile(back).LoadConfig();
    EXPECT_EQ(EntryTexts(back), (QStringList{"#Öl & Gas", "123456.FSE", "MSFT.NAS"}));
    EXPECT_EQ(back.newsUrl, w.newsUrl);
    EXPECT_EQ(messages.Count(), 0);
}

TEST(ConfigFile, EmptyListTextAndReadBack) {
    TempProgramDir dir;
    WatchList w;
    EXPECT_TRUE(ConfigFile(w).SaveConfig());
    EXPECT_EQ(dir.Read("Config.xml"),
              "<TickoraConfig><Stocks></Stocks><General><NewsName></NewsName><NewsURL>"
              "</NewsURL><NewsTSD></NewsTSD></General></TickoraConfig>\r\n");
    MessageRecorder messages;
    WatchList back;
    // An element that is there but empty is a value: it replaces the old text and, unlike a
    // missing element, gives no message.
    back.newsName = "alt";
    ConfigFile(back).LoadConfig();
    EXPECT_TRUE(back.entries.isEmpty());
    EXPECT_EQ(back.newsName, "");
    EXPECT_EQ(messages.Count(), 0);
}

TEST(ConfigFile, EveryKindOfTextReadsBackUnchanged) {
    // XML parsers commonly turn "\r\n" and "\r" into "\n", and drop or join blanks. The line
    // breaks and blanks here must come back exactly. "&#65;" is text the user typed and must not
    // come back as "A".
    const QStringList names = {"<b>fett</b>",
                               "Gewinn > Verlust",
                               "Banken & Co",
                               "&amp; bleibt &amp;",
                               "&#65; und &lt;",
                               "]]>",
                               "Äpfel, Öl, Süßes",
                               "€-Anleihen",
                               "Ωμέγα → Ziel",
                               "😀",
                               "\n",
                               "\r",
                               "\r\n",
                               "\n\r",
                               "x\r\ny\rz\n",
                               "  Blanks vorn und hinten  ",
                               " ",
                               "\t",
                               "",
                               "kleine schrift"};
    const QStringList symbols = {"A<B", "C>D", "E&F.ETR", "ÄÖÜ.FSE", "€URO", "Ω1.NAS", "😀"};
    TempProgramDir dir;
    WatchList w;
    // The first seven headings are each followed by a security, the others stand alone, so
    // headings with and without entries are both read back.
    for (int i = 0; i < names.size(); ++i) {
        w.InsertCategory(names[i], -1);
        if (i < symbols.size())
            w.FindOrAddStock(symbols[i]);
    }
    w.newsName = "Börse & Märkte <live> Ω";
    w.newsUrl = "http://127.0.0.1/main.php?action=overview&id=5&x=<1>";
    w.newsTsd = "  news ω.tsd\n";
    // Taken before the save, so the comparison is with what the list held and not with what a save
    // might have made of it.
    const QStringList written = EntryTexts(w);

    LockProbe probe(w);
    ASSERT_TRUE(ConfigFile(w).SaveConfig());
    const QByteArray bytes = dir.Read("Config.xml");
    // A character the encoding lacks is commonly replaced by '?'. Counting them shows whether one
    // was lost on the way to the file.
    EXPECT_EQ(bytes.count('?'), 1) << "only the URL's own '?'; nothing replaced";
    EXPECT_TRUE(bytes.contains("&#128512;"));

    WatchList back;
    ConfigFile(back).LoadConfig();
    EXPECT_EQ(EntryTexts(back), written);
    EXPECT_EQ(back.newsName, w.newsName);
    EXPECT_EQ(back.newsUrl, w.newsUrl);
    EXPECT_EQ(back.newsTsd, w.newsTsd);
    EXPECT_TRUE(probe.texts.isEmpty()) << probe.texts.join('|').toStdString();
}

TEST(ConfigFile, DuplicatesAndLowerCaseOnLoad) {
    TempProgramDir dir;
    // Symbols are compared without regard to case, and a repeated one is dropped wherever it
    // stands. Of the nine elements five remain: -CAT- at 0, ABC.ETR at 1, the two K at 2 and 3,
    // and the one with ß at 4, which has no capital here and stays.
    dir.Write("Config.xml", Wrap("<Stock>-cat-</Stock><Stock>abc.etr</Stock><Stock>ABC.ETR</Stock>"
                                 "<Stock>Abc.Etr</Stock><Category>K</Category><Category>K</Category>"
                                 "<Stock>-CAT-</Stock><Stock>\xDF.x</Stock><Stock>-cat-</Stock>"));
    MessageRecorder messages;
    WatchList w;
    ConfigFile(w).LoadConfig();
    // "-cat-" before any heading is a security; headings are never merged.
    EXPECT_EQ(EntryTexts(w), (QStringList{"-CAT-", "ABC.ETR", "#K", "#K", "ß.X"}));
    EXPECT_EQ(w.FindOrAddStock("abc.etr"), 1); // the symbol index knows the loaded entries
    // With five entries loaded, a new symbol gets index 5. A smaller number would mean that it was
    // taken for one already there.
    EXPECT_EQ(w.FindOrAddStock("NEU"), 5);
    EXPECT_EQ(messages.Count(), 0);
}

// Comments, CDATA, other tags, indentation and a declaration that names
// another encoding: the bytes are Windows-1252 whatever the file says.
TEST(ConfigFile, HandWrittenFileWithCommentsCdataAndOtherTags) {
    TempProgramDir dir;
    dir.Write("Config.xml", ReadFixture("config/handwritten.xml"));
    MessageRecorder messages;
    WatchList w;
    ConfigFile(w).LoadConfig();
    // Blanks and line breaks inside a heading's element belong to its text and are kept, as the
    // last entry shows.
    EXPECT_EQ(EntryTexts(w), (QStringList{"#Autowerte", "BMW.ETR", "A&B<C>", "#Märkte & Co € Ω", "ZWEI TEILE",
                                          "#\n  eingerückt\n  "}));
    EXPECT_EQ(w.newsName, "Heise");
    EXPECT_EQ(w.newsUrl, "http://127.0.0.1/news?a=1&b=2");
    EXPECT_EQ(w.newsTsd, "heise.tsd");
    EXPECT_EQ(messages.Count(), 0);
}

// A missing news element: "COM Error" once, the field becomes empty and the
// reader goes on with the next one; the entries are loaded by then.
TEST(ConfigFile, MissingNewsElementsAndForeignRoot) {
    // The files are all well-formed but lack one or more of the news elements. Tag names are
    // compared with their case, so newsname does not count as NewsName. Under a foreign root
    // nothing is taken, even though the elements inside have the right names.
    struct {
        const char* name;
        QByteArray file;
        QStringList entries;
        const char* newsName;
        const char* newsUrl;
        const char* newsTsd;
    } cases[] = {
        {"no NewsURL",
         Wrap("<Stock>A</Stock>", "<NewsName>N</NewsName><NewsTSD>T</NewsTSD>"),
         {"A"},
         "N",
         "",
         "T"},
        {"no General", "<TickoraConfig><Stocks><Stock>A</Stock></Stocks></TickoraConfig>", {"A"}, "", "", ""},
        {"tag case",
         Wrap("", "<newsname>n</newsname><NewsURL>U</NewsURL><NewsTSD>T</NewsTSD>"),
         {},
         "",
         "U",
         "T"},
        {"empty root", "<TickoraConfig/>", {}, "", "", ""},
        {"foreign root",
         "<Config><Stocks><Stock>A</Stock></Stocks><General><NewsName>N</NewsName><NewsURL>U</NewsURL>"
         "<NewsTSD>T</NewsTSD></General></Config>",
         {},
         "",
         "",
         ""},
    };
    for (const auto& c : cases) {
        TempProgramDir dir;
        dir.Write("Config.xml", c.file);
        WatchList w;
        // The old text makes a difference visible between a field that was emptied and one that
        // was left alone.
        w.newsName = w.newsUrl = w.newsTsd = "alt";
        LockProbe probe(w);
        ConfigFile(w).LoadConfig();
        EXPECT_EQ(EntryTexts(w), c.entries) << c.name;
        EXPECT_EQ(w.newsName, c.newsName) << c.name;
        EXPECT_EQ(w.newsUrl, c.newsUrl) << c.name;
        EXPECT_EQ(w.newsTsd, c.newsTsd) << c.name;
        // One message for the whole load, even when all three elements are missing, as in the file
        // without General.
        EXPECT_EQ(probe.texts, QStringList{"COM Error"}) << c.name;
        EXPECT_EQ(probe.buttons, QList<MessageButtons>{MessageButtons::Ok}) << c.name;
        EXPECT_FALSE(probe.heldDuringMessage) << c.name;
    }
}

TEST(ConfigFile, UnreadableFileLoadsNothing) {
    // A null QByteArray means that no file is written, while "" gives a file of no bytes. Both
    // must end in the same message.
    struct {
        const char* name;
        QByteArray file; // null: no file at all
    } cases[] = {
        {"missing", QByteArray()},
        {"empty", ""},
        {"blanks", "\r\n \t\r\n"},
        {"cut off", "<TickoraConfig><Stocks><Stock>A</Stock>"},
        {"two roots", "<TickoraConfig/><TickoraConfig/>"},
        {"text after", "<TickoraConfig/>Rest"},
        {"text before", "Rest<TickoraConfig/>"},
        {"CDATA outside", "<![CDATA[x]]><TickoraConfig/>"},
        {"wrong end tag", "<TickoraConfig><Stocks><Stock>A</Stocks></Stock></TickoraConfig>"},
        {"bare <", Wrap("<Stock>A<B</Stock>")},
    };
    for (const auto& c : cases) {
        TempProgramDir dir;
        if (!c.file.isNull())
            dir.Write("Config.xml", c.file);
        WatchList w;
        // The list is filled beforehand to show that a file that cannot be parsed changes nothing
        // in it. This differs from a foreign root, which parses and empties the news fields.
        w.FindOrAddStock("VORHER");
        w.newsName = "alt";
        LockProbe probe(w);
        ConfigFile(w).LoadConfig();
        EXPECT_EQ(EntryTexts(w), QStringList{"VORHER"}) << c.name;
        EXPECT_EQ(w.newsName, "alt") << c.name;
        EXPECT_EQ(probe.texts, QStringList{LoadText(IDS_CONFIG_NOT_OPENED)}) << c.name;
        EXPECT_FALSE(probe.heldDuringMessage) << c.name;
    }
}

// The parser does not reject an undeclared entity or a bare "&": such text
// loads as written, and the next save writes it escaped. Nothing is lost.
TEST(ConfigFile, UndeclaredReferencesLoadAsWritten) {
    TempProgramDir dir;
    // "&#65;" is a proper reference and becomes A, while the undeclared names stay as they are.
    // The security is put in capitals, the heading is not.
    dir.Write("Config.xml", Wrap("<Stock>a&b</Stock><Category>&euro; &foo; &#65;</Category>"));
    MessageRecorder messages;
    WatchList w;
    ConfigFile(w).LoadConfig();
    EXPECT_EQ(EntryTexts(w), (QStringList{"A&B", "#&euro; &foo; A"}));
    EXPECT_EQ(messages.Count(), 0);
}

TEST(ConfigFile, UnreadableFileIsKeptAsBakAtTheFirstSave) {
    // Two ways to be unusable: the first file breaks off before its end tags, the second is
    // well-formed but has another root. Both are kept before they are replaced.
    const QByteArray damaged = "<TickoraConfig><Stocks><Category>M\xE4rkte</Category><Stock>A</Stock>";
    const QByteArray foreign = "<Konfiguration><Stock>A</Stock></Konfiguration>\r\n";
    for (const QByteArray& file : {damaged, foreign}) {
        TempProgramDir dir;
        dir.Write("Config.xml", file);
        // The older copy gives way: what was just found in Config.xml matters more than what was
        // kept earlier.
        dir.Write("Config.xml.bak", "eine \xE4ltere Sicherung");
        MessageRecorder messages;
        WatchList w;
        ConfigFile(w).LoadConfig();
        w.FindOrAddStock("NEU.ETR");
        ASSERT_TRUE(ConfigFile(w).SaveConfig());
        // The kept file is compared byte for byte, so it must be the original and not a version
        // that has been read and written again.
        EXPECT_EQ(dir.Read("Config.xml.bak"), file);
        EXPECT_EQ(dir.Read("Config.xml"),
                  Wrap("<Stock>NEU.ETR</Stock>", "<NewsName></NewsName><NewsURL></NewsURL>"
                                                 "<NewsTSD></NewsTSD>"));
        // Only the first save keeps the old file: the next one must not put
        // the good file over the kept one.
        w.FindOrAddStock("NOCH.EINS");
        ASSERT_TRUE(ConfigFile(w).SaveConfig());
        EXPECT_EQ(dir.Read("Config.xml.bak"), file);
        EXPECT_EQ(messages.Count(), 1); // 113 or COM Error at the load, nothing at the saves
    }
}

// A NUL byte ends the text of its 254-byte piece; cut between two elements the
// file still parses, and "&#0;" cuts an element's text short. Such a file is
// read as it reads, said once at start, and kept as Config.xml.bak at the first save.
TEST(ConfigFile, FileCutShortByNulIsKeptAndSaidOnce) {
    // The start takes 39 bytes, the NUL is byte 40 and the lost entry brings the total to 58. With
    // 196 blanks the piece is 254 bytes long, so B begins the next piece and is read. WEG lies
    // behind the NUL in the first piece and is lost, yet the rest still parses.
    QByteArray byNulByte = "<TickoraConfig><Stocks><Stock>A</Stock>";
    // Added as a single character, because a NUL inside a string literal would end the text
    // appended there.
    byNulByte += '\0';
    byNulByte += "<Stock>WEG</Stock>";
    byNulByte += QByteArray(254 - byNulByte.size(), ' ');
    byNulByte += "<Stock>B</Stock></Stocks><General><NewsName>N</NewsName><NewsURL>U</NewsURL>"
                 "<NewsTSD>T</NewsTSD></General></TickoraConfig>\r\n";
    struct {
        const char* name;
        QByteArray file;
        QStringList entries;
    } cases[] = {
        {"NUL byte", byNulByte, {"A", "B"}},
        {"&#0;", Wrap("<Category>Teil&#0;verloren</Category><Stock>C</Stock>"), {"#Teil", "C"}},
        {"&#x00;", Wrap("<Stock>D&#x00;E</Stock>"), {"D"}},
    };
    for (const auto& c : cases) {
        TempProgramDir dir;
        dir.Write("Config.xml", c.file);
        MessageRecorder messages;
        WatchList w;
        ConfigFile(w).LoadConfig();
        EXPECT_EQ(EntryTexts(w), c.entries) << c.name;
        EXPECT_EQ(w.newsName, "N") << c.name;
        // Just this message: the news elements are present and the file parses, so neither of the
        // other load messages may come with it.
        EXPECT_EQ(messages.Texts(), QStringList{"Die Datei " + dir.File("Config.xml") +
                                                " enthält ein Nullzeichen und konnte nur teilweise gelesen "
                                                "werden: Einträge können fehlen. Sie wird vor dem nächsten "
                                                "Speichern als " +
                                                dir.File("Config.xml.bak") + " aufbewahrt."})
            << c.name;
        ASSERT_TRUE(ConfigFile(w).SaveConfig()) << c.name;
        // The copy still holds the NUL and what stood behind it, so the lost entries can be
        // recovered by hand.
        EXPECT_EQ(dir.Read("Config.xml.bak"), c.file) << c.name;
        EXPECT_FALSE(dir.Read("Config.xml").contains('\0')) << c.name;
        // The next start reads the saved file without a word.
        messages.Clear();
        // The saved file has no NUL any more. What was cut off stays missing from it, but nothing
        // is left to warn about.
        WatchList again;
        ConfigFile(again).LoadConfig();
        EXPECT_EQ(EntryTexts(again), c.entries) << c.name;
        EXPECT_EQ(messages.Count(), 0) << c.name;
    }
    // References that are no NUL leave the file alone.
    TempProgramDir dir;
    // These look close to a NUL reference but are none: a line feed, the digit 0 by its code, a
    // decimal reference with a letter in it, and one without a number.
    dir.Write("Config.xml", Wrap("<Stock>&#10;&#x30;&#0a;&#;</Stock>"));
    MessageRecorder messages;
    WatchList w;
    ConfigFile(w).LoadConfig();
    EXPECT_EQ(messages.Count(), 0) << messages.Texts().join('|').toStdString();
}

TEST(ConfigFile, EmptyUnreadableFileLeavesAnOlderBakAlone) {
    // No bytes, blanks alone, and 300 NUL bytes, which is more than one piece of 254. None of them
    // holds an entry worth keeping, so replacing the older copy would only lose something.
    for (const QByteArray& file : {QByteArray(""), QByteArray("\r\n  \r\n"), QByteArray(300, '\0')}) {
        TempProgramDir dir;
        dir.Write("Config.xml", file);
        dir.Write("Config.xml.bak", "\xE4ltere Sicherung");
        MessageRecorder messages;
        WatchList w;
        ConfigFile(w).LoadConfig();
        ASSERT_TRUE(ConfigFile(w).SaveConfig());
        EXPECT_EQ(dir.Read("Config.xml.bak"), "\xE4ltere Sicherung");
        EXPECT_TRUE(dir.Read("Config.xml").startsWith("<TickoraConfig>"));
    }
}

// Runs once with a good file and once with a damaged one, since the two fail at different steps of
// the save.
TEST(ConfigFile, SaveThatFailsKeepsTheOldFileAndSaysWhy) {
    const QByteArray old = Wrap("<Stock>ALT</Stock>");
    const QByteArray damaged = "<TickoraConfig><Stocks>";
    for (const QByteArray& before : {old, damaged}) {
        LockedDir locked;
        // The directory is locked from its construction on. It has to be opened to put the first
        // file in, then closed again before the save is tried.
        locked.Unlock();
        locked.dir.Write("Config.xml", before);
        locked.Lock();
        const QString path = locked.dir.File("Config.xml");
        LockedDir::Run([&] {
            WatchList w;
            {
                // Takes the message that loading the damaged file gives, so that the probe below
                // counts the save's message alone.
                MessageRecorder quiet;
                ConfigFile(w).LoadConfig();
            }
            w.FindOrAddStock("NEU");
            LockProbe probe(w);
            EXPECT_FALSE(ConfigFile(w).SaveConfig());
            ASSERT_EQ(probe.texts.size(), 1);
            // A damaged file is to be kept first: that is the write that fails.
            const QString failed = before == damaged ? path + ".bak" : path;
            EXPECT_TRUE(probe.texts[0].startsWith("Die Datei " + failed + kSaveFailed))
                << probe.texts[0].toStdString();
            // The whole text is compared here; the check before it makes plain, when it fails,
            // whether the path or the reason is wrong.
            EXPECT_EQ(probe.texts[0], "Die Datei " + failed + kSaveFailed + "Zugriff verweigert.");
            EXPECT_EQ(probe.buttons[0], MessageButtons::Ok);
            EXPECT_FALSE(probe.heldDuringMessage);
        });
        // Looked at from the parent after the work: the old bytes are untouched, and neither a
        // temporary file nor a half-written .bak is left.
        EXPECT_EQ(locked.dir.Read("Config.xml"), before);
        EXPECT_EQ(QDir(locked.dir.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Config.xml"});
    }
}

// A Config.xml that exists but cannot be opened is not replaced unread.
TEST(ConfigFile, FileThatCannotBeOpenedIsNotReplaced) {
    const QByteArray old = Wrap("<Stock>ALT</Stock>");
    LockedDir locked;
    // The directory stays open here, unlike in the test before. Replacing the file would be
    // possible, so the refusal has to come from the save itself.
    locked.Unlock();
    locked.dir.Write("Config.xml", old);
    const QByteArray path = QFile::encodeName(locked.dir.File("Config.xml"));
    chmod(path.constData(), 0222); // may be written, not read
    LockedDir::Run([&] {
        MessageRecorder messages;
        WatchList w;
        ConfigFile(w).LoadConfig();
        w.FindOrAddStock("NEU");
        EXPECT_FALSE(ConfigFile(w).SaveConfig());
        const QStringList texts = messages.Texts();
        // The load reports that the file could not be opened, then the save refuses. The reason
        // given is the one for reading, as the file itself may be written.
        ASSERT_EQ(texts.size(), 2);
        EXPECT_EQ(texts[0], LoadText(IDS_CONFIG_NOT_OPENED));
        EXPECT_EQ(texts[1],
                  "Die Datei " + locked.dir.File("Config.xml") + kSaveFailed + "Zugriff verweigert.");
    });
    // Reading is allowed again so that the test can compare the file's bytes.
    chmod(path.constData(), 0644);
    EXPECT_EQ(locked.dir.Read("Config.xml"), old);
}

TEST(ConfigFile, CloseOffersRetryOrCloseAnyway) {
    const QByteArray old = Wrap("<Stock>ALT</Stock>");
    {
        TempProgramDir dir;
        MessageRecorder messages;
        WatchList w;
        w.FindOrAddStock("A");
        // True means that the list was saved. False, as further down, means that the program
        // closes without saving.
        EXPECT_TRUE(SaveConfigBeforeClose(w));
        EXPECT_TRUE(dir.Read("Config.xml").contains("<Stock>A</Stock>"));
        EXPECT_EQ(messages.Count(), 0);
    }
    {
        // Two failures: "Wiederholen", then "Trotzdem beenden".
        LockedDir locked;
        locked.Unlock();
        locked.dir.Write("Config.xml", old);
        locked.Lock();
        LockedDir::Run([&] {
            MessageRecorder messages;
            // The answers are used in the order they are queued. The first leads to a second try,
            // which fails as well; the second ends the loop, so two messages are shown.
            messages.Answer(MessageResult::Retry);
            messages.Answer(MessageResult::Close);
            WatchList w;
            w.FindOrAddStock("NEU");
            EXPECT_FALSE(SaveConfigBeforeClose(w)); // closed without saving
            const auto shown = messages.All();
            ASSERT_EQ(shown.size(), 2u);
            for (const auto& m : shown) {
                EXPECT_EQ(m.buttons, MessageButtons::RetryClose);
                EXPECT_TRUE(m.text.startsWith("Die Datei " + locked.dir.File("Config.xml") + kSaveFailed));
                // The question follows the reason after a blank line, so the user still sees why
                // the save failed.
                EXPECT_TRUE(m.text.endsWith("\n\nErneut versuchen oder trotzdem beenden?"));
            }
        });
        EXPECT_EQ(locked.dir.Read("Config.xml"), old);
    }
    {
        // The user frees the directory while the box is up, then tries again.
        LockedDir locked;
        // The directory is still locked from the constructor, so the first try must fail. The
        // handler unlocks it before it answers Retry, and the second try succeeds: one message and
        // a result of true.
        LockedDir::Run([&] {
            int shown = 0;
            const MessageHandler previous =
                SetMessageHandler([&](const QString&, MessageIcon, MessageButtons) {
                    ++shown;
                    locked.Unlock();
                    return MessageResult::Retry;
                });
            WatchList w;
            w.FindOrAddStock("NEU");
            EXPECT_TRUE(SaveConfigBeforeClose(w));
            // The handler refers to variables of this function and must be gone before they are.
            SetMessageHandler(previous);
            EXPECT_EQ(shown, 1);
        });
        // Read in the parent, which shows that the file reached the disk even when the save ran in
        // the child process.
        EXPECT_TRUE(locked.dir.Read("Config.xml").contains("<Stock>NEU</Stock>"));
    }
}
