// The records of JSON answers as the quote runs make them — read in one pass
// and finished by [Convert] — held to the reference: the same answers through
// a QJsonDocument and the figure rules as first written. Thousands of
// generated answers of every shape (numbers of every form, escapes, blanks,
// missing and doubled keys, records arrays, broken documents) must give the
// same records, or the same error, with every conversion the sources offer.
#include "ReferenceSourceRecords.h"

#include "update/JsonFigureReader.h"
#include "update/SourceRecords.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// Makes random JSON texts, from single scalars up to whole answers for the two sources below.
// Every draw advances the one generator, so an answer depends on the seed and on all draws before
// it. Adding an entry or a draw changes the answers that follow.
class Answers {
public:
    explicit Answers(quint32 seed) : random(seed) {}

    // Yields 0 to n - 1 and needs n above zero, so callers must rule out an empty list first.
    int Below(int n) { return int(random.bounded(n)); }
    bool OneIn(int n) { return Below(n) == 0; }
    // Entries are equally likely, so repeating one in a table raises its weight.
    template <typename T, size_t N> const T& Pick(const T (&from)[N]) { return from[Below(int(N))]; }

    // Some entries are not JSON numbers at all, such as "7.", "01" and "-", and break the whole
    // document. Others are valid but awkward: 1e400 exceeds a double, and 12345678901234567 has
    // more digits than a double keeps exactly.
    QString Number() {
        static const char* const numbers[] = {"0",
                                              "12",
                                              "123.45",
                                              "123.40",
                                              "0.10",
                                              "-1.25",
                                              "-0",
                                              "-0.0",
                                              "0.0",
                                              "100",
                                              "1.5e3",
                                              "2E-2",
                                              "12345678901234567",
                                              "123456789012345",
                                              "0.000123456789012345",
                                              "99999999999999.9",
                                              "1.0000",
                                              "-0.001",
                                              "7.",
                                              "01",
                                              "1e400",
                                              "-",
                                              "3.14159265358979",
                                              "42.000000000000000001"};
        return QString::fromLatin1(Pick(numbers));
    }
    // The entries bring their own quotes and are pasted in as JSON. Some are deliberately invalid:
    // "tab\there" holds a raw tab character, and "bad\\x" an escape that JSON does not know.
    // Others are figures, times or offsets written as text.
    QString Text() {
        static const char* const texts[] = {"\"Müller & Söhne AG\"",
                                            "\"  SAP SE   \"",
                                            "\"\"",
                                            "\" \"",
                                            "\"1.234,56\"",
                                            "\"12,5\"",
                                            "\"+0.40\"",
                                            "\"-1,25\"",
                                            "\"N/D\"",
                                            "\" N/A \"",
                                            "\"1 234,5\"",
                                            "\"12\\u00a0345,6\"",
                                            "\"a\\\"b\\\\c\\/d\"",
                                            "\"line\\nbreak\\r\\tend\"",
                                            "\"\\u00e4\\u20AC\\u0041\"",
                                            "\"\\ud83d\\ude00 smile\"",
                                            "\"😀 raw\"",
                                            "\"\\u0000nul\"",
                                            "\"tab\there\"",
                                            "\"bad\\x\"",
                                            "\"1734789960\"",
                                            "\"3600\"",
                                            "\"-18000\"",
                                            "\"ABCD.DE\"",
                                            "\"abcd.de\"",
                                            "\"\\ud800 lone\""};
        return QString::fromUtf8(Pick(texts));
    }
    QString Scalar() {
        // Of eight draws, three give a number, three a text, one a truth value and one null, so
        // figures and names are the bulk of an answer.
        switch (Below(8)) {
        case 0:
        case 1:
        case 2:
            return Number();
        case 3:
        case 4:
        case 5:
            return Text();
        case 6:
            return OneIn(2) ? QStringLiteral("true") : QStringLiteral("false");
        default:
            return QStringLiteral("null");
        }
    }
    QString Blank() {
        // Three of the seven entries are empty, so a good part of the places stays without blanks.
        static const char* const blanks[] = {"", "", "", " ", "\n  ", "\t", "\r\n"};
        return QString::fromLatin1(Pick(blanks));
    }
    QString Value(int depth) {
        // Below depth 3 the kind is fixed to a scalar, which ends the recursion. Up to there one
        // value in twelve is an object, one an array, and the rest are scalars.
        const int kind = depth > 3 ? 9 : Below(12);
        if (kind == 0)
            return Object(depth + 1, {});
        if (kind == 1) {
            QString a = QStringLiteral("[");
            // n is drawn once, before the loop. Drawing in the condition would set a new limit on
            // each pass.
            for (int i = 0, n = Below(4); i < n; ++i)
                a += (i ? QStringLiteral(",") : QString()) + Blank() + Value(depth + 1);
            return a + QStringLiteral("]");
        }
        return Scalar();
    }
    // An object with some of the keys (and, now and then, one twice or a stray one).
    QString Object(int depth, const QStringList& keys) {
        QStringList members;
        // A key is left out one time in four, so missing fields are common and the second path of
        // a field gets its turn.
        for (const QString& k : keys)
            if (!OneIn(4))
                members.append(Member(k, depth));
        // One object in twenty-five gets an additional member for one of its keys. If the key was
        // kept above, it now stands twice, possibly with different values. The check for an empty
        // list keeps Below() from being called with 0.
        if (!keys.isEmpty() && OneIn(25))
            members.append(Member(keys[Below(int(keys.size()))], depth));
        if (OneIn(3))
            members.append(Member(QStringLiteral("extra"), depth));
        // The shuffle takes its seed from the same generator, so the order of members repeats with
        // the rest of the run. Standard libraries may shuffle differently, so a failing round is
        // best repeated with the same one.
        std::shuffle(members.begin(), members.end(), std::mt19937(random.generate()));
        return QStringLiteral("{") + Blank() + members.join(QLatin1Char(',') + Blank()) + QStringLiteral("}");
    }
    QString Member(const QString& key, int depth) {
        const QString name = OneIn(30) ? key.left(1) + QStringLiteral("\\u00") +
                                             QString::number(key.at(1).unicode(), 16) + key.mid(2)
                                       : key; // a key written with an escape
        return QLatin1Char('"') + name + QStringLiteral("\":") + Blank() + Value(depth);
    }
    QString Meta() {
        // Starting at depth 3 leaves room for one more level: a member may be an object or array,
        // whose own values are then scalars.
        return Object(3, {"symbol", "longName", "shortName", "regularMarketPrice", "regularMarketDayHigh",
                          "regularMarketDayLow", "previousClose", "chartPreviousClose", "regularMarketTime",
                          "gmtoffset"});
    }
    QString Chart() {
        QString meta = Meta();
        // The nesting must match the paths in ChartSource(), which begin with chart.result.0.meta.
        QString answer = QStringLiteral("{\"chart\":{\"result\":[{\"meta\":") + meta +
                         QStringLiteral(",\"timestamp\":[1,2]}],\"error\":null}}");
        return Spoilt(answer);
    }
    QString Records() {
        // From none to three items, so the empty array is covered too. About one item in ten is a
        // bare scalar where a record object belongs.
        QStringList items;
        for (int i = 0, n = Below(4); i < n; ++i)
            items.append(OneIn(10)
                             ? Scalar()
                             : Object(2, {"id", "title", "last", "prev", "chg", "at", "utcOffset", "hi"}));
        return Spoilt(QStringLiteral("{\"data\":[") + items.join(QLatin1Char(',')) + QStringLiteral("]}"));
    }
    // Now and then a document that is not one, or one cut short.
    QString Spoilt(QString answer) {
        // Four draws in thirty alter the answer, and one of those, case 3, only puts blanks around
        // it and leaves it as valid as it was. The others cut it, append text or replace it.
        switch (Below(30)) {
        case 0:
            // The length drawn is at most one less than the full size, so at least one character
            // is lost and the result may be empty.
            return answer.left(Below(int(answer.size())));
        case 1:
            return answer + QStringLiteral(" x");
        case 2:
            return QStringLiteral("<html>Fehler</html>");
        case 3:
            return QStringLiteral("  ") + answer + QStringLiteral("\n");
        default:
            return answer;
        }
    }

private:
    QRandomGenerator random;
};

