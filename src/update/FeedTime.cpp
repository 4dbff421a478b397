/*
 * Reads the two forms of time text that feeds use into UTC, and writes such a time back as text.
 * Each reader moves a Cursor over the text from left to right and gathers date, time of day and
 * zone offset through shared helpers; InUtc then joins them. A required step that does not match,
 * or text left over at the end, gives an invalid QDateTime.
 */
#include "update/FeedTime.h"

#include <array>

namespace {

// Reads a text from left to right; every step that fails leaves the reader
// where it was.
class Cursor {
public:
    // Trimming here lets FromRfc3339 compare with AtEnd without skipping blanks itself. Only a
    // view is held, so the caller's text must outlive the cursor.
    explicit Cursor(QStringView text) : text(text.trimmed()) {}

    bool AtEnd() const { return pos >= text.size(); }
    // Gives a null character at the end, so Take and the callers need no bounds check of their
    // own.
    QChar Peek() const { return AtEnd() ? QChar() : text[pos]; }

    void SkipBlanks() {
        while (!AtEnd() && (text[pos].isSpace()))
            ++pos;
    }

    bool Take(QChar c) {
        if (Peek() != c)
            return false;
        ++pos;
        return true;
    }

    // Exactly digits digits (or from least to most), as a number.
    bool Number(int least, int most, int& value) {
        // Moves on a copy of the position, so too few digits leave pos alone. Digits beyond most
        // stay for the next step.
        qsizetype end = pos;
        value = 0;
        while (end < text.size() && end - pos < most && text[end] >= u'0' && text[end] <= u'9')
            value = value * 10 + (text[end++].unicode() - u'0');
        if (end - pos < least)
            return false;
        pos = end;
        return true;
    }

    QStringView Letters() {
        const qsizetype start = pos;
        while (!AtEnd() &&
               ((text[pos] >= u'a' && text[pos] <= u'z') || (text[pos] >= u'A' && text[pos] <= u'Z')))
            ++pos;
        return text.sliced(start, pos - start);
    }

    QStringView Rest() const { return text.sliced(pos); }

private:
    QStringView text;
    qsizetype pos = 0;
};

int MonthOf(QStringView name) {
    static const std::array<const char*, 12> months = {"jan", "feb", "mar", "apr", "may", "jun",
                                                       "jul", "aug", "sep", "oct", "nov", "dec"};
    // first(3) needs three characters. Longer names count by their start, so "Sept" and "January"
    // are read too.
    if (name.size() < 3)
        return 0;
    for (int m = 0; m < 12; ++m)
        if (name.first(3).compare(QLatin1StringView(months[size_t(m)]), Qt::CaseInsensitive) == 0)
            return m + 1;
    return 0;
}

// "+0100", "-05:00": seconds east of UTC.
bool NumericZone(Cursor& c, int& offset) {
    const QChar sign = c.Peek();
    if (sign != u'+' && sign != u'-')
        return false;
    c.Take(sign);
    int hours = 0, minutes = 0;
    if (!c.Number(2, 2, hours))
        return false;
    c.Take(u':');
    if (!c.Number(2, 2, minutes) || hours > 23 || minutes > 59)
        return false;
    // The sign covers hours and minutes together: "-05:30" gives -(18000 + 1800) = -19800.
    offset = (hours * 3600 + minutes * 60) * (sign == u'-' ? -1 : 1);
    return true;
}

bool NamedZone(QStringView name, int& offset) {
    struct Zone {
        const char* name;
        int hours;
    };
    static const Zone zones[] = {{"UT", 0},   {"UTC", 0},  {"GMT", 0},  {"Z", 0},    {"EST", -5}, {"EDT", -4},
                                 {"CST", -6}, {"CDT", -5}, {"MST", -7}, {"MDT", -6}, {"PST", -8}, {"PDT", -7},
                                 {"CET", 1},  {"CEST", 2}, {"MEZ", 1},  {"MESZ", 2}};
    // The whole name must match, so "CEST" is not taken for "CET"; an empty name matches none.
    for (const Zone& z : zones)
        if (name.compare(QLatin1StringView(z.name), Qt::CaseInsensitive) == 0) {
            offset = z.hours * 3600;
            return true;
        }
    return false;
}

// hh:mm[:ss[.fraction]]
bool TimeOfDay(Cursor& c, QTime& time, bool fraction) {
    int h = 0, m = 0, s = 0;
    if (!c.Number(1, 2, h) || !c.Take(u':') || !c.Number(2, 2, m))
        return false;
    if (c.Take(u':') && !c.Number(2, 2, s))
        return false;
    if (fraction && (c.Peek() == u'.' || c.Peek() == u',')) {
        c.Take(c.Peek());
        // The fraction is dropped: "30.25" counts as 30 seconds. Nine digits still fit an int; the
        // loop below passes over further ones.
        int ignored = 0;
        if (!c.Number(1, 9, ignored))
            return false;
        while (c.Peek().isDigit())
            c.Take(c.Peek());
    }
    if (s == 60)
        s = 59; // a leap second: the moment before it is near enough
    time = QTime(h, m, s);
    return time.isValid();
}

QDateTime InUtc(const QDate& date, const QTime& time, int offset) {
    if (!date.isValid() || !time.isValid())
        return {};
    // The offset is east of UTC, hence subtracted: 16:04:30 at +0100 becomes 15:04:30, and the
    // date moves along across midnight.
    return QDateTime(date, time, Qt::UTC).addSecs(-offset);
}

} // namespace

