/*
 * Turns a figure text into a double in two stages. Split trims the text, takes off the sign and
 * settles which mark is the decimal one, leaving views into the caller's text. Value then converts
 * those digits, first with Exactly and, when that declines, with Converted. NaN stands for "no
 * figure" through the conversion steps, and Read turns it into an empty optional.
 */
#include "text/FigureText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr double NoNumber = std::numeric_limits<double>::quiet_NaN();

bool IsSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' ||
           c == u'\u00a0' || c == u'\u202f';
}

QStringView Trimmed(QStringView text) {
    qsizetype from = 0, to = text.size();
    while (from < to && IsSpace(text[from].unicode()))
        ++from;
    while (to > from && IsSpace(text[to - 1].unicode()))
        --to;
    return text.sliced(from, to - from);
}

// The digits between thousands marks come in threes after the first group.
bool GroupsOfThree(QStringView integer, char16_t grouping) {
    qsizetype run = 0;
    bool first = true;
    for (const QChar c : integer) {
        if (c.unicode() == grouping) {
            // A run of 0 is a leading mark or two marks in a row. Only the first group may differ
            // from three digits.
            if (run == 0 || (!first && run != 3))
                return false;
            first = false;
            run = 0;
        } else {
            ++run;
        }
    }
    // The last group has no mark behind it, so it is checked here: "1,234,56" ends with a run of 2
    // and fails.
    return first || run == 3;
}

// The value of up to 15 digits directly: the digits as an integer and a power
// of ten up to 1e15 are both exact as doubles, and their quotient is rounded
// once, so it is the same double that a full conversion gives. NaN when
// there are more digits (the full conversion reads those).
double Exactly(const FigureText::Parts& p) {
    static constexpr double PowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    quint64 digits = 0;
    int count = 0;
    for (const QChar c : p.integer) {
        if (c.unicode() == p.grouping)
            continue;
        digits = digits * 10 + (c.unicode() - u'0');
        ++count;
    }
    for (const QChar c : p.fraction) {
        digits = digits * 10 + (c.unicode() - u'0');
        ++count;
    }
    // Leading zeros count too. This check must precede the division: it keeps the index into
    // PowersOfTen at 15 or below and discards a digits value that may have wrapped.
    if (count == 0 || count > 15)
        return NoNumber;
    // "1.234,50" arrives as digits 123450 with two fraction digits: 123450 / 100 = 1234.5.
    return double(digits) / PowersOfTen[p.fraction.size()];
}

double Converted(const FigureText::Parts& p) {
    std::string plain;
    plain.reserve(size_t(p.integer.size() + p.fraction.size()) + 1);
    for (const QChar c : p.integer)
        if (c.unicode() != p.grouping)
            plain += char(c.unicode());
    // from_chars takes "." as the decimal mark whatever the locale, so either mark is written as
    // one; ",5" becomes ".5".
    if (!p.fraction.isEmpty()) {
        plain += '.';
        for (const QChar c : p.fraction)
            plain += char(c.unicode());
    }
    double value = 0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    // A number too large for a double ends here as NaN instead of infinity.
    if (error != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value))
        return NoNumber;
    return value;
}

} // namespace

bool FigureText::Split(QStringView text, Parts& out, DecimalMark mark) {
    QStringView t = Trimmed(text);
    Parts p;
    if (!t.isEmpty() && (t[0] == u'+' || t[0] == u'-' || t[0] == u'\u2212')) {
        p.negative = t[0] != u'+';
        p.plusSign = t[0] == u'+';
        t = t.sliced(1);
    }
    // Tested after the sign is gone, so a lone "-" fails as blank text does.
    if (t.isEmpty())
        return false;
    // Positions count from the first character after the sign.
    qsizetype dots = 0, commas = 0, lastDot = -1, lastComma = -1, firstDot = -1, firstComma = -1;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c == u'.') {
            if (dots++ == 0)
                firstDot = i;
            lastDot = i;
        } else if (c == u',') {
            if (commas++ == 0)
                firstComma = i;
            lastComma = i;
        } else if (c < u'0' || c > u'9') {
            return false;
        }
    }
    qsizetype decimal = -1;
    if (mark == DecimalMark::Point || mark == DecimalMark::Comma) {
        const bool point = mark == DecimalMark::Point;
        const qsizetype marks = point ? dots : commas;
        const qsizetype groups = point ? commas : dots;
        if (marks > 1)
            return false;
        decimal = point ? lastDot : lastComma;
        if (groups > 0) {
            p.grouping = point ? u',' : u'.';
            // With Point, "1.234,5" fails here: its comma stands behind the decimal point.
            if (decimal >= 0 && (point ? lastComma : lastDot) > decimal)
                return false;
        }
    } else if (dots > 0 && commas > 0) {
        const bool pointLast = lastDot > lastComma;
        decimal = pointLast ? lastDot : lastComma;
        p.grouping = pointLast ? u',' : u'.';
        // The later mark must be single: "1,234.567.890" has two dots and is refused.
        if ((pointLast ? dots : commas) != 1)
            return false;
    } else if (dots == 1 || commas == 1) {
        decimal = dots == 1 ? firstDot : firstComma;
    } else if (dots > 1 || commas > 1) {
        // Only one kind of mark is left here. decimal stays -1, so the whole text becomes the
        // integer part.
        p.grouping = dots > 1 ? u'.' : u',';
    }
    p.integer = decimal < 0 ? t : t.first(decimal);
    p.fraction = decimal < 0 ? QStringView() : t.sliced(decimal + 1);
    if (decimal >= 0 && p.fraction.isEmpty())
        return false;
    if (p.grouping && !GroupsOfThree(p.integer, p.grouping))
        return false;
    // Assigned only on success, so a refused text leaves out untouched. Its views are valid only
    // as long as the text read.
    out = p;
    return true;
}

double FigureText::Value(QStringView text, DecimalMark mark) {
    Parts p;
    if (!Split(text, p, mark))
        return NoNumber;
    double value = Exactly(p);
    if (std::isnan(value))
        value = Converted(p);
    if (std::isnan(value))
        return NoNumber;
    // The sign comes last, as both conversions see digits only; "-0" gives negative zero.
    return p.negative ? -value : value;
}

std::optional<double> FigureText::Read(QStringView text, DecimalMark mark) {
    const double value = Value(text, mark);
    if (std::isnan(value))
        return std::nullopt;
    return value;
}