QuoteSource ChartSource() {
    QuoteSource s;
    s.format = QuoteSource::Format::Json;
    // name and previousClose list two paths each, and Meta() leaves out either at random, so
    // falling back from one to the other is exercised.
    s.fields = {
        {"key", {"chart.result.0.meta.symbol"}},
        {"name", {"chart.result.0.meta.longName", "chart.result.0.meta.shortName"}},
        {"price", {"chart.result.0.meta.regularMarketPrice"}},
        {"high", {"chart.result.0.meta.regularMarketDayHigh"}},
        {"low", {"chart.result.0.meta.regularMarketDayLow"}},
        {"previousClose", {"chart.result.0.meta.previousClose", "chart.result.0.meta.chartPreviousClose"}},
        {"time", {"chart.result.0.meta.regularMarketTime"}},
        {"timeOffset", {"chart.result.0.meta.gmtoffset"}}};
    s.epochTime = true;
    s.computeChange = true;
    return s;
}

QuoteSource RecordsSource() {
    QuoteSource s;
    s.format = QuoteSource::Format::Json;
    s.recordsPath = QStringLiteral("data");
    // These paths start at an item of the "data" array, not at the top of the answer, and match
    // the keys that Records() draws from.
    s.fields = {
        {"key", {"id"}},  {"name", {"title"}}, {"price", {"last"}},         {"change", {"chg"}},
        {"time", {"at"}}, {"high", {"hi"}},    {"previousClose", {"prev"}}, {"timeOffset", {"utcOffset"}}};
    s.epochTime = true;
    s.decimal = QLatin1Char(',');
    // Two of the texts in Text() carry these words, one with blanks around it.
    s.missing = {"N/D", "N/A"};
    return s;
}

