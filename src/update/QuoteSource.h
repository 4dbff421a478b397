#pragma once
// A quote source as a file: sources/NAME.ini in the program directory, read
// with QSettings (INI). It says where the quotes of a security are asked for
// and how the answer becomes a record. Every key is described in the README
// ("Quellen"); the shipped files are examples of all of them.
#include "net/UrlParts.h"

#include <QList>
#include <QString>
#include <QStringList>

struct QuoteSource {
    enum class Format { Script, Json };
    // The figures a source can give, with the slot each goes to (slot -1: not
    // stored; the key and the time offset only steer the record).
    struct Figure {
        const char* name;
        int slot;
    };
    static const QList<Figure>& Figures();

    QString fileName; // NAME of sources/NAME.ini
    QString name;     // [Source] Name: shown to the user
    QString url;      // with {symbol} or {symbols}
    QString join = QStringLiteral("+");
    int batch = 30;
    int parallel = 4;
    bool serviceSymbol = true; // Symbol=service, else Symbol=list
    Format format = Format::Script;
    QString script;      // Format=script
    QString userAgent;   // empty: the program's own
    QString recordsPath; // Format=json: [Fields] records, an array of records; empty: one record
    QList<std::pair<QString, QStringList>> fields; // Format=json: figure, the paths to try in order
    // [Convert]
    bool epochTime = false;     // Time=epoch: seconds since 1970, shown as "HH:MM"
    bool computeChange = false; // Change=compute: price minus previous close when none is given
    QChar decimal = QLatin1Char('.');
    QStringList missing;  // Missing=: texts that stand for "no value" ("N/D", "N/A")
    QString hostOverride; // [Hosts] NAME of Settings.ini, read by Load

    bool OneSymbolPerRequest() const;
    // The paths for a figure; empty when the source names none.
    QStringList PathsOf(const QString& figure) const;

    // The directory of the source files, with a trailing "/".
    static QString Directory();
    static QString FilePath(const QString& fileName);
    // The names of the source files found (without ".ini"), sorted.
    static QStringList Available();
    // Reads sources/NAME.ini. False with the German reason in error (the file
    // missing, a key with a value that cannot be used).
    static bool Load(const QString& fileName, QuoteSource& out, QString& error);

    // The address of a request for these symbols (as they go into it, not yet
    // encoded): Url with the symbols put in, its scheme and authority replaced
    // by [Hosts] NAME of Settings.ini when that is set. False when the result
    // is no http or https address, with the German reason in out.problem.
    bool Address(const QStringList& symbols, UrlParts& out) const;
    QString AddressText(const QStringList& symbols) const;
};
