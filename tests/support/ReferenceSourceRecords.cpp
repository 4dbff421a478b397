// What the quote sources' records were before they were read in one pass and
// finished without regular expressions: the reference the differential tests
// hold the program's JsonRecords and FinishRecord to. Kept as it was written.
#include "ReferenceSourceRecords.h"

#include "text/FigureText.h"
#include "text/TextOps.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace Reference {

bool JsonValueAtOf(const QJsonValue& root, const QString& path, QString& value);

namespace {

// The slots that hold money figures: price, change, previous close, low, high, open.
constexpr QuoteSlot NumberSlots[] = {PriceSlot, ChangeSlot, PreviousCloseSlot,
                                     LowSlot,   HighSlot,   OpenPriceSlot};
constexpr qsizetype MostFigureCharacters = 20;

// A plain decimal: optional sign, digits, optionally a point and digits.
struct Decimal {
    bool negative = false;
    QString digits; // the integer part
    QString fraction;
};

bool ParseDecimal(const QString& text, Decimal& out) {
    Decimal d;
    qsizetype i = 0;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        d.negative = text[i++] == QLatin1Char('-');
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128)
        d.digits += text[i++];
    if (i < text.size() && text[i] == QLatin1Char('.')) {
        ++i;
        while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128)
            d.fraction += text[i++];
        if (d.fraction.isEmpty())
            return false;
    }
    if (i != text.size() || d.digits.isEmpty())
        return false;
    out = d;
    return true;
}

QString Written(const Decimal& d, int minimumDecimals, bool sign) {
    QString fraction = d.fraction;
    while (fraction.size() < minimumDecimals)
        fraction += QLatin1Char('0');
    QString text = d.digits + (fraction.isEmpty() ? QString() : QLatin1Char('.') + fraction);
    const bool zero = !text.contains(QRegularExpression(QStringLiteral("[1-9]")));
    if (d.negative && !zero)
        return QLatin1Char('-') + text;
    return sign && !zero ? QLatin1Char('+') + text : text;
}

// The value as a whole number of the smallest unit at that many decimals.
bool Scaled(const Decimal& d, int decimals, qint64& out) {
    QString fraction = d.fraction;
    while (fraction.size() < decimals)
        fraction += QLatin1Char('0');
    const QString all = d.digits + fraction;
    if (all.size() > 17)
        return false;
    bool ok = false;
    const qint64 v = all.toLongLong(&ok);
    if (!ok)
        return false;
    out = d.negative ? -v : v;
    return true;
}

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
        text.remove(QRegularExpression(QStringLiteral("[ \u00A0\u202F]")));
        const QString d = QRegularExpression::escape(source.decimal);
        const QString t =
            QRegularExpression::escape(source.decimal == QLatin1Char(',') ? QChar(u'.') : QChar(u','));
        const QRegularExpression pattern(
            QStringLiteral("^[+-]?(?:[0-9]+|[0-9]{1,3}(?:%1[0-9]{3})+)(?:%2[0-9]+)?"
                           "(?:[eE][+-]?[0-9]{1,3})?$")
                .arg(t, d));
        if (!pattern.match(text).hasMatch()) {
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
                        : JsonValueAtOf(root, path, value);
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

bool JsonValueAtOf(const QJsonValue& root, const QString& path, QString& value) {
    const QJsonValue v = At(root, path);
    if (v.isString()) {
        value = TextOps::Trim(v.toString());
        return true;
    }
    if (v.isDouble()) {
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

QString NormalisedNumber(const QString& text, QChar decimal) {
    // Blanks between the digits are a page's own thousands marks ("1 234,56").
    QString t;
    for (const QChar c : text)
        if (!TextOps::IsBlank(c) && c != QChar(0x00A0) && c != QChar(0x202F))
            t += c;
    FigureText::Parts parts;
    const auto mark =
        decimal == QLatin1Char(',') ? FigureText::DecimalMark::Comma : FigureText::DecimalMark::Point;
    if (!FigureText::Split(t, parts, mark))
        return text;
    Decimal d;
    d.negative = parts.negative;
    for (const QChar c : parts.integer)
        if (c.unicode() != parts.grouping)
            d.digits += c;
    if (d.digits.isEmpty())
        d.digits = QStringLiteral("0");
    d.fraction = parts.fraction.toString();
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
    Decimal d;
    d.negative = diff < 0;
    QString digits = QString::number(diff < 0 ? -diff : diff);
    while (digits.size() <= decimals)
        digits.prepend(QLatin1Char('0'));
    d.digits = digits.left(digits.size() - decimals);
    d.fraction = digits.right(decimals);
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
    if (offsetOk && offset > -86400 && offset < 86400)
        return QDateTime::fromSecsSinceEpoch(secs + qint64(offset), Qt::UTC)
            .toString(QStringLiteral("HH:mm"));
    return QDateTime::fromSecsSinceEpoch(secs).toLocalTime().toString(QStringLiteral("HH:mm"));
}

void FinishRecord(const QuoteSource& source, SourceRecord& r) {
    r.key = TextOps::Trim(r.key);
    for (QString& slot : r.slots) {
        slot = TextOps::Trim(slot);
        if (source.missing.contains(slot))
            slot.clear();
    }
    for (const int slot : NumberSlots)
        if (!r.slots[slot].isEmpty())
            r.slots[slot] = Reference::NormalisedNumber(r.slots[slot], source.decimal);
    QString& change = r.slots[ChangeSlot];
    if (!change.isEmpty()) {
        Decimal d;
        if (ParseDecimal(change, d))
            change = Written(d, 2, true);
    } else if (source.computeChange) {
        change = Reference::ComputedChange(r.slots[PriceSlot], r.slots[PreviousCloseSlot]);
    }
    if (source.epochTime && !r.slots[TimeSlot].isEmpty())
        r.slots[TimeSlot] = Reference::ClockTime(r.slots[TimeSlot], r.timeOffset);
    // A figure is shown whole in its column: a longer text is none.
    for (const int slot : NumberSlots)
        if (r.slots[slot].size() > MostFigureCharacters)
            r.slots[slot].clear();
    if (r.slots[TimeSlot].size() > MostFigureCharacters)
        r.slots[TimeSlot].clear();
}

} // namespace Reference
