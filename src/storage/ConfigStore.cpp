#include "storage/ConfigStore.h"

#include "model/Message.h"
#include "model/PriceAlert.h"
#include "model/ProgramDirectory.h"
#include "model/WatchList.h"
#include "text/AtomicFile.h"
#include "text/Cp1252.h"
#include "text/FigureText.h"
#include "text/FileErrors.h"
#include "text/TextFile.h"
#include "text/TextOps.h"

#include <QMutexLocker>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <pugixml.hpp>
#include <string>

namespace {
// "&#0;", "&#x0;", "&#000;" and the like: the parser decodes such a reference
// to a NUL, which ends the text of its element there.
bool HoldsNulReference(const QByteArray& text) {
    const char* const data = text.constData();
    const qsizetype size = text.size();
    // Each "&" found by memchr (QByteArray::indexOf hashes its way through a
    // long file several times slower).
    for (const char* amp = size ? static_cast<const char*>(std::memchr(data, '&', size_t(size))) : nullptr;
         amp; amp = static_cast<const char*>(std::memchr(amp + 1, '&', size_t(data + size - amp - 1)))) {
        const qsizetype at = amp - data;
        if (at + 1 >= size || text[at + 1] != '#')
            continue;
        qsizetype i = at + 2;
        const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
        if (hex)
            ++i;
        const qsizetype digits = i;
        while (i < text.size() && text[i] == '0')
            ++i;
        if (i > digits && i < text.size() && text[i] == ';')
            return true;
    }
    return false;
}

bool IsXmlSpaceOnly(const char* s) {
    for (; *s; ++s)
        if (!TextOps::IsBlank(*s, TextOps::Blanks::Xml))
            return false;
    return true;
}

// A node's text (UTF-8). One that is ASCII, as a symbol is, is read as
// Latin-1: the same characters, without the decoder's work.
QString TextOfValue(const char* value) {
    qsizetype n = 0;
    unsigned char any = 0;
    for (; value[n]; ++n)
        any |= static_cast<unsigned char>(value[n]);
    return any < 0x80 ? QString::fromLatin1(value, n) : QString::fromUtf8(value, n);
}

// The element's whole text: every text and CDATA node below it in document
// order, so a comment or a nested element inside the text cuts nothing off.
// Walks without recursion: a deeply nested file must not exhaust the stack.
QString TextOf(const pugi::xml_node& element) {
    const pugi::xml_node first = element.first_child();
    if (!first)
        return {};
    const auto isText = [](const pugi::xml_node& n) {
        return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata;
    };
    if (!first.next_sibling() && isText(first)) // the usual case: one text node
        return TextOfValue(first.value());
    std::string text;
    pugi::xml_node node = first;
    while (node) {
        if (isText(node))
            text += node.value();
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node != element && !node.next_sibling())
            node = node.parent();
        node = node == element ? pugi::xml_node() : node.next_sibling();
    }
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Compared here rather than by strcmp: the names are short, and the call
// costs more than the comparison.
bool SameName(const char* a, const char* b) {
    for (; *a == *b; ++a, ++b)
        if (!*a)
            return true;
    return false;
}

bool Named(const pugi::xml_node& node, const char* name) {
    return node.type() == pugi::node_element && SameName(node.name(), name);
}

// The text of the first grandchild of the root that is named `name` below a
// child named General, in document order ("/TickoraConfig/General/name").
std::optional<QString> GeneralText(const pugi::xml_node& root, const char* name) {
    for (pugi::xml_node general = root.first_child(); general; general = general.next_sibling()) {
        if (!Named(general, "General"))
            continue;
        for (pugi::xml_node child = general.first_child(); child; child = child.next_sibling())
            if (Named(child, name))
                return TextOf(child);
    }
    return std::nullopt;
}

// The bytes of the file as they are written: a buffer and a write position.
// Each piece first asks for room for the most bytes it can take, so that its
// characters then go in with one store each, unchecked.
class ByteWriter {
public:
    explicit ByteWriter(qsizetype capacity)
        : bytes(capacity, Qt::Uninitialized), at(bytes.data()), end(at + capacity) {}
    // The write position, with room for n bytes from it.
    char* Room(qsizetype n) {
        if (end - at < n)
            Grow(n);
        return at;
    }
    // The piece written through Room ends at p.
    void WrittenTo(char* p) { at = p; }
    void Append(const char* text, qsizetype n) {
        std::memcpy(Room(n), text, size_t(n));
        at += n;
    }
    template <qsizetype N> void Append(const char (&text)[N]) { Append(text, N - 1); }
    QByteArray Take() {
        bytes.truncate(at - bytes.constData());
        return std::move(bytes);
    }

private:
    void Grow(qsizetype n) {
        const qsizetype used = at - bytes.constData();
        bytes.resize(std::max(2 * bytes.size(), used + n));
        at = bytes.data() + used;
        end = bytes.data() + bytes.size();
    }
    QByteArray bytes;
    char* at;
    char* end;
};

// The most bytes a UTF-16 unit of a value becomes: "&#65535;" (a pair of
// surrogates, "&#1114111;", is less for each).
constexpr qsizetype kMostBytesPerUnit = 8;

template <qsizetype N> char* Put(char* p, const char (&text)[N]) {
    std::memcpy(p, text, N - 1);
    return p + N - 1;
}

// "&#" + the code point in decimal + ";".
char* PutCharacterReference(char* p, char32_t codePoint) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = char('0' + codePoint % 10);
        codePoint /= 10;
    } while (codePoint);
    *p++ = '&';
    *p++ = '#';
    while (n)
        *p++ = digits[--n];
    *p++ = ';';
    return p;
}

