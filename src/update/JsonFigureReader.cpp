#include "update/JsonFigureReader.h"

#include "text/TextOps.h"

#include <QLocale>
#include <cstdint>

namespace {
// Deeper than any answer of a quote service; a deeper one goes to the document.
constexpr int kMostDepth = 200;
// A decimal with at most this many significant digits comes back from a
// double as it was written: its shortest form is its own digits.
constexpr int kExactDigits = 15;

QStringList PartsOf(const QString& path) {
    return path.split(QLatin1Char('.'), Qt::SkipEmptyParts);
}

// A path's part as an array position, as the document's walk reads it.
int IndexOf(const QString& part) {
    bool ok = false;
    const int i = part.toInt(&ok);
    return ok && i >= 0 ? i : -1;
}
} // namespace

JsonFigureReader::JsonFigureReader(const QuoteSource& source)
    : recordsPath(source.recordsPath), fields(source.fields), epochTime(source.epochTime) {
    nodes.emplace_back();
    if (!recordsPath.isEmpty())
        for (const QString& part : PartsOf(recordsPath))
            chain.push_back(part);
    const QList<QuoteSource::Figure>& figures = QuoteSource::Figures();
    for (int f = 0; f < figures.size(); ++f) {
        firstOfFigure.push_back(int(targets.size()));
        const QString name = QLatin1String(figures[f].name);
        if (name == QLatin1String("key"))
            keyFigure = f;
        else if (name == QLatin1String("timeOffset"))
            offsetFigure = f;
        else if (name == QLatin1String("currency"))
            currencyFigure = f;
        for (const QString& path : source.PathsOf(name)) {
            int node = 0;
            for (const QString& part : PartsOf(path))
                node = Child(node, part);
            nodes[size_t(node)].targets.push_back(int(targets.size()));
            const bool time = name == QLatin1String("time");
            const bool number = (figures[f].slot >= 0 && name != QLatin1String("name") &&
                                 name != QLatin1String("wkn") && (!time || source.epochTime)) ||
                                name == QLatin1String("timeOffset");
            targets.push_back({f, figures[f].slot, number,
                               number && !time && name != QLatin1String("timeOffset"),
                               name == QLatin1String("price")});
        }
    }
    firstOfFigure.push_back(int(targets.size()));
}

int JsonFigureReader::Child(int node, const QString& part) {
    for (const int c : nodes[size_t(node)].children)
        if (nodes[size_t(c)].key == part)
            return c;
    Node n;
    n.key = part;
    n.index = IndexOf(part);
    nodes.push_back(std::move(n));
    const int c = int(nodes.size() - 1);
    nodes[size_t(node)].children.push_back(c);
    return c;
}

bool JsonFigureReader::SameAs(const QuoteSource& source) const {
    return source.recordsPath == recordsPath && source.epochTime == epochTime && source.fields == fields;
}

// One pass over one text. Every function returns false when the text is left
// to the document (a syntax error included); p then stands anywhere.
class JsonFigureReader::Walk {
public:
    Walk(const JsonFigureReader& reader, QStringView text)
        : r(reader), p(text.utf16()), end(text.utf16() + text.size()), values(reader.targets.size()),
          found(reader.targets.size()) {}

    bool Document(const QString& askedSymbol, std::vector<SourceRecord>& out) {
        SkipBlanks();
        if (p == end || (*p != u'{' && *p != u'['))
            return false; // no object or array: the document says why
        std::vector<SourceRecord> records;
        bool ok;
        if (r.chain.empty()) {
            Clear();
            ok = Value(0, 0);
            records.push_back(Record());
        } else {
            ok = ChainValue(0, 0, records);
        }
        SkipBlanks();
        if (!ok || p != end)
            return false;
        // One record alone is about the symbol asked for; of several, none is.
        if (r.chain.empty() || records.size() == 1)
            for (SourceRecord& rec : records)
                if (rec.key.isEmpty())
                    rec.key = askedSymbol;
        for (SourceRecord& rec : records)
            out.push_back(std::move(rec));
        return true;
    }

private:
    void SkipBlanks() {
        while (p != end && (*p == u' ' || *p == u'\n' || *p == u'\r' || *p == u'\t'))
            ++p;
    }
    bool Take(char16_t c) {
        SkipBlanks();
        if (p == end || *p != c)
            return false;
        ++p;
        return true;
    }

    void Clear() {
        for (size_t i = 0; i < found.size(); ++i)
            found[i] = false;
    }
    // The figures of the record, each from the first of its paths that found one.
    SourceRecord Record() {
        SourceRecord rec;
        for (size_t f = 0; f + 1 < r.firstOfFigure.size(); ++f)
            for (int t = r.firstOfFigure[f]; t < r.firstOfFigure[f + 1]; ++t) {
                if (!found[size_t(t)])
                    continue;
                QString& value = values[size_t(t)];
                if (int(f) == r.keyFigure)
                    rec.key = std::move(value);
                else if (int(f) == r.offsetFigure)
                    rec.timeOffset = std::move(value);
                else if (int(f) == r.currencyFigure)
                    rec.currency = std::move(value);
                else
                    rec.slots[size_t(r.targets[size_t(t)].slot)] = std::move(value);
                break;
            }
        return rec;
    }

