// tsdrun: runs a page script over a saved page, as the update runs do, and
// prints one line per record; for people who write page scripts.
//
//   tsdrun SCRIPT PAGE [--server TEXT] [--catid TEXT] [--no N] [--charset NAME] [--trace]
//
// PAGE is a file or "-" for standard input, read as Windows-1252 bytes unless
// --charset names another encoding. Each record is written as fifteen fields
// separated by tabs (check value, then slots 0 to 13), UTF-8, with backslash,
// tab, CR and LF written as \\, \t, \r and \n and the other control
// characters as \x1b or \u009b (TerminalText), so that no page steers the
// terminal. --help says so. Messages go to standard error
// as "message: <text>". --trace writes every interpreted line of every run to
// standard error. Exit status: 0 when the script was loaded, 2 when the script
// or the page cannot be read, or the command line is wrong.

#include "model/Message.h"
#include "model/StringTable.h"
#include "script/PageScript.h"
#include "script/RecordLoop.h"
#include "text/Cp1252.h"
#include "text/TerminalText.h"

#include <QFile>
#include <QStringDecoder>
#include <cstdio>
#include <curl/curl.h>

namespace {

constexpr int kUnreadable = 2;

QString Escaped(QStringView text) {
    return TerminalText::Escaped(text);
}

void Write(std::FILE* to, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
}

int Usage(const char* problem) {
    std::fprintf(
        stderr,
        "tsdrun: %s\n"
        "usage: tsdrun SCRIPT PAGE [--server TEXT] [--catid TEXT] [--no N] [--charset NAME] [--trace]\n",
        problem);
    return kUnreadable;
}

int Help() {
    std::fputs(
        "usage: tsdrun SCRIPT PAGE [--server TEXT] [--catid TEXT] [--no N] [--charset NAME] [--trace]\n"
        "\n"
        "Runs a page script over a saved page (a file, or - for standard input) and prints\n"
        "one line per record: the check value and the fourteen slots, separated by tabs.\n"
        "  --server, --catid, --no  the values the script's variables stand for\n"
        "  --charset NAME           the page's encoding (default: windows-1252)\n"
        "  --trace                  every interpreted line to standard error\n",
        stdout);
    std::fputs(TerminalText::HelpText(), stdout);
    return 0;
}

const char* OutcomeName(PageScript::Outcome outcome) {
    switch (outcome) {
    case PageScript::Outcome::GoOn:
        return "go on";
    case PageScript::Outcome::Finish:
        return "finish";
    case PageScript::Outcome::NoRecord:
        return "no record";
    }
    return "?";
}

void Trace(const PageScript::TraceStep& step) {
    QString text = QStringLiteral("trace: run %1").arg(step.run);
    if (step.endOfRun) {
        if (step.outcome == PageScript::Outcome::NoRecord) {
            if (step.lineNumber > 0)
                text += QStringLiteral(" ended with no record at line %1: %2")
                            .arg(step.lineNumber)
                            .arg(Escaped(step.line));
            else
                text += QStringLiteral(" ended with no record: the script is empty");
        } else {
            if (step.lineNumber > 0)
                text += QStringLiteral(" ended with a record, finished at line %1: %2")
                            .arg(step.lineNumber)
                            .arg(Escaped(step.line));
            else
                text += QStringLiteral(" ended with a record at the end of the script");
        }
    } else {
        text += QStringLiteral(" line %1: %2 -> %3; cursor %4; slot %5")
                    .arg(step.lineNumber)
                    .arg(Escaped(step.line), QLatin1String(OutcomeName(step.outcome)))
                    .arg(step.cursor)
                    .arg(step.selectedSlot);
        if (step.selectedSlot >= 0 && step.selectedSlot < SlotCount)
            text += QStringLiteral(" \"%1\"").arg(Escaped(step.slotText));
        else
            text += QStringLiteral(" (none)");
    }
    text += QLatin1Char('\n');
    Write(stderr, text);
}

bool ReadPage(const QString& path, QByteArray& bytes) {
    QFile file;
    const bool opened = path == QLatin1String("-") ? file.open(stdin, QIODevice::ReadOnly)
                                                   : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    if (!opened)
        return false;
    bytes = file.readAll();
    return file.error() == QFileDevice::NoError;
}

} // namespace

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    SetMessageHandler(PrintMessageToStderr);

    QStringList positional;
    QString serverArg, catIdArg, charset;
    qint32 noArg = 1;
    bool trace = false;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        const bool hasValue = i + 1 < argc;
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            return Help();
        } else if (arg == QLatin1String("--trace")) {
            trace = true;
        } else if (arg == QLatin1String("--server") || arg == QLatin1String("--catid") ||
                   arg == QLatin1String("--no") || arg == QLatin1String("--charset")) {
            if (!hasValue)
                return Usage("an option lacks its value");
            const QString value = QString::fromLocal8Bit(argv[++i]);
            if (arg == QLatin1String("--server")) {
                serverArg = value;
            } else if (arg == QLatin1String("--catid")) {
                catIdArg = value;
            } else if (arg == QLatin1String("--charset")) {
                charset = value;
            } else {
                bool ok = false;
                noArg = value.toInt(&ok);
                if (!ok)
                    return Usage("--no takes a whole number");
            }
        } else if (arg.startsWith(QLatin1String("--"))) {
            return Usage("unknown option");
        } else {
            positional << arg;
        }
    }
    if (positional.size() != 2)
        return Usage("SCRIPT and PAGE are needed");

    QStringDecoder decoder;
    if (!charset.isEmpty()) {
        decoder = QStringDecoder(charset.toUtf8().constData());
        if (!decoder.isValid())
            return Usage("unknown character set");
    }

    PageScript script;
    if (script.LoadScriptFile(positional[0]) < 0)
        return kUnreadable; // the message is out
    QByteArray bytes;
    if (!ReadPage(positional[1], bytes)) {
        ShowMessage(LoadText(IDS_FILE_NOT_OPENED).replace(QLatin1String("%s"), positional[1]),
                    MessageIcon::Stop);
        return kUnreadable;
    }
    script.SetPage(charset.isEmpty() ? Cp1252::Decode(bytes) : QString(decoder.decode(bytes)));
    if (trace)
        script.trace = Trace;

    qsizetype lengthBefore = script.PageLength();
    bool stalled = false;
    const qsizetype records = TakeRecords(
        script,
        [&](const PageScript& record) {
            QString line = Escaped(record.checkValue);
            for (const QString& slot : record.slots) {
                line += QLatin1Char('\t');
                line += Escaped(slot);
            }
            line += QLatin1Char('\n');
            Write(stdout, line);
            stalled = record.PageLength() >= lengthBefore;
            lengthBefore = record.PageLength();
        },
        serverArg, catIdArg, noArg);
    std::fflush(stdout);
    if (stalled)
        Write(stderr, QStringLiteral("note: stopped after record %1: the script did not shorten the page, "
                                     "every further run would give the same record\n")
                          .arg(records));
    curl_global_cleanup();
    return 0;
}
