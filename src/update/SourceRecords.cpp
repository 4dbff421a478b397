#include "update/SourceRecords.h"

#include "text/FigureText.h"
#include "text/TextOps.h"
#include "update/JsonFigureReader.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// The slots that hold money figures: price, change, previous close, low, high, open.
constexpr QuoteSlot NumberSlots[] = {PriceSlot, ChangeSlot, PreviousCloseSlot,
                                     LowSlot,   HighSlot,   OpenPriceSlot};
constexpr qsizetype MostFigureCharacters = 20;

// A plain decimal: optional sign, digits, optionally a point and digits; views of the text read.
struct Decimal {
    bool negative = false;
    QStringView digits; // the integer part
    QStringView fraction;
};

bool AsciiDigit(QChar c) {
    return c.unicode() >= '0' && c.unicode() <= '9';
}

bool ParseDecimal(QStringView text, Decimal& out) {
    Decimal d;
    qsizetype i = 0;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        d.negative = text[i++] == QLatin1Char('-');
    const qsizetype digits = i;
    while (i < text.size() && AsciiDigit(text[i]))
        ++i;
    d.digits = text.sliced(digits, i - digits);
    if (i < text.size() && text[i] == QLatin1Char('.')) {
        const qsizetype fraction = ++i;
        while (i < text.size() && AsciiDigit(text[i]))
            ++i;
        d.fraction = text.sliced(fraction, i - fraction);
        if (d.fraction.isEmpty())
            return false;
    }
    if (i != text.size() || d.digits.isEmpty())
        return false;
    out = d;
    return true;
}

bool NonZero(QStringView digits) {
    for (const QChar c : digits)
        if (c != QLatin1Char('0'))
            return true;
    return false;
}

// The decimal with at least minimumDecimals decimals, "-" when it is below
// zero and, with sign, "+" when above; zero has no sign.
QString Written(const Decimal& d, int minimumDecimals, bool sign) {
    const bool zero = !NonZero(d.digits) && !NonZero(d.fraction);
    const qsizetype decimals = std::max<qsizetype>(d.fraction.size(), minimumDecimals);
    QString text;
    text.reserve(1 + d.digits.size() + 1 + decimals);
    if (!zero && (d.negative || sign))
        text += d.negative ? QLatin1Char('-') : QLatin1Char('+');
    text += d.digits;
    if (decimals > 0) {
        text += QLatin1Char('.');
        text += d.fraction;
        for (qsizetype i = d.fraction.size(); i < decimals; ++i)
            text += QLatin1Char('0');
    }
    return text;
}

// The value as a whole number of the smallest unit at that many decimals.
bool Scaled(const Decimal& d, int decimals, qint64& out) {
    if (d.digits.size() + std::max<qsizetype>(d.fraction.size(), decimals) > 17)
        return false;
    qint64 v = 0;
    for (const QChar c : d.digits)
        v = v * 10 + (c.unicode() - '0');
    for (qsizetype i = 0; i < decimals; ++i)
        v = v * 10 + (i < d.fraction.size() ? d.fraction[i].unicode() - '0' : 0);
    out = d.negative ? -v : v;
    return true;
}

// An object is entered by member name and an array by an index from 0. A missing member, a bad
// index or a plain value gives Undefined, which ends the walk in At.
QJsonValue Step(const QJsonValue& at, const QString& part) {
    if (at.isObject())
        return at.toObject().value(part);
    if (at.isArray()) {
        bool ok = false;
        const int i = part.toInt(&ok);
        if (ok && i >= 0 && i < at.toArray().size())
            return at.toArray().at(i);
    }
    return QJsonValue(QJsonValue::Undefined);
}

QJsonValue At(const QJsonValue& root, const QString& path) {
    // An empty path yields the root itself. As the dot always separates, a member whose name
    // contains one cannot be reached.
    QJsonValue v = root;
    for (const QString& part : path.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        v = Step(v, part);
        if (v.isUndefined())
            break;
    }
    return v;
}