// One line per record with the fields joined by a bar, so a single comparison covers the number of
// records, their order and every slot, and a failure prints both sides readably.
std::string Shown(const std::vector<SourceRecord>& records) {
    QStringList lines;
    for (const SourceRecord& r : records) {
        QStringList f{r.key, r.timeOffset};
        for (const QString& s : r.slots)
            f.append(s);
        lines.append(f.join(QLatin1Char('|')));
    }
    return lines.join(QLatin1Char('\n')).toStdString();
}

// Returns whether the one-pass reader took the answer itself.
bool ExpectSameAsReference(const QuoteSource& source, const QString& answer, const QString& asked) {
    std::vector<SourceRecord> expected, actual;
    QString expectedError, actualError;
    // Both readers get the same input but fill their own vector and error, so neither can hide
    // what the other leaves out.
    const bool expectedRead = Reference::JsonRecords(source, answer, asked, expected, expectedError);
    const bool actualRead = JsonRecords(source, answer, asked, actual, actualError);
    EXPECT_EQ(actualRead, expectedRead) << answer.toStdString();
    EXPECT_EQ(actualError, expectedError) << answer.toStdString();
    // Either side is finished by its own FinishRecord, so the comparison below covers the
    // conversion as well as the reading.
    for (SourceRecord& r : expected)
        Reference::FinishRecord(source, r);
    for (SourceRecord& r : actual)
        FinishRecord(source, r);
    EXPECT_EQ(Shown(actual), Shown(expected)) << answer.toStdString();
    std::vector<SourceRecord> ignored;
    // A separate read straight through the one-pass reader. Its records are dropped, as only the
    // verdict is counted by the caller.
    return JsonFigureReader(source).Read(answer, asked, ignored);
}

TEST(JsonRecordsDifferential, GeneratedAnswersGiveTheReferenceRecords) {
    Answers answers(20270102);
    QuoteSource chart = ChartSource();
    QuoteSource records = RecordsSource();
    int taken = 0;
    for (int i = 0; i < 6000; ++i) {
        SCOPED_TRACE(i);
        // The conversions vary with the answers.
        chart.computeChange = i % 2 == 0;
        // With the line above, six rounds cover all four pairs of computed change and decimal
        // mark: round 0 has both change and comma, 1 neither, 2 the change alone, 3 the comma
        // alone.
        chart.decimal = i % 3 == 0 ? QLatin1Char(',') : QLatin1Char('.');
        // The change is computed in rounds 1, 5, 9 and so on, which are odd and so have a symbol
        // asked for. Even rounds pass an empty one.
        records.computeChange = i % 4 == 1;
        taken += ExpectSameAsReference(chart, answers.Chart(), QStringLiteral("ASKED.DE"));
        taken +=
            ExpectSameAsReference(records, answers.Records(), i % 2 ? QStringLiteral("ASKED") : QString());
        // Stops after the first round that differs, whose number the trace gives, instead of
        // printing thousands of follow-up failures.
        if (HasFailure())
            break;
    }
    // Both ways are held to the reference: a tenth and more by the one-pass reader.
    EXPECT_GT(taken, 1000);
    // Two answers a round make 12000, so more than 3000 must be left to the document. Without this
    // bound a reader that accepted too much could pass unnoticed.
    EXPECT_LT(taken, 9000);
}