// The units are ASCII with nothing to escape or to write as two bytes.
// Looked at whole without a branch a unit: the loop is vectorised.
bool IsPlainAscii(const char16_t* in, qsizetype n) {
    bool special = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = in[i];
        special |= (u >= 0x80) | (u == u'\n') | (u == u'&') | (u == u'<') | (u == u'>');
    }
    return !special;
}

// Writes the bytes that Windows-1252 holds for the value as element text:
// "&", "<" and ">" as references, every character that the code page cannot
// hold as a decimal character reference, and LF as CR LF (as TextFile writes).
// Without `escape` the markup characters are copied as they are. p has room
// for kMostBytesPerUnit bytes a unit.
template <bool escape> char* PutEscaped(char* p, QStringView value) {
    const char16_t* in = value.utf16();
    const qsizetype n = value.size();
    if (IsPlainAscii(in, n)) { // a symbol, as a rule: its units are its bytes
        for (qsizetype i = 0; i < n; ++i)
            p[i] = char(in[i]);
        return p + n;
    }
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = in[i];
        if (u < 0x80) {
            if (u == u'\n') {
                p = Put(p, "\r\n");
            } else if (escape && u == u'&') {
                p = Put(p, "&amp;");
            } else if (escape && u == u'<') {
                p = Put(p, "&lt;");
            } else if (escape && u == u'>') {
                p = Put(p, "&gt;");
            } else {
                *p++ = char(u);
            }
        } else if (u >= 0xA0 && u <= 0xFF) { // Latin-1's characters are the code page's bytes
            *p++ = char(u);
        } else if (const int b = Cp1252::ByteOf(QChar(u)); b >= 0) {
            *p++ = char(b);
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(in[i + 1])) {
            p = PutCharacterReference(p, QChar::surrogateToUcs4(u, in[i + 1]));
            ++i;
        } else {
            p = PutCharacterReference(p, u);
        }
    }
    return p;
}

// "<tag>" + the escaped value + "</tag>".
template <qsizetype N> void AppendElementBytes(ByteWriter& out, const char (&tag)[N], QStringView value) {
    constexpr qsizetype tagSize = N - 1;
    char* p = out.Room(2 * tagSize + 5 + kMostBytesPerUnit * value.size());
    *p++ = '<';
    p = Put(p, tag);
    *p++ = '>';
    p = PutEscaped<true>(p, value);
    *p++ = '<';
    *p++ = '/';
    p = Put(p, tag);
    *p++ = '>';
    out.WrittenTo(p);
}

// The number of the attribute; an attribute that does not read as one (or,
// for a mark, not as a mark) goes to data.unread as written, so that the
// next save keeps it rather than dropping it unseen.
std::optional<double> NumberAttribute(const pugi::xml_node& node, const char* name, StockData& data,
                                      std::optional<AlertRule> rule = std::nullopt) {
    const pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute)
        return std::nullopt;
    // Written with a point; a hand-edited "1,5" or "1,000.5" is taken too
    // rather than lost at the next save.
    const QString text = QString::fromUtf8(attribute.value());
    const std::optional<double> value = FigureText::Read(text);
    if (!value || (rule && !PriceAlert::MarkProblem(*rule, *value).isEmpty())) {
        data.unread.append({QLatin1String(name), text});
        return std::nullopt;
    }
    return value;
}

