#pragma once
#include <QStringView>
#include <optional>

// What a figure text means as a number: the one reader of the program's
// figures (the prices and changes the sources deliver, the numbers of
// Config.xml and of the stock form), so that an alert, a holding, the history,
// the columns and the chart all see the same value.
//
// A figure is: blanks around it (space, tab, line breaks, no-break spaces),
// an optional sign ("+", "-" or the minus sign U+2212), then ASCII digits with
// at most one decimal mark and thousands marks that group the integer digits
// in threes ("1.234.567", "1,234,567"). Nothing else: no exponent ("1e3"),
// no blanks inside ("12 34"), no "inf", "N/A" or "%"; a decimal mark needs a
// digit after it ("12," is none; ",5" is 0.5); only finite values.
//
// Which mark is the decimal one:
// - given by the source (DecimalMark::Point or ::Comma): that one, at most
//   once and after every thousands mark; the other mark groups thousands
//   ("1,234.50" with Point and "1.234,50" with Comma are both 1234.5; "1.234"
//   is 1.234 with Point and 1234 with Comma);
// - not given (DecimalMark::Either, the figures as stored): with both marks
//   the later one, which must occur once ("1,234.50" and "1.234,50" are
//   1234.5); a mark that occurs once alone is the decimal mark ("12,5" and
//   "1.234" are 12.5 and 1.234); one that occurs more than once groups
//   ("1.234.567" is 1234567).
namespace FigureText {

enum class DecimalMark { Either, Point, Comma };

// A figure taken apart, as views into the text read.
struct Parts {
    bool negative = false;
    bool plusSign = false; // written with a "+"
    QStringView integer;   // the integer digits, with the thousands marks among them
    QStringView fraction;  // the digits after the decimal mark
    char16_t grouping = 0; // the thousands mark in integer, 0 for none
};

// False when the text is no figure.
bool Split(QStringView text, Parts& out, DecimalMark mark = DecimalMark::Either);
// The value, or NaN when the text is no figure.
double Value(QStringView text, DecimalMark mark = DecimalMark::Either);
// The value, or none when the text is no figure.
std::optional<double> Read(QStringView text, DecimalMark mark = DecimalMark::Either);

} // namespace FigureText