// The figures that are numbers (the others, name, key and wkn, are texts).
bool IsNumberFigure(const QuoteSource& source, const QString& figure) {
    static const QStringList numbers = {QStringLiteral("price"),     QStringLiteral("change"),
                                        QStringLiteral("high"),      QStringLiteral("low"),
                                        QStringLiteral("openPrice"), QStringLiteral("previousClose"),
                                        QStringLiteral("timeOffset")};
    return numbers.contains(figure) || (figure == QLatin1String("time") && source.epochTime);
}

// A decimal number in the notation of the decimal mark: made once for each of
// the two marks (a pattern made for every figure cost more than the rest of
// the answer).
const QRegularExpression& NumberPattern(QChar decimal) {
    const auto make = [](QChar mark) {
        const QString d = QRegularExpression::escape(mark);
        const QString t = QRegularExpression::escape(mark == QLatin1Char(',') ? QChar(u'.') : QChar(u','));
        return QRegularExpression(QStringLiteral("^[+-]?(?:[0-9]+|[0-9]{1,3}(?:%1[0-9]{3})+)(?:%2[0-9]+)?"
                                                 "(?:[eE][+-]?[0-9]{1,3})?$")
                                      .arg(t, d));
    };
    static const QRegularExpression point = make(QLatin1Char('.'));
    static const QRegularExpression comma = make(QLatin1Char(','));
    return decimal == QLatin1Char(',') ? comma : point;
}

// The most a figure of money may be; far beyond any security's price, and
// short enough to be shown whole.
constexpr double MostMoney = 1e12;

// A number figure of a JSON answer: a JSON number, or a text that reads as one
// decimal number in the source's notation (sign, digits with the thousands
// marks between groups of three, one decimal mark, an exponent). Anything
// else (true, "NaN", "0x1F", "1.2.3", a NUL inside) is no figure, nor is a
// value that cannot be (a price of 0 or below, money beyond 10^12). value gets
// the text as written, or the plain decimal of a JSON number or an exponent;
// why gets the reason when it is none.
bool JsonNumberFigure(const QuoteSource& source, const QString& figure, const QJsonValue& v, QString& value,
                      QString& why) {
    double number = 0;
    QString text;
    if (v.isDouble()) {
        number = v.toDouble();
    } else if (v.isString()) {
        text = TextOps::Trim(v.toString());
        // Blanks between the digits are thousands marks too ("1 234,56").
        text.removeIf([](QChar c) { return c == u' ' || c == QChar(0x00A0) || c == QChar(0x202F); });
        if (!NumberPattern(source.decimal).match(text).hasMatch()) {
            why = QStringLiteral("keine Zahl: \u201E%1\u201C").arg(text.left(40));
            return false;
        }
        QString plain = text;
        plain.remove(source.decimal == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(','));
        plain.replace(source.decimal, QLatin1Char('.'));
        bool ok = false;
        number = QLocale::c().toDouble(plain, &ok);
        if (!ok)
            number = qInf();
    } else {
        why = v.isBool() ? QStringLiteral("keine Zahl: %1").arg(v.toBool() ? "true" : "false") : QString();
        return false;
    }
    const bool money = figure != QLatin1String("time") && figure != QLatin1String("timeOffset");
    if (!std::isfinite(number) || (money && std::abs(number) > MostMoney) ||
        (figure == QLatin1String("price") && number <= 0)) {
        why = QStringLiteral("keine brauchbare Zahl: %1")
                  .arg(text.isEmpty() ? QString::number(number) : text.left(40));
        return false;
    }
    value = text.isEmpty() || text.contains(QLatin1Char('e'), Qt::CaseInsensitive)
                ? QString::number(number, 'f', QLocale::FloatingPointShortest)
                : text;
    return true;
}

