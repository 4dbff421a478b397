#pragma once
#include "model/CategoryOrSymbol.h"
#include "model/QuoteEntry.h"

#include <QList>
#include <QString>
#include <optional>

class WatchList;

// Config.xml: the watch list and the news source, written at close and read
// once at start. ConfigFile's LoadConfig, SaveConfig and XmlElement rest on
// the pieces here, which never call back into them.
//
// Writing never leaves half a file: the text goes to a temporary file beside
// Config.xml that then replaces it. A Config.xml that held something but could
// not be read at start, or only in part (a NUL byte or "&#0;" cut a piece of
// it), is kept as Config.xml.bak before the first save over it.
namespace ConfigStore {

// What the reader found in a file's text.
struct Contents {
    // One top-level element and nothing but white space beside it.
    bool wellFormed = false;
    // The top-level element is TickoraConfig.
    bool configRoot = false;
    // The element children of Stocks in document order: a Category with
    // its text, a Stock with its symbol as written.
    QList<CategoryOrSymbol> entries;
    // At the same positions: a Stock's attributes qty, buy, above, below
    // and pct (empty data for a Category). An attribute that does not
    // read as a number is left out. The list ends after the last Stock
    // with attributes: the entries after it have no data.
    QList<StockData> stockData;
    // Absent when the element is missing.
    std::optional<QString> newsName, newsUrl, newsTsd;
    // The text holds a character reference to NUL ("&#0;"), which cuts
    // the text of its element short.
    bool nulReference = false;
};

QString ConfigPath(); // program directory + "Config.xml"
QString BackupPath(); // program directory + "Config.xml.bak"

// Parses the text of the file (already converted from Windows-1252).
Contents Parse(const QString& text);
// The same for the text as UTF-8 (Cp1252::ToUtf8 of the file's bytes).
Contents ParseUtf8(QByteArray utf8);

// The whole file text for the list as it stands. The caller holds the lock.
QString BuildText(const WatchList& watchList);
// The bytes of the file for that text, as TextFile writes it: Windows-1252,
// LF as CR LF, a CR LF at the end. The caller holds the lock.
QByteArray BuildBytes(const WatchList& watchList);

// A <Stock> element. Without data it is exactly Element("Stock", symbol);
// data go into attributes in the order qty, buy, above, below, pct, each
// number with a decimal point.
void AppendStock(QString& out, const QString& symbol, const StockData& data);

// Appends value as element text: "&", "<" and ">" as references, and every
// character that Windows-1252 cannot hold as a decimal character reference.
void AppendEscaped(QString& out, QStringView value);
// "SYMBOL: qty=„abc“ (keine Zahl)" for every attribute of the list's entries
// that could not be read at load (StockData::unread); the caller holds the lock.
QStringList UnreadAttributes(const WatchList& watchList);
// The one message at load that names them.
QString UnreadAttributesText(const QStringList& unread);
// "<tag>" + the escaped value + "</tag>" (ConfigFile::XmlElement).
QString Element(QStringView tag, QStringView value);

// Writes Config.xml and shows nothing. Takes the list's lock itself (the
// caller must not hold it). On failure the former file is left as it was
// and failureText receives the message for the user.
bool Write(WatchList& watchList, QString* failureText);

// The message at start for a Config.xml that a NUL byte or "&#0;" cut
// short: it names the file and the .bak it will be kept as.
QString PartlyReadText();

// "Die Datei <path> konnte nicht gespeichert werden !" and the reason below it.
QString SaveFailedText(const QString& path, const QString& reason);

// True when the text holds anything besides blanks and NUL characters.
bool HoldsSomething(QStringView text);
// The same for a file's Windows-1252 bytes.
bool HoldsSomething(const QByteArray& bytes);

} // namespace ConfigStore

// The close handler's save: on failure asks whether to try again or to close
// anyway ("Wiederholen" / "Trotzdem beenden"); the window closes after it
// either way. Returns true when Config.xml was saved, false when the user
// chose to close without saving. The caller must not hold the list's lock.
bool SaveConfigBeforeClose(WatchList& watchList);