QDateTime FeedTime::FromRfc822(QStringView text) {
    Cursor c(text);
    const QStringView first = c.Letters();
    if (!first.isEmpty()) { // the weekday, its name not checked against the date
        c.SkipBlanks();
        c.Take(u',');
        c.SkipBlanks();
    }
    int day = 0, year = 0;
    if (!c.Number(1, 2, day))
        return {};
    c.SkipBlanks();
    c.Take(u'-'); // "02-Jan-27", as some write it
    const int month = MonthOf(c.Letters());
    if (month == 0)
        return {};
    c.SkipBlanks();
    c.Take(u'-');
    const qsizetype before = c.Rest().size();
    if (!c.Number(2, 4, year))
        return {};
    // Counted from the text, as the value alone cannot tell "27" from "0027".
    const qsizetype digits = before - c.Rest().size();
    if (digits == 3)
        return {};
    // 49 becomes 2049, 50 becomes 1950.
    if (digits == 2) // as RFC 2822 reads two digits
        year += year < 50 ? 2000 : 1900;
    c.SkipBlanks();
    QTime time;
    if (!TimeOfDay(c, time, false))
        return {};
    c.SkipBlanks();
    int offset = 0;
    if (!c.AtEnd() && !NumericZone(c, offset)) {
        const QStringView zone = c.Letters();
        if (!NamedZone(zone, offset))
            return {};
    }
    c.SkipBlanks();
    // Refuses a zone read only in part, such as "GMT+1", rather than taking it as GMT.
    if (!c.AtEnd())
        return {};
    return InUtc(QDate(year, month, day), time, offset);
}

QDateTime FeedTime::FromRfc3339(QStringView text) {
    Cursor c(text);
    // Month and day start at 1, so "2027" and "2027-03" stand for the first day of that year or
    // month.
    int year = 0, month = 1, day = 1;
    if (!c.Number(4, 4, year))
        return {};
    if (c.Take(u'-')) {
        if (!c.Number(2, 2, month))
            return {};
        if (c.Take(u'-') && !c.Number(2, 2, day))
            return {};
    }
    QTime time(0, 0);
    int offset = 0;
    if (!c.AtEnd()) {
        if (!c.Take(u'T') && !c.Take(u't') && !c.Take(u' '))
            return {};
        if (!TimeOfDay(c, time, true))
            return {};
        if (!c.AtEnd() && !c.Take(u'Z') && !c.Take(u'z') && !NumericZone(c, offset))
            return {};
        if (!c.AtEnd())
            return {};
    }
    return InUtc(QDate(year, month, day), time, offset);
}

QString FeedTime::UtcText(const QDateTime& time) {
    if (!time.isValid())
        return {};
    // Converted first, so that the appended Z is true for a time held in another zone.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + u'Z';
}
