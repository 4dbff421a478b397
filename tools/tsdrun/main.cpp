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
// terminal. --help says so (in German, as every text of the tools). Messages
// go to standard error as "message: <text>". --trace writes every interpreted
// line of every run to standard error. Exit status: 0 when the script was loaded, 2 when the script
// or the page cannot be read, or the command line is wrong.

#include "model/Message.h"
#include "model/StringTable.h"
#include "script/PageScript.h"
#include "script/RecordLoop.h"
#include "text/Cp1252.h"
#include "text/QtTranslation.h"
#include "text/TerminalText.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <cstdio>

namespace {

constexpr int kUnreadable = 2;

using TerminalText::Escaped;

void Write(std::FILE* to, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
}

int Usage(const QString& problem) {
    std::fprintf(
        stderr,
        "tsdrun: %s\n"
        "Aufruf: tsdrun SKRIPT SEITE [--server TEXT] [--catid TEXT] [--no N] [--charset NAME] [--trace]\n",
        problem.toLocal8Bit().constData());
    return kUnreadable;
}

int Help() {
    std::fputs(
        "Aufruf: tsdrun SKRIPT SEITE [--server TEXT] [--catid TEXT] [--no N] [--charset NAME] [--trace]\n"
        "\n"
        "Wendet ein Seitenskript auf eine gespeicherte Seite an (eine Datei, oder - für die\n"
        "Standardeingabe) und gibt je Datensatz eine Zeile aus: den Prüfwert und die\n"
        "vierzehn Felder, durch Tabulatoren getrennt.\n"
        "  --server, --catid, --no  die Werte, für die die Variablen des Skripts stehen\n"
        "  --charset NAME           die Zeichenkodierung der Seite (ohne die Option:\n"
        "                           windows-1252)\n"
        "  --trace                  jede ausgeführte Zeile auf die Standardfehlerausgabe\n",
        stdout);
    std::fputs(TerminalText::HelpText(), stdout);
    return 0;
}

const char* OutcomeName(PageScript::Outcome outcome) {
    switch (outcome) {
    case PageScript::Outcome::GoOn:
        return "weiter";
    case PageScript::Outcome::Finish:
        return "fertig";
    case PageScript::Outcome::NoRecord:
        return "kein Datensatz";
    }
    return "?";
}

void Trace(const PageScript::TraceStep& step) {
    QString text = QStringLiteral("trace: Lauf %1").arg(step.run);
    if (step.endOfRun) {
        if (step.outcome == PageScript::Outcome::NoRecord) {
            if (step.lineNumber > 0)
                text += QStringLiteral(" endete ohne Datensatz in Zeile %1: %2")
                            .arg(step.lineNumber)
                            .arg(Escaped(step.line));
            else
                text += QStringLiteral(" endete ohne Datensatz: das Skript ist leer");
        } else {
            if (step.lineNumber > 0)
                text += QStringLiteral(" endete mit einem Datensatz, fertig in Zeile %1: %2")
                            .arg(step.lineNumber)
                            .arg(Escaped(step.line));
            else
                text += QStringLiteral(" endete mit einem Datensatz am Ende des Skripts");
        }
    } else {
        text += QStringLiteral(" Zeile %1: %2 -> %3; Position %4; Feld %5")
                    .arg(step.lineNumber)
                    .arg(Escaped(step.line), QLatin1String(OutcomeName(step.outcome)))
                    .arg(step.cursor)
                    .arg(step.selectedSlot);
        if (step.selectedSlot >= 0 && step.selectedSlot < SlotCount)
            text += QStringLiteral(" \"%1\"").arg(Escaped(step.slotText));
        else
            text += QStringLiteral(" (keines)");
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

// What the command line asks for.
struct Arguments {
    QString scriptPath, pagePath;
    QString serverArg, catIdArg, charset;
    qint32 noArg = 1;
    bool trace = false;
};

// Fills arguments from the command line. Returns -1 when the program goes on,
// else the exit status it ends with (after --help, or a wrong command line).
int ParseArguments(const QStringList& commandLine, Arguments& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption server(QStringLiteral("server"), {}, QStringLiteral("TEXT"));
    const QCommandLineOption catId(QStringLiteral("catid"), {}, QStringLiteral("TEXT"));
    const QCommandLineOption no(QStringLiteral("no"), {}, QStringLiteral("N"));
    const QCommandLineOption charset(QStringLiteral("charset"), {}, QStringLiteral("NAME"));
    const QCommandLineOption trace(QStringLiteral("trace"));
    parser.addOptions({help, server, catId, no, charset, trace});
    if (!parser.parse(commandLine))
        return Usage(parser.errorText());
    if (parser.isSet(help))
        return Help();
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 2)
        return Usage(QStringLiteral("SKRIPT und SEITE werden gebraucht."));
    arguments.scriptPath = positional[0];
    arguments.pagePath = positional[1];
    arguments.serverArg = parser.value(server);
    arguments.catIdArg = parser.value(catId);
    arguments.charset = parser.value(charset);
    arguments.trace = parser.isSet(trace);
    if (parser.isSet(no)) {
        bool ok = false;
        arguments.noArg = parser.value(no).toInt(&ok);
        if (!ok)
            return Usage(QStringLiteral("--no erwartet eine ganze Zahl, nicht „%1“.").arg(parser.value(no)));
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QtTranslation::InstallGerman(); // Qt's parser errors in German too
    SetMessageHandler(PrintMessageToStderr);
    Arguments arguments;
    if (const int status = ParseArguments(QCoreApplication::arguments(), arguments); status >= 0)
        return status;
    const QString& charset = arguments.charset;

    QStringDecoder decoder;
    if (!charset.isEmpty()) {
        decoder = QStringDecoder(charset.toUtf8().constData());
        if (!decoder.isValid())
            return Usage(QStringLiteral("Die Zeichenkodierung „%1“ ist unbekannt.").arg(charset));
    }

    PageScript script;
    if (script.LoadScriptFile(arguments.scriptPath) < 0)
        return kUnreadable; // the message is out
    QByteArray bytes;
    if (!ReadPage(arguments.pagePath, bytes)) {
        ShowMessage(LoadText(IDS_FILE_NOT_OPENED).replace(QLatin1String("%s"), arguments.pagePath),
                    MessageIcon::Stop);
        return kUnreadable;
    }
    // Windows-1252 bytes are the page's characters one byte each as they stand.
    if (charset.isEmpty())
        script.SetPageBytes(std::move(bytes));
    else
        script.SetPage(decoder.decode(bytes));
    if (arguments.trace)
        script.trace = Trace;

    qsizetype lengthBefore = script.PageLength();
    bool stalled = false;
    // The lines go out in large pieces; with --trace after every record, so
    // that they stay in step with the trace on standard error.
    QByteArray out;
    constexpr qsizetype kPiece = 1 << 16;
    out.reserve(kPiece + 4096);
    const auto flush = [&out] {
        std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
        out.clear();
    };
    const qsizetype records = TakeRecords(
        script,
        [&](const PageScript& record) {
            std::array<QStringView, 1 + SlotCount> fields;
            fields[0] = record.checkValue;
            std::copy(std::begin(record.slots), std::end(record.slots), fields.begin() + 1);
            TerminalText::AppendEscapedLine(out, fields.data(), qsizetype(fields.size()));
            if (arguments.trace || out.size() >= kPiece) {
                flush();
                if (arguments.trace)
                    std::fflush(stdout);
            }
            stalled = record.PageLength() >= lengthBefore;
            lengthBefore = record.PageLength();
        },
        arguments.serverArg, arguments.catIdArg, arguments.noArg);
    flush();
    std::fflush(stdout);
    if (stalled)
        Write(stderr, QStringLiteral("Hinweis: nach Datensatz %1 angehalten: Das Skript hat die Seite nicht "
                                     "gekürzt, jeder weitere Lauf gäbe denselben Datensatz.\n")
                          .arg(records));
    return 0;
}