StockData StockDataOf(const pugi::xml_node& node) {
    StockData data;
    data.quantity = NumberAttribute(node, "qty", data);
    data.buyPrice = NumberAttribute(node, "buy", data);
    data.alerts.above = NumberAttribute(node, "above", data, AlertRule::Above);
    data.alerts.below = NumberAttribute(node, "below", data, AlertRule::Below);
    data.alerts.percent = NumberAttribute(node, "pct", data, AlertRule::Change);
    return data;
}

void AppendAttribute(QString& out, const char* name, const std::optional<double>& value,
                     const StockData& data) {
    QString text;
    if (value) {
        text = PriceAlert::WriteNumber(*value);
    } else {
        const auto kept = std::find_if(data.unread.begin(), data.unread.end(),
                                       [name](const auto& u) { return u.first == QLatin1String(name); });
        if (kept == data.unread.end())
            return;
        text = kept->second;
    }
    out += QLatin1Char(' ');
    out += QLatin1String(name);
    out += QLatin1String("=\"");
    QString escaped;
    ConfigStore::AppendEscaped(escaped, text);
    out += escaped.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    out += QLatin1Char('"');
}

void AppendCharacterReference(QString& out, char32_t codePoint) {
    out += QLatin1String("&#");
    out += QString::number(quint32(codePoint));
    out += QLatin1Char(';');
}
} // namespace

QString ConfigStore::ConfigPath() {
    return ProgramDirectory() + QStringLiteral("Config.xml");
}

QString ConfigStore::BackupPath() {
    return ProgramDirectory() + QStringLiteral("Config.xml.bak");
}

bool ConfigStore::HoldsSomething(QStringView text) {
    for (const QChar c : text)
        if (!TextOps::IsBlank(c) && c.unicode() != 0)
            return true;
    return false;
}

bool ConfigStore::HoldsSomething(const QByteArray& bytes) {
    for (const char c : bytes)
        if (!TextOps::IsBlank(c) && c != 0)
            return true;
    return false;
}

ConfigStore::Contents ConfigStore::Parse(const QString& text) {
    return ParseUtf8(text.toUtf8());
}

ConfigStore::Contents ConfigStore::ParseUtf8(QByteArray utf8) {
    Contents contents;
    // The parser gets the converted text as UTF-8 with the encoding forced, so
    // a declaration in the file cannot change how its characters are read.
    // Texts are kept exactly: white-space-only texts stay, line ends are not
    // normalised; references are decoded. As a fragment, text outside the root
    // element stays visible, so that it can be rejected below. The parser works
    // in the buffer itself: the texts it finds are read before it goes away.
    contents.nulReference = HoldsNulReference(utf8);
    pugi::xml_document doc;
    const unsigned options =
        pugi::parse_cdata | pugi::parse_escapes | pugi::parse_ws_pcdata | pugi::parse_fragment;
    if (!doc.load_buffer_inplace(utf8.data(), size_t(utf8.size()), options, pugi::encoding_utf8))
        return contents;
    int elements = 0;
    for (const pugi::xml_node& node : doc.children()) {
        if (node.type() == pugi::node_element)
            ++elements;
        else if (node.type() == pugi::node_cdata ||
                 (node.type() == pugi::node_pcdata && !IsXmlSpaceOnly(node.value())))
            return contents;
    }
    if (elements != 1)
        return contents;
    contents.wellFormed = true;
    const pugi::xml_node root = doc.document_element();
    contents.configRoot = std::strcmp(root.name(), "TickoraConfig") == 0;
    if (!contents.configRoot)
        return contents;

    // "/TickoraConfig/Stocks/*" in document order: the elements below every
    // Stocks, counted first so that the lists are made once.
    qsizetype children = 0;
    for (pugi::xml_node stocks = root.first_child(); stocks; stocks = stocks.next_sibling())
        if (Named(stocks, "Stocks"))
            for (pugi::xml_node node = stocks.first_child(); node; node = node.next_sibling())
                ++children;
    contents.entries.reserve(children);
    for (pugi::xml_node stocks = root.first_child(); stocks; stocks = stocks.next_sibling()) {
        if (!Named(stocks, "Stocks"))
            continue;
        for (pugi::xml_node node = stocks.first_child(); node; node = node.next_sibling()) {
            if (Named(node, "Stock")) {
                if (node.first_attribute()) { // the data's list reaches only as far as it holds any
                    contents.stockData.resize(contents.entries.size());
                    contents.stockData.append(StockDataOf(node));
                }
                contents.entries.append({false, TextOf(node)});
            } else if (Named(node, "Category")) {
                contents.entries.append({true, TextOf(node)});
            }
        }
    }
    contents.newsName = GeneralText(root, "NewsName");
    contents.newsUrl = GeneralText(root, "NewsURL");
    contents.newsTsd = GeneralText(root, "NewsTSD");
    return contents;
}