// The reader takes the plain answers of the services itself and leaves the
// rest to the document: its own verdict on a few, by hand.
TEST(JsonRecordsDifferential, WhatTheOnePassReaderLeavesToTheDocument) {
    const QuoteSource s = ChartSource();
    const JsonFigureReader reader(s);
    // A fresh vector for each call, so nothing left from an earlier answer can affect the next.
    const auto reads = [&](const char* json) {
        std::vector<SourceRecord> out;
        return reader.Read(QString::fromUtf8(json), QString(), out);
    };
    EXPECT_TRUE(reads(R"({"chart":{"result":[{"meta":{"symbol":"A","regularMarketPrice":12.5}}]}})"));
    // None of the source's paths occur here. The reader still takes the answer, since it is well
    // formed and its escapes are simple ones.
    EXPECT_TRUE(reads(R"([1,2,{"x":[true,false,null,"\u00e4\n"]}])"));
    // Some of these are valid JSON that the reader hands on, such as the exponent, the seventeen
    // digits, the negative zero, the doubled key on a path and the surrogate pair. Others are
    // broken, such as the raw tab, 7. and the unfinished object. For both kinds the answer is
    // false.
    for (const char* leftToTheDocument :
         {R"({"chart":{"result":[{"meta":{"regularMarketPrice":1e3}}]}})",
          R"({"chart":{"result":[{"meta":{"regularMarketPrice":12345678901234567}}]}})",
          R"({"chart":{"result":[{"meta":{"regularMarketPrice":-0.0}}]}})",
          R"({"chart":{"result":1,"result":2}})",
          R"({"chart":{"result":[{"meta":{"symbol":"\ud83d\ude00"}}]}})", "{\"a\":\"tab\tinside\"}",
          R"({"a":7.})", R"({"a":1} x)", R"("just a text")", R"({"a":)"})
        EXPECT_FALSE(reads(leftToTheDocument)) << leftToTheDocument;
    // A doubled key off the paths is nobody's business.
    EXPECT_TRUE(reads(R"({"extra":1,"extra":2})"));
}

TEST(JsonRecordsDifferential, FigureRulesAsBefore) {
    // Every text is read with both marks, so 1.234,56 and 1,234.56 each meet the mark they were
    // written for and the one they were not.
    for (const char* text :
         {"1.234,56", "1,234.56", "12", "+12", "-0,00", "-0.001", "  12,5 ", "12\u00a0345,6", "abc", "1.",
          ".5", "+-1", "", "00012.3", "99999999999999999999", "1,2,3", "-", "+0,40"})
        for (const QChar decimal : {QLatin1Char('.'), QLatin1Char(',')})
            EXPECT_EQ(NormalisedNumber(QString::fromUtf8(text), decimal),
                      Reference::NormalisedNumber(QString::fromUtf8(text), decimal))
                << text << " " << char(decimal.unicode());
    // All 81 ordered pairs are tried, so each difference is taken in both directions, with equal,
    // negative, unreadable and empty prices among them.
    const char* prices[] = {"12.50", "12.5", "0.01", "100", "99999999999999.99", "1.234", "-3.10", "x", ""};
    for (const char* a : prices)
        for (const char* b : prices)
            EXPECT_EQ(ComputedChange(QLatin1String(a), QLatin1String(b)),
                      Reference::ComputedChange(QLatin1String(a), QLatin1String(b)))
                << a << " - " << b;
    // The values sit around the edges of a day: 86399 is its last second and 86400 a full day.
    // Time 0 with offset -18000 adds up to a moment before 1970, where a plain remainder would
    // turn negative.
    for (const char* t : {"0", "59", "1734789960", "1734789960.7", "86399", "1e9", "-1", "x", "100000000001"})
        for (const char* offset : {"0", "3600", "-18000", "-86399", "86399", "19800.5", "-0.5", "86400"})
            EXPECT_EQ(ClockTime(QLatin1String(t), QLatin1String(offset)),
                      Reference::ClockTime(QLatin1String(t), QLatin1String(offset)))
                << t << " " << offset;
}

} // namespace