    // The value at p along records= (part `at` of it next); its array's elements become records.
    bool ChainValue(size_t at, int depth, std::vector<SourceRecord>& records) {
        SkipBlanks();
        if (p == end || depth > kMostDepth)
            return false;
        if (at == r.chain.size()) {
            if (*p != u'[')
                return Value(-1, depth); // no array there: no records
            ++p;
            if (Take(u']'))
                return true;
            do {
                Clear();
                if (!Value(0, depth + 1))
                    return false;
                records.push_back(Record());
            } while (Take(u','));
            return Take(u']');
        }
        const QString& part = r.chain[at];
        if (*p == u'{') {
            ++p;
            if (Take(u'}'))
                return true;
            bool seen = false;
            do {
                SkipBlanks();
                QStringView name;
                if (!Key(name) || !Take(u':'))
                    return false;
                const bool match = name == part;
                if (match && seen)
                    return false; // the document keeps the last of two: left to it
                seen = seen || match;
                if (!(match ? ChainValue(at + 1, depth + 1, records) : Value(-1, depth + 1)))
                    return false;
            } while (Take(u','));
            return Take(u'}');
        }
        if (*p == u'[') {
            ++p;
            if (Take(u']'))
                return true;
            const int index = IndexOf(part);
            int i = 0;
            do {
                if (!(i == index ? ChainValue(at + 1, depth + 1, records) : Value(-1, depth + 1)))
                    return false;
                ++i;
            } while (Take(u','));
            return Take(u']');
        }
        return Value(-1, depth);
    }

    // The value at p, for the node (-1: none of the paths goes through it).
    bool Value(int node, int depth) {
        SkipBlanks();
        if (p == end || depth > kMostDepth)
            return false;
        const Node* n = node >= 0 ? &r.nodes[size_t(node)] : nullptr;
        switch (*p) {
        case u'{':
            return Object(n, depth);
        case u'[':
            return Array(n, depth);
        case u'"': {
            ++p;
            if (n && !n->targets.empty()) {
                for (const int t : n->targets)
                    if (r.targets[size_t(t)].number)
                        return false; // a figure written as a text: the document's rules
                QString text;
                if (!String(&text))
                    return false;
                Found(*n, TextOps::Trim(text));
                return true;
            }
            return String(nullptr);
        }
        case u't':
            return Literal(u"true", n, QStringLiteral("true"));
        case u'f':
            return Literal(u"false", n, QStringLiteral("false"));
        case u'n':
            return Literal(u"null", nullptr, {}); // null is no value
        default:
            return Number(n);
        }
    }

    // textsOnly: the value is no number (true, false): number figures miss it.
    void Found(const Node& n, const QString& text, bool textsOnly = false) {
        for (const int t : n.targets) {
            if (textsOnly && r.targets[size_t(t)].number)
                continue;
            values[size_t(t)] = text;
            found[size_t(t)] = true;
        }
    }

    bool Object(const Node* n, int depth) {
        ++p;
        if (Take(u'}'))
            return true;
        const bool wanted = n && !n->children.empty();
        if (wanted && n->children.size() > 64)
            return false;
        quint64 seen = 0;
        do {
            SkipBlanks();
            QStringView name;
            if (!Key(name) || !Take(u':'))
                return false;
            int child = -1;
            if (wanted)
                for (size_t c = 0; c < n->children.size(); ++c)
                    if (r.nodes[size_t(n->children[c])].key == name) {
                        if (seen & (quint64(1) << c))
                            return false; // a key given twice: the document keeps the last, left to it
                        seen |= quint64(1) << c;
                        child = n->children[c];
                        break;
                    }
            if (!Value(child, depth + 1))
                return false;
        } while (Take(u','));
        return Take(u'}');
    }

    bool Array(const Node* n, int depth) {
        ++p;
        if (Take(u']'))
            return true;
        const bool wanted = n && !n->children.empty();
        int i = 0;
        do {
            int child = -1;
            if (wanted)
                for (const int c : n->children)
                    if (r.nodes[size_t(c)].index == i) {
                        child = c;
                        break;
                    }
            if (!Value(child, depth + 1))
                return false;
            ++i;
        } while (Take(u','));
        return Take(u']');
    }

    // An object's key at p (its opening quote): a view of the text, or of
    // keyBuffer when it holds escapes.
    bool Key(QStringView& name) {
        if (p == end || *p != u'"')
            return false;
        const char16_t* start = ++p;
        while (p != end && *p != u'"' && *p != u'\\' && *p >= 0x20 && (*p < 0xD800 || *p > 0xDFFF))
            ++p;
        if (p != end && *p == u'"') {
            name = QStringView(start, p - start);
            ++p;
            return true;
        }
        p = start;
        keyBuffer.clear();
        if (!String(&keyBuffer))
            return false;
        name = keyBuffer;
        return true;
    }