void ConfigStore::AppendEscaped(QString& out, QStringView value) {
    const qsizetype n = value.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = value[i];
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            continue;
        case u'<':
            out += QLatin1String("&lt;");
            continue;
        case u'>':
            out += QLatin1String("&gt;");
            continue;
        default:
            break;
        }
        if (Cp1252::CanEncode(c)) {
            out += c;
        } else if (c.isHighSurrogate() && i + 1 < n && value[i + 1].isLowSurrogate()) {
            AppendCharacterReference(out, QChar::surrogateToUcs4(c, value[i + 1]));
            ++i;
        } else {
            AppendCharacterReference(out, c.unicode());
        }
    }
}

QString ConfigStore::Element(QStringView tag, QStringView value) {
    QString out;
    out.reserve(2 * tag.size() + value.size() + 5);
    out += QLatin1Char('<');
    out += tag;
    out += QLatin1Char('>');
    AppendEscaped(out, value);
    out += QLatin1String("</");
    out += tag;
    out += QLatin1Char('>');
    return out;
}

void ConfigStore::AppendStock(QString& out, const QString& symbol, const StockData& data) {
    if (!data.Any()) {
        out += Element(QStringLiteral("Stock"), symbol);
        return;
    }
    out += QLatin1String("<Stock");
    AppendAttribute(out, "qty", data.quantity, data);
    AppendAttribute(out, "buy", data.buyPrice, data);
    AppendAttribute(out, "above", data.alerts.above, data);
    AppendAttribute(out, "below", data.alerts.below, data);
    AppendAttribute(out, "pct", data.alerts.percent, data);
    out += QLatin1Char('>');
    AppendEscaped(out, symbol);
    out += QLatin1String("</Stock>");
}

QString ConfigStore::BuildText(const WatchList& watchList) {
    QString text;
    text.reserve(64 + watchList.entries.size() * 24 + watchList.newsName.size() + watchList.newsUrl.size() +
                 watchList.newsTsd.size());
    text += QLatin1String("<TickoraConfig><Stocks>");
    for (const QuoteEntry* entry : watchList.entries) {
        if (entry->flags & QuoteEntry::CategoryFlag)
            text += Element(QStringLiteral("Category"), entry->CategoryName());
        else
            AppendStock(text, entry->symbol, entry->GetStockData());
    }
    text += QLatin1String("</Stocks><General>");
    text += Element(QStringLiteral("NewsName"), watchList.newsName);
    text += Element(QStringLiteral("NewsURL"), watchList.newsUrl);
    text += Element(QStringLiteral("NewsTSD"), watchList.newsTsd);
    text += QLatin1String("</General></TickoraConfig>");
    return text;
}

QByteArray ConfigStore::BuildBytes(const WatchList& watchList) {
    qsizetype size = 96 + watchList.newsName.size() + watchList.newsUrl.size() + watchList.newsTsd.size();
    for (const QuoteEntry* entry : watchList.entries)
        size += 24 + (entry->IsCategory() ? entry->CategoryName().size() : entry->symbol.size());
    ByteWriter bytes(size);
    bytes.Append("<TickoraConfig><Stocks>");
    for (const QuoteEntry* entry : watchList.entries) {
        if (entry->flags & QuoteEntry::CategoryFlag) {
            AppendElementBytes(bytes, "Category", entry->CategoryName());
        } else if (const StockData& data = entry->Stock(); !data.Any()) {
            AppendElementBytes(bytes, "Stock", entry->symbol);
        } else {
            QString stock; // escaped already: every character has its byte
            AppendStock(stock, entry->symbol, data);
            char* p = bytes.Room(kMostBytesPerUnit * stock.size());
            bytes.WrittenTo(PutEscaped<false>(p, stock));
        }
    }
    bytes.Append("</Stocks><General>");
    AppendElementBytes(bytes, "NewsName", watchList.newsName);
    AppendElementBytes(bytes, "NewsURL", watchList.newsUrl);
    AppendElementBytes(bytes, "NewsTSD", watchList.newsTsd);
    bytes.Append("</General></TickoraConfig>\r\n");
    return bytes.Take();
}