SourceRecord RecordAt(const QuoteSource& source, const QJsonValue& root, const QString& askedSymbol,
                      QStringList* trace) {
    SourceRecord r;
    for (const QuoteSource::Figure& f : QuoteSource::Figures()) {
        const QString figure = QLatin1String(f.name);
        QString value;
        bool found = false;
        for (const QString& path : source.PathsOf(figure)) {
            QString why;
            found = IsNumberFigure(source, figure)
                        ? JsonNumberFigure(source, figure, At(root, path), value, why)
                        : JsonValueAt(root, path, value);
            if (trace)
                trace->append(figure + QLatin1Char(' ') + path + QStringLiteral(": ") +
                              (found           ? value
                               : why.isEmpty() ? QStringLiteral("fehlt")
                                               : QStringLiteral("fehlt (") + why + QLatin1Char(')')));
            if (found)
                break;
        }
        if (!found)
            continue;
        if (figure == QLatin1String("key"))
            r.key = value;
        else if (figure == QLatin1String("timeOffset"))
            r.timeOffset = value;
        else if (figure == QLatin1String("currency"))
            r.currency = value;
        else
            r.slots[f.slot] = value;
    }
    if (r.key.isEmpty())
        r.key = askedSymbol;
    return r;
}

} // namespace

QJsonValue JsonAt(const QJsonValue& root, const QString& path) {
    return At(root, path);
}

bool JsonValueAt(const QJsonValue& root, const QString& path, QString& value) {
    const QJsonValue v = At(root, path);
    if (v.isString()) {
        value = TextOps::Trim(v.toString());
        return true;
    }
    if (v.isDouble()) {
        // Fixed notation avoids exponents, which ParseDecimal would refuse, and the shortest form
        // keeps 0.1 as "0.1".
        value = QString::number(v.toDouble(), 'f', QLocale::FloatingPointShortest);
        return true;
    }
    if (v.isBool()) {
        value = v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        return true;
    }
    return false;
}

bool JsonRecords(const QuoteSource& source, const QString& text, const QString& askedSymbol,
                 std::vector<SourceRecord>& out, QString& error, QStringList* trace) {
    if (!trace) {
        const JsonFigureReader* reader = source.jsonReader.get();
        std::optional<JsonFigureReader> own; // a source made by hand, or changed since it was read
        if (!reader || !reader->SameAs(source))
            reader = &own.emplace(source);
        if (reader->Read(text, askedSymbol, out))
            return true;
    }
    return JsonRecordsOfDocument(source, text, askedSymbol, out, error, trace);
}

bool JsonRecordsOfDocument(const QuoteSource& source, const QString& text, const QString& askedSymbol,
                           std::vector<SourceRecord>& out, QString& error, QStringList* trace) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (doc.isNull()) {
        error = QStringLiteral("Die Antwort ist kein JSON-Dokument (%1 bei Zeichen %2).")
                    .arg(parseError.errorString())
                    .arg(parseError.offset);
        return false;
    }
    const QJsonValue root = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    if (source.recordsPath.isEmpty()) {
        out.push_back(RecordAt(source, root, askedSymbol, trace));
        return true;
    }
    const QJsonValue list = At(root, source.recordsPath);
    if (trace)
        trace->append(QStringLiteral("records ") + source.recordsPath + QStringLiteral(": ") +
                      (list.isArray() ? QString::number(list.toArray().size()) : QStringLiteral("fehlt")));
    const QJsonArray items = list.toArray();
    for (const QJsonValue& item : items)
        out.push_back(RecordAt(source, item, items.size() == 1 ? askedSymbol : QString(), trace));
    return true;
}

namespace {

// Trimmed where a blank stands at either end (most figures have none).
void TrimEnds(QString& text) {
    if (!text.isEmpty() && (TextOps::IsBlank(text.front()) || TextOps::IsBlank(text.back())))
        text = TextOps::Trim(text);
}

QString TwoDigits(qint64 n) {
    return QString(QLatin1Char(char('0' + n / 10))) + QLatin1Char(char('0' + n % 10));
}

} // namespace

QString NormalisedNumber(const QString& text, QChar decimal) {
    // Blanks between the digits are a page's own thousands marks ("1 234,56").
    const auto numberBlank = [](QChar c) {
        return TextOps::IsBlank(c) || c == QChar(0x00A0) || c == QChar(0x202F);
    };
    QString t = text; // shared: most figures have no blank
    if (std::any_of(text.begin(), text.end(), numberBlank))
        t.removeIf(numberBlank);
    FigureText::Parts parts;
    const auto mark =
        decimal == QLatin1Char(',') ? FigureText::DecimalMark::Comma : FigureText::DecimalMark::Point;
    if (!FigureText::Split(t, parts, mark))
        return text;
    Decimal d;
    d.negative = parts.negative;
    QString digits; // the integer digits without their thousands marks, when it has some
    if (parts.grouping != 0) {
        for (const QChar c : parts.integer)
            if (c.unicode() != parts.grouping)
                digits += c;
        d.digits = digits;
    } else {
        d.digits = parts.integer;
    }
    if (d.digits.isEmpty())
        d.digits = u"0";
    d.fraction = parts.fraction;
    return Written(d, 2, parts.plusSign);
}

