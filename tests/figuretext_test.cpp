// The one reader of figure texts: what the sources, Config.xml and the stock
// form write, and what it is as a number.
#include "text/FigureText.h"

#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

namespace {
using Mark = FigureText::DecimalMark;
constexpr std::nullopt_t none = std::nullopt;
} // namespace

TEST(FigureText, ReadsEveryWayAFigureIsWritten) {
    const struct {
        const char* text;
        Mark mark;
        std::optional<double> value;
    } cases[] = {
        // As stored (no decimal mark given): the US file, the German pages, JSON.
        {"1234.56", Mark::Either, 1234.56},
        {"1.234,56", Mark::Either, 1234.56},
        {"1,234.50", Mark::Either, 1234.5},
        {"+0,50", Mark::Either, 0.5},
        {"-0.12", Mark::Either, -0.12},
        {"\u22121.25", Mark::Either, -1.25}, // the minus sign U+2212
        {" 12,5 ", Mark::Either, 12.5},
        {"\u00a07\t", Mark::Either, 7},
        {"1.234.567", Mark::Either, 1234567},
        {"1,234,567", Mark::Either, 1234567},
        {"1.234.567,8", Mark::Either, 1234567.8},
        {"42", Mark::Either, 42},
        {",5", Mark::Either, 0.5},
        {".5", Mark::Either, 0.5},
        {"1.234", Mark::Either, 1.234}, // a single mark alone is the decimal one
        {"1,5", Mark::Either, 1.5},
        {"1e3", Mark::Either, none}, // no exponents
        {"N/A", Mark::Either, none},
        {"n/a", Mark::Either, none},
        {"", Mark::Either, none},
        {"-", Mark::Either, none},
        {".", Mark::Either, none},
        {"1,2%", Mark::Either, none},
        {"12,", Mark::Either, none},
        {"1.23.4", Mark::Either, none},
        {"1.234.56", Mark::Either, none}, // the German "1.234,56" after a script turned its comma
        {"1,23,456.7", Mark::Either, none},
        {"1.2.3,4,5", Mark::Either, none},
        {"12 34", Mark::Either, none},
        {"0x10", Mark::Either, none},
        {"+-1", Mark::Either, none},
        {"inf", Mark::Either, none},
        {"nan", Mark::Either, none},
        {"\xd9\xa3", Mark::Either, none}, // Arabic-Indic 3
        // The source says its decimal mark.
        {"1,234.50", Mark::Point, 1234.5},
        {"1.234", Mark::Point, 1.234},
        {"1,234", Mark::Point, 1234},
        {"1.234,50", Mark::Point, none},
        {"1.2.3", Mark::Point, none},
        {"1.234,50", Mark::Comma, 1234.5},
        {"1.234", Mark::Comma, 1234},
        {"-0,5", Mark::Comma, -0.5},
        {"1,234.50", Mark::Comma, none},
        {"1.23,4", Mark::Comma, none},
        {"\u22121,25", Mark::Comma, -1.25},
        {"1e3", Mark::Comma, none},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(FigureText::Read(text, c.mark), c.value) << c.text << " mark " << int(c.mark);
        EXPECT_EQ(std::isnan(FigureText::Value(text, c.mark)), !c.value) << c.text;
    }
}

TEST(FigureText, SplitKeepsTheSignAndTheDigitsAsWritten) {
    FigureText::Parts p;
    ASSERT_TRUE(FigureText::Split(u"+1.234,50", p, Mark::Comma));
    EXPECT_TRUE(p.plusSign);
    EXPECT_FALSE(p.negative);
    EXPECT_EQ(p.integer, u"1.234");
    EXPECT_EQ(p.grouping, u'.');
    EXPECT_EQ(p.fraction, u"50");
}

// Short numbers are read without a full conversion: the same double, bit for
// bit, as the full conversion of the same digits.
TEST(FigureText, ShortNumbersReadAsTheFullConversionDoes) {
    std::uint64_t state = 12345;
    auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state >> 33;
    };
    for (int i = 0; i < 20000; ++i) {
        const int digits = 1 + int(next() % 15);
        std::string text;
        for (int d = 0; d < digits; ++d)
            text += char('0' + next() % 10);
        const int point = int(next() % (digits + 1));
        if (point < digits)
            text.insert(text.begin() + point, '.');
        if (text.front() == '.' || text.back() == '.')
            continue;
        double expected = 0;
        std::from_chars(text.data(), text.data() + text.size(), expected);
        const double read = FigureText::Value(QString::fromStdString(text));
        ASSERT_EQ(std::memcmp(&read, &expected, sizeof read), 0) << text;
        std::string german = text;
        std::replace(german.begin(), german.end(), '.', ',');
        ASSERT_EQ(FigureText::Value(QString::fromStdString(german)), expected) << german;
    }
}