    // The rest of a string behind its opening quote, decoded into out when given.
    bool String(QString* out) {
        const char16_t* run = p;
        while (true) {
            if (p == end)
                return false;
            const char16_t c = *p;
            if (c == u'"') {
                if (out)
                    out->append(QStringView(run, p - run));
                ++p;
                return true;
            }
            if (c < 0x20)
                return false; // the document takes some of these as they are: left to it
            if (c >= 0xD800 && c <= 0xDFFF) {
                if (c >= 0xDC00 || p + 1 == end || p[1] < 0xDC00 || p[1] > 0xDFFF)
                    return false; // a lone half of a pair
                p += 2;
                continue;
            }
            if (c != u'\\') {
                ++p;
                continue;
            }
            if (out)
                out->append(QStringView(run, p - run));
            ++p;
            if (p == end)
                return false;
            char16_t decoded;
            switch (*p) {
            case u'"':
                decoded = u'"';
                break;
            case u'\\':
                decoded = u'\\';
                break;
            case u'/':
                decoded = u'/';
                break;
            case u'b':
                decoded = u'\b';
                break;
            case u'f':
                decoded = u'\f';
                break;
            case u'n':
                decoded = u'\n';
                break;
            case u'r':
                decoded = u'\r';
                break;
            case u't':
                decoded = u'\t';
                break;
            case u'u': {
                if (end - p < 5)
                    return false;
                unsigned v = 0;
                for (int k = 1; k <= 4; ++k) {
                    const char16_t h = p[k];
                    v <<= 4;
                    if (h >= u'0' && h <= u'9')
                        v |= unsigned(h - u'0');
                    else if (h >= u'a' && h <= u'f')
                        v |= unsigned(h - u'a' + 10);
                    else if (h >= u'A' && h <= u'F')
                        v |= unsigned(h - u'A' + 10);
                    else
                        return false;
                }
                if (v >= 0xD800 && v <= 0xDFFF)
                    return false; // pairs written as escapes: left to the document
                decoded = char16_t(v);
                p += 4;
                break;
            }
            default:
                return false;
            }
            ++p;
            if (out)
                out->append(QChar(decoded));
            run = p;
        }
    }

    bool Literal(const char16_t* word, const Node* n, const QString& text) {
        for (const char16_t* w = word; *w; ++w, ++p)
            if (p == end || *p != *w)
                return false;
        if (n && !n->targets.empty())
            Found(*n, text, true);
        return true;
    }

    // A number as RFC 8259 writes it; for a path's end it is written back as
    // the document writes a double (the shortest form that reads back the
    // same), which is its own digits when it has few enough and no exponent.
    bool Number(const Node* n) {
        const char16_t* start = p;
        const bool negative = p != end && *p == u'-';
        if (negative)
            ++p;
        const char16_t* intStart = p;
        if (p == end || *p < u'0' || *p > u'9')
            return false;
        if (*p == u'0')
            ++p;
        else
            while (p != end && *p >= u'0' && *p <= u'9')
                ++p;
        const char16_t* intEnd = p;
        const char16_t* fracStart = p;
        const char16_t* fracEnd = p;
        if (p != end && *p == u'.') {
            fracStart = ++p;
            while (p != end && *p >= u'0' && *p <= u'9')
                ++p;
            fracEnd = p;
            if (fracStart == fracEnd)
                return false;
        }
        if (p != end && (*p == u'e' || *p == u'E'))
            return false; // an exponent: the document writes it out
        if (!n || n->targets.empty())
            return true;
        while (fracEnd > fracStart && fracEnd[-1] == u'0')
            --fracEnd;
        const bool intZero = intEnd - intStart == 1 && *intStart == u'0';
        const char16_t* significant = fracStart;
        if (intZero)
            while (significant < fracEnd && *significant == u'0')
                ++significant;
        const qsizetype digits = (intZero ? 0 : intEnd - intStart) + (fracEnd - significant);
        if (digits > kExactDigits)
            return false;
        if (negative && digits == 0)
            return false; // minus zero: the document's double says "0"
        QString text;
        text.reserve(fracEnd - start + 1);
        text.append(QStringView(start, intEnd - start));
        if (fracEnd > fracStart) {
            text += QLatin1Char('.');
            text += QStringView(fracStart, fracEnd - fracStart);
        }
        // What a quote can have: money up to 10^12, a price above 0.
        const qsizetype intDigits = intZero ? 0 : intEnd - intStart;
        const bool beyondMoney =
            intDigits > 13 ||
            (intDigits == 13 && (QStringView(intStart, 13) != u"1000000000000" || fracEnd > fracStart));
        for (const int t : n->targets) {
            const Target& target = r.targets[size_t(t)];
            if (target.number &&
                ((target.money && beyondMoney) || (target.price && (negative || digits == 0))))
                continue;
            values[size_t(t)] = text;
            found[size_t(t)] = true;
        }
        return true;
    }

    const JsonFigureReader& r;
    const char16_t* p;
    const char16_t* const end;
    std::vector<QString> values;
    std::vector<bool> found;
    QString keyBuffer;
};

bool JsonFigureReader::Read(QStringView text, const QString& askedSymbol,
                            std::vector<SourceRecord>& out) const {
    Walk walk(*this, text);
    return walk.Document(askedSymbol, out);
}
