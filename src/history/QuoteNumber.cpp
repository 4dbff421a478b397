/*
 * Turns a figure's text into a double without being told its locale. Read strips blanks and the
 * sign, decides from the separators which one is the decimal one, and splits the text there. Up to
 * 15 digits are computed by Exactly; longer numbers go through std::from_chars. Failure is
 * reported as NaN, so callers must test with std::isnan, never with ==.
 */
#include "history/QuoteNumber.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr double NoNumber = std::numeric_limits<double>::quiet_NaN();

bool IsSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == u'\u00a0';
}

QStringView Trimmed(QStringView text) {
    qsizetype from = 0, to = text.size();
    while (from < to && IsSpace(text[from].unicode()))
        ++from;
    while (to > from && IsSpace(text[to - 1].unicode()))
        --to;
    return text.sliced(from, to - from);
}

// The digits between grouping separators must come in threes after the first group.
bool GroupsOfThree(QStringView integer, char16_t separator) {
    qsizetype run = 0;
    bool first = true;
    for (const QChar c : integer) {
        if (c.unicode() == separator) {
            // An empty group fails, as at the start of ".123.456"; so does a later group that is
            // not three long, as in "1.23.456".
            if (run == 0 || (!first && run != 3))
                return false;
            first = false;
            run = 0;
        } else {
            ++run;
        }
    }
    // The last group has no separator behind it, so its length is checked here.
    return first || run == 3;
}

// The value of up to 15 digits directly: the digits as an integer and a power
// of ten up to 1e22 are both exact as doubles, and their quotient is rounded
// once, so it is the same double that a full conversion gives. NaN when
// there are more digits (the full conversion reads those).
double Exactly(QStringView integer, QStringView fraction, char16_t grouping) {
    static constexpr double PowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    quint64 digits = 0;
    int count = 0;
    for (const QChar c : integer) {
        // With grouping 0 nothing is skipped: Read has let only digits and separators through.
        if (c.unicode() == grouping)
            continue;
        digits = digits * 10 + (c.unicode() - u'0');
        ++count;
    }
    for (const QChar c : fraction) {
        digits = digits * 10 + (c.unicode() - u'0');
        ++count;
    }
    if (count == 0 || count > 15)
        return NoNumber;
    // "12,5" gives digits 125 and one fraction digit, so 125 / 10 = 12.5. The limit of 15 digits
    // also keeps the index inside the table.
    return double(digits) / PowersOfTen[fraction.size()];
}

} // namespace

double QuoteNumber::Read(QStringView text) {
    QStringView t = Trimmed(text);
    bool negative = false;
    // The sign is set aside and applied to the result, so a second one fails the digit check
    // below.
    if (!t.isEmpty() && (t[0] == u'+' || t[0] == u'-' || t[0] == u'\u2212')) {
        negative = t[0] != u'+';
        t = t.sliced(1);
    }
    if (t.isEmpty())
        return NoNumber;
    qsizetype dots = 0, commas = 0, lastDot = -1, lastComma = -1;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c == u'.') {
            ++dots;
            lastDot = i;
        } else if (c == u',') {
            ++commas;
            lastComma = i;
        } else if (c < u'0' || c > u'9') {
            return NoNumber;
        }
    }
    qsizetype decimal = -1;
    char16_t grouping = 0;
    if (dots > 0 && commas > 0) {
        // In "1.234,56" the comma at 5 lies behind the point at 1, so it is the decimal separator
        // and points group. Taking the later one leaves no grouping separator in the fraction.
        decimal = std::max(lastDot, lastComma);
        grouping = decimal == lastDot ? u',' : u'.';
        if ((decimal == lastDot ? dots : commas) != 1)
            return NoNumber;
    } else if (dots == 1 || commas == 1) {
        decimal = dots == 1 ? lastDot : lastComma;
    } else if (dots > 1 || commas > 1) {
        grouping = dots > 1 ? u'.' : u',';
    }
    const QStringView integer = decimal < 0 ? t : t.first(decimal);
    const QStringView fraction = decimal < 0 ? QStringView() : t.sliced(decimal + 1);
    // "12," fails for its empty fraction, while ",5" passes and reads as 0.5.
    if ((decimal >= 0 && fraction.isEmpty()) || (grouping && !GroupsOfThree(integer, grouping)))
        return NoNumber;
    if (const double value = Exactly(integer, fraction, grouping); !std::isnan(value))
        return negative ? -value : value;
    // std::from_chars knows only the point and no grouping, so the number is written anew in that
    // form.
    std::string plain;
    plain.reserve(size_t(t.size()) + 1);
    for (const QChar c : integer)
        if (c.unicode() != grouping)
            plain += char(c.unicode());
    if (!fraction.isEmpty()) {
        plain += '.';
        for (const QChar c : fraction)
            plain += char(c.unicode());
    }
    if (plain.empty() || plain == ".")
        return NoNumber;
    double value = 0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    // A value outside the range of double sets error and is turned away.
    if (error != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value))
        return NoNumber;
    return negative ? -value : value;
}