QString ConfigStore::PartlyReadText() {
    return QStringLiteral("Die Datei %1 enthält ein Nullzeichen und konnte nur teilweise gelesen werden: "
                          "Einträge können fehlen. Sie wird vor dem nächsten Speichern als %2 aufbewahrt.")
        .arg(ConfigPath(), BackupPath());
}

QString ConfigStore::SaveFailedText(const QString& path, const QString& reason) {
    QString text = QStringLiteral("Die Datei %s konnte nicht gespeichert werden !");
    text.replace(QLatin1String("%s"), path);
    if (!reason.isEmpty())
        text += QLatin1Char('\n') + reason;
    return text;
}

bool ConfigStore::Write(WatchList& watchList, QString* failureText) {
    QByteArray bytes;
    bool keepOldFile = false;
    {
        QMutexLocker lock(&watchList.Mutex());
        bytes = BuildBytes(watchList);
        keepOldFile = watchList.keepFileAsBackup;
    }
    const QString path = ConfigPath();
    const auto fail = [&](const QString& failedPath, const QString& reason) {
        if (failureText)
            *failureText = SaveFailedText(failedPath, reason);
        return false;
    };

    // The file that could not be read at start may be the user's only copy of
    // years of work: it goes to Config.xml.bak (replacing an older one) before
    // anything is written over it. An empty one leaves an older .bak alone.
    // The copy is made like the file itself: a .bak is complete or not made.
    if (keepOldFile) {
        QByteArray old;
        const int readError = AtomicFile::Read(path, old);
        if (readError && readError != ENOENT)
            return fail(path, FileErrors::Reason(readError));
        if (!readError && HoldsSomething(old)) {
            if (const int error = AtomicFile::Replace(BackupPath(), old))
                return fail(BackupPath(), FileErrors::Reason(error));
        }
    }

    if (const int error = AtomicFile::Replace(path, bytes))
        return fail(path, FileErrors::Reason(error));
    if (keepOldFile) {
        QMutexLocker lock(&watchList.Mutex());
        watchList.keepFileAsBackup = false;
    }
    return true;
}

bool SaveConfigBeforeClose(WatchList& watchList) {
    QString failure;
    while (!ConfigStore::Write(watchList, &failure)) {
        const MessageResult answer =
            ShowMessage(failure + QStringLiteral("\n\nErneut versuchen oder trotzdem beenden?"),
                        MessageIcon::Warning, MessageButtons::RetryClose);
        if (answer != MessageResult::Retry)
            return false; // close anyway
    }
    return true;
}

QStringList ConfigStore::UnreadAttributes(const WatchList& watchList) {
    QStringList lines;
    for (const QuoteEntry* e : watchList.entries) {
        if (e->IsCategory())
            continue;
        for (const auto& [name, text] : e->Stock().unread) {
            const bool mark = name == QLatin1String("above") || name == QLatin1String("below") ||
                              name == QLatin1String("pct");
            const std::optional<double> value = FigureText::Read(text);
            QString why = QStringLiteral("keine Zahl");
            if (value && mark)
                why = PriceAlert::MarkProblem(
                    name == QLatin1String("pct") ? AlertRule::Change : AlertRule::Above, *value);
            lines.append(QStringLiteral("%1: %2=\u201E%3\u201C (%4)").arg(e->symbol, name, text, why));
        }
    }
    return lines;
}

QString ConfigStore::UnreadAttributesText(const QStringList& unread) {
    return QStringLiteral("Diese Angaben in Config.xml lassen sich nicht lesen und gelten nicht. Sie bleiben "
                          "in der Datei, bis die Angaben des Wertpapiers geändert werden:\n") +
           unread.join(QLatin1Char('\n'));
}