QString ComputedChange(const QString& price, const QString& previousClose) {
    Decimal p, c;
    if (!ParseDecimal(price, p) || !ParseDecimal(previousClose, c))
        return {};
    const int decimals = int(std::max({p.fraction.size(), c.fraction.size(), qsizetype(2)}));
    qint64 a = 0, b = 0;
    if (!Scaled(p, decimals, a) || !Scaled(c, decimals, b))
        return {};
    const qint64 diff = a - b;
    QString digits = QString::number(diff < 0 ? -diff : diff);
    while (digits.size() <= decimals)
        digits.prepend(QLatin1Char('0'));
    Decimal d;
    d.negative = diff < 0;
    d.digits = QStringView(digits).first(digits.size() - decimals);
    d.fraction = QStringView(digits).last(decimals);
    return Written(d, 2, true);
}

QString ClockTime(const QString& seconds, const QString& offsetSeconds) {
    bool ok = false;
    const double t = seconds.toDouble(&ok);
    // A time before 1970 or more than ten years ahead is no quote's time (a
    // count of milliseconds, a slip of the service).
    const double latest = double(QDateTime::currentDateTimeUtc().addYears(10).toSecsSinceEpoch());
    if (!ok || !(t >= 0 && t <= latest))
        return {};
    const qint64 secs = qint64(t);
    bool offsetOk = false;
    const double offset = offsetSeconds.toDouble(&offsetOk);
    if (offsetOk && offset > -86400 && offset < 86400) {
        // The clock of a fixed offset from UTC: the time of day, counted out.
        const qint64 ofDay = ((secs + qint64(offset)) % 86400 + 86400) % 86400;
        return TwoDigits(ofDay / 3600) + QLatin1Char(':') + TwoDigits(ofDay / 60 % 60);
    }
    return QDateTime::fromSecsSinceEpoch(secs).toLocalTime().toString(QStringLiteral("HH:mm"));
}

void FinishRecord(const QuoteSource& source, SourceRecord& r) {
    TrimEnds(r.key);
    // A currency is a short code of letters ("EUR", "GBp"); anything else is none.
    TrimEnds(r.currency);
    if (r.currency.size() > 8 || std::any_of(r.currency.cbegin(), r.currency.cend(),
                                             [](QChar c) { return !c.isLetter() || c.unicode() > 127; }))
        r.currency.clear();
    if (r.currency.isEmpty())
        r.currency = source.CurrencyFor(r.key);
    for (QString& slot : r.slots) {
        TrimEnds(slot);
        if (!source.missing.isEmpty() && source.missing.contains(slot))
            slot.clear();
    }
    for (const int slot : NumberSlots)
        if (!r.slots[slot].isEmpty())
            r.slots[slot] = NormalisedNumber(r.slots[slot], source.decimal);
    QString& change = r.slots[ChangeSlot];
    if (!change.isEmpty()) {
        Decimal d;
        if (ParseDecimal(change, d))
            change = Written(d, 2, true);
    } else if (source.computeChange) {
        change = ComputedChange(r.slots[PriceSlot], r.slots[PreviousCloseSlot]);
    }
    if (source.epochTime && !r.slots[TimeSlot].isEmpty())
        r.slots[TimeSlot] = ClockTime(r.slots[TimeSlot], r.timeOffset);
    // A figure is shown whole in its column: a longer text is none.
    for (const int slot : NumberSlots)
        if (r.slots[slot].size() > MostFigureCharacters)
            r.slots[slot].clear();
    if (r.slots[TimeSlot].size() > MostFigureCharacters)
        r.slots[TimeSlot].clear();
}
