// The script runner, run as a process the way a script author runs it.

#include "TestDirs.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Keeps raw bytes, not decoded text, because the tests on charsets compare the exact UTF-8 that is
// written.
struct Result {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Hands over the input and waits for the end. A failed start or a timeout gives a default Result,
// whose exit code -1 matches no expected status.
Result Tsdrun(const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(BinDir() + "tsdrun", args);
    if (!p.waitForStarted(10000))
        return {};
    p.write(input);
    // Signals the end of the input. A runner that reads its page from "-" would otherwise wait
    // until the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(30000)) {
        p.kill();
        // The killed process must be gone before the QProcess is destroyed.
        p.waitForFinished();
        return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

TEST(TsdrunTest, WorkedExamplePrintsTwoRecords) {
    const Result r = Tsdrun({FixturePath("script/example.tsd"), FixturePath("script/example.html")});
    EXPECT_EQ(r.exitCode, 0);
    // A record is always one line of fifteen columns, so fourteen tabs. Field 0 of the script is
    // the second column, which is why the line starts with a tab when the first column is empty.
    EXPECT_EQ(r.out, "\tAAA\t\t\t1.5\t\t\t\t\t\t\t\t\t\t\n"
                     "\tBBB\t\t\t2.25\t\t\t\t\t\t\t\t\t\t\n");
    EXPECT_EQ(r.err, "");
}

TEST(TsdrunTest, TraceFromStandardInput) {
    // "-" in place of the page name makes the runner read standard input.
    const Result r =
        Tsdrun({FixturePath("script/example.tsd"), "-", "--trace"}, ReadFixture("script/example.html"));
    EXPECT_EQ(r.exitCode, 0);
    // The trace goes to standard error, so standard output still holds just the two records.
    EXPECT_EQ(r.out.count('\n'), 2);
    const QList<QByteArray> lines = r.err.split('\n');
    EXPECT_TRUE(lines.contains("trace: Lauf 1 Zeile 4: writeuntil < -> weiter; Position 11; Feld 0 \"AAA\""))
        << r.err.data();
    EXPECT_TRUE(lines.contains("trace: Lauf 1 endete mit einem Datensatz am Ende des Skripts"));
    // The script runs again after each record. The third run finds no further <tr> and ends the
    // work, hence three runs for two records.
    EXPECT_TRUE(lines.contains("trace: Lauf 3 endete ohne Datensatz in Zeile 1: find <tr>"));
    // Eight script lines are traced in the first run; the closing line of the run lacks the word
    // "Zeile" after the number and is not counted.
    EXPECT_EQ(r.err.count("trace: Lauf 1 Zeile"), 8);
}

TEST(TsdrunTest, ArgumentsCharsetAndEscaping) {
    TempProgramDir dir;
    // The script reads the command line through $catid, $no and $server, so each of the three
    // options leaves a trace in the result.
    dir.Write("args.tsd", "setcheck 1\nfind $catid,$no\nout $0\nwrite $server\nout $1\nwriteuntilchar |\n"
                          "find |\nmove 1\nout $2\nwriteuntilchar |\nexpected\n");
    dir.Write("page.txt", "x#1#2#ID: M\xc3\xbcller) rest|a\tb\\c|");
    const Result r = Tsdrun({dir.File("args.tsd"), dir.File("page.txt"), "--server", "srv.example", "--catid",
                             "#", "--no", "2", "--charset", "UTF-8"});
    EXPECT_EQ(r.exitCode, 0);
    // The second column is the server name that the script wrote to field 0. The tab and the
    // backslash of the page come out as \t and a doubled backslash, so they cannot break the
    // columns.
    EXPECT_EQ(r.out, "M\xc3\xbcller\tsrv.example\tM\xc3\xbcller\ta\\tb\\\\c\t\t\t\t\t\t\t\t\t\t\t\n");

    // Without --charset the bytes are Windows-1252.
    const Result cp = Tsdrun({dir.File("args.tsd"), dir.File("page.txt"), "--catid", "#", "--no", "2"});
    // The UTF-8 bytes C3 BC are read as two characters, and each is written as UTF-8 again: C3 83
    // and C2 BC.
    EXPECT_TRUE(cp.out.startsWith("M\xc3\x83\xc2\xbcller\t")) << cp.out.data();
}

// A page cannot steer the terminal: its control characters come out as escapes.
TEST(TsdrunTest, ControlCharactersOfThePageAreEscaped) {
    TempProgramDir dir;
    dir.Write("all.tsd", "out $0\nwrite x\nfind |\nmove 1\nout $1\nwriteuntilchar |\n");
    // C2 9B is U+009B in UTF-8. The literal is split before "2J" because the compiler would take
    // the 2 as another digit of the hex escape.
    dir.Write("page.txt", "x|\x1b]0;pwned\x07\x08\x7f \xc2\x9b"
                          "2J \\x1b|");
    const Result r = Tsdrun({dir.File("all.tsd"), dir.File("page.txt"), "--charset", "UTF-8"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.left(r.out.indexOf('\n')),
              "\tx\t\\x1b]0;pwned\\x07\\x08\\x7f \\u009b2J \\\\x1b\t\t\t\t\t\t\t\t\t\t\t\t");
    EXPECT_FALSE(r.out.contains('\x1b'));

    const Result help = Tsdrun({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("\\x1b")) << help.out.data();
    EXPECT_TRUE(help.out.contains("\\u009b")) << help.out.data();
}

TEST(TsdrunTest, ExitStatusAndMessages) {
    TempProgramDir dir;
    dir.Write("none.tsd", "find never\n");
    dir.Write("stuck.tsd", "out $0\nwrite x\n");
    dir.Write("noarg.tsd", "find\nfind never\n");
    dir.Write("page.txt", "abc");

    // A file that cannot be opened ends with 2, first for the script, then for the page with a
    // script that exists.
    Result r = Tsdrun({dir.File("missing.tsd"), dir.File("page.txt")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err,
              "message: Die Datei " + dir.File("missing.tsd").toUtf8() + " konnte nicht geöffnet werden !\n");
    EXPECT_EQ(r.out, "");

    r = Tsdrun({dir.File("none.tsd"), dir.File("missing.html")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.startsWith("message: Die Datei ")) << r.err.data();

    r = Tsdrun({dir.File("none.tsd"), dir.File("page.txt")}); // loaded, no record
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");

    // The first "find" has no argument. That is reported, but the run goes on and the status stays
    // 0.
    r = Tsdrun({dir.File("noarg.tsd"), dir.File("page.txt")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "message: expected argument\n");

    // A script that never shortens the page gives its record once.
    r = Tsdrun({dir.File("stuck.tsd"), dir.File("page.txt")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "\tx\t\t\t\t\t\t\t\t\t\t\t\t\t\n");
    EXPECT_TRUE(r.err.startsWith("Hinweis: nach Datensatz 1 angehalten")) << r.err.data();

    // One file name alone is a command line error, not a failed load.
    r = Tsdrun({dir.File("none.tsd")});
    EXPECT_EQ(r.exitCode, 2);
    r = Tsdrun({dir.File("none.tsd"), dir.File("page.txt"), "--charset", "no-such-set"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.startsWith("tsdrun: Die Zeichenkodierung „no-such-set“ ist unbekannt.\n"))
        << r.err.data();
}

// Every text of the runner is German, Qt's own parser errors too.
TEST(TsdrunTest, HelpAndCommandLineErrorsAreGerman) {
    const Result help = Tsdrun({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("Aufruf: tsdrun SKRIPT SEITE ")) << help.out.data();
    EXPECT_TRUE(help.out.contains("Wendet ein Seitenskript auf eine gespeicherte Seite an"))
        << help.out.data();
    EXPECT_TRUE(help.out.contains("Texte werden so geschrieben, dass keine Seite das Terminal steuern kann"));

    // Wrong calls end with 2, whether Qt's parser finds them or the runner's own checks do, such
    // as the whole number for --no.
    const struct {
        QStringList args;
        const char* line; // the first line on standard error
    } cases[] = {
        {{"--bogus"}, "tsdrun: Unbekannte Option 'bogus'."},
        {{"--bogus", "--wrong"}, "tsdrun: Unbekannte Optionen: bogus, wrong."},
        {{"a.tsd", "page.txt", "--charset"}, "tsdrun: Nach '--charset' fehlt der Wert."},
        {{"a.tsd", "page.txt", "--trace=1"}, "tsdrun: Wert unerwartet nach '--trace'."},
        {{"a.tsd"}, "tsdrun: SKRIPT und SEITE werden gebraucht."},
        {{"a.tsd", "page.txt", "--no", "x"}, "tsdrun: --no erwartet eine ganze Zahl, nicht „x“."},
    };
    for (const auto& c : cases) {
        const Result r = Tsdrun(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.line;
        // Only the first line is compared here; the check after it requires the usage text to
        // follow.
        EXPECT_EQ(r.err.left(r.err.indexOf('\n')), c.line);
        EXPECT_TRUE(r.err.contains("\nAufruf: tsdrun SKRIPT SEITE ")) << r.err.data();
    }
}

} // namespace
