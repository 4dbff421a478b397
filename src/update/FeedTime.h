#pragma once
#include <QDateTime>
#include <QStringView>

// The times feeds give their items, read into UTC. Anything that does not
// read as a real time (a 31st of February, 25 o'clock, words) gives an
// invalid QDateTime: the item then has no time.
namespace FeedTime {

// RSS pubDate, RFC 822 as RFC 2822 amends it: "Sat, 02 Jan 2027 16:04:30
// +0100". The weekday and the seconds may be missing, the year may have two
// digits; the zone is a number of hours and minutes (+0100, also +01:00), UT,
// UTC, GMT, Z, the North American names (EST to PDT) or CET/CEST (MEZ/MESZ).
// Without a zone the time counts as UTC.
QDateTime FromRfc822(QStringView text);

// Atom and dc:date, RFC 3339 and the W3C's profile of ISO 8601: "2027-01-02",
// "2027-01-02T16:04Z", "2027-01-02T16:04:30.25+01:00", a blank for the "T".
// Without a zone the time counts as UTC.
QDateTime FromRfc3339(QStringView text);

// "YYYY-MM-DDTHH:MM:SSZ", or an empty text for an invalid time.
QString UtcText(const QDateTime& time);

} // namespace FeedTime
