// The main list's rows as the model keeps them (one flat array of the texts
// there are): held to a plain table of texts over thousands of random rows
// and edits — texts given in order and out of it, emptied and set again,
// values, tool tips, list positions other than the row's own.
#include "QuoteRows.h"

#include <QRandomGenerator>
#include <QStringList>
#include <gtest/gtest.h>
#include <vector>

namespace {

struct PlainRow {
    int entry = -1;
    bool category = false, greyed = false, bell = false, bold = false;
    int image = 0;
    QStringList texts;
    QList<QVariant> values;
    QString toolTip;
};

void ExpectSame(const QuoteRows& rows, const std::vector<PlainRow>& plain, int columns) {
    ASSERT_EQ(rows.Size(), qsizetype(plain.size()));
    for (qsizetype r = 0; r < rows.Size(); ++r) {
        const PlainRow& p = plain[size_t(r)];
        ASSERT_EQ(rows.Entry(r), p.entry) << r;
        ASSERT_EQ(rows.Category(r), p.category) << r;
        ASSERT_EQ(rows.Greyed(r), p.greyed) << r;
        ASSERT_EQ(rows.Bell(r), p.bell) << r;
        ASSERT_EQ(rows.Bold(r), p.bold) << r;
        ASSERT_EQ(rows.Image(r), p.image) << r;
        ASSERT_EQ(rows.ToolTip(r), p.toolTip) << r;
        for (int c = 0; c < columns; ++c) {
            ASSERT_EQ(rows.Text(r, c), p.texts.value(c)) << r << " " << c;
            ASSERT_EQ(rows.Value(r, c), p.values.value(c)) << r << " " << c;
        }
    }
}

TEST(QuoteRows, HoldWhatAPlainTableHolds) {
    QRandomGenerator random(4711);
    const QString words[] = {"", "", "SAP.ETR", "123,45", "+1,20", "Autowerte", "-0,50", "Müller AG"};
    for (int round = 0; round < 20; ++round) {
        const int columns = 1 + int(random.bounded(12));
        QuoteRows rows(columns);
        std::vector<PlainRow> plain;
        const int count = int(random.bounded(300));
        rows.Reserve(count, count);
        for (int r = 0; r < count; ++r) {
            PlainRow p;
            p.entry = random.bounded(10) == 0 ? int(random.bounded(1000)) : r;
            p.category = random.bounded(8) == 0;
            p.greyed = random.bounded(5) == 0;
            p.bell = random.bounded(7) == 0;
            p.bold = random.bounded(3) == 0;
            p.image = int(random.bounded(2));
            rows.Append(p.entry, p.category, p.image, p.greyed, p.bell, p.bold);
            for (int c = 0; c < columns; ++c) {
                const QString& w = words[random.bounded(8)];
                p.texts.append(w);
                rows.AddText(c, w);
            }
            if (random.bounded(6) == 0) {
                p.toolTip = QStringLiteral("fehlt %1").arg(r);
                rows.SetToolTip(r, p.toolTip);
            }
            plain.push_back(p);
        }
        // Edits afterwards, anywhere: texts set, emptied, values, flags.
        for (int e = 0; e < 200 && count > 0; ++e) {
            const int r = int(random.bounded(count));
            const int c = int(random.bounded(columns));
            PlainRow& p = plain[size_t(r)];
            switch (random.bounded(4)) {
            case 0: {
                const QString& w = words[random.bounded(8)];
                p.texts[c] = w;
                rows.SetText(r, c, w);
                break;
            }
            case 1: {
                const QVariant v = QVariant::fromValue(QList<double>{double(e), 1.5});
                while (p.values.size() < columns)
                    p.values.append(QVariant());
                p.values[c] = v;
                rows.SetValue(r, c, v);
                break;
            }
            case 2:
                p.bell = !p.bell;
                rows.SetBell(r, p.bell);
                break;
            default:
                p.greyed = !p.greyed;
                rows.SetGreyed(r, p.greyed);
                break;
            }
        }
        ExpectSame(rows, plain, columns);
        if (HasFatalFailure())
            return;
        // A copy is the same row for row; one changed text makes that row differ alone.
        QuoteRows copy = rows;
        if (count > 1) {
            const QString before = copy.Text(1, 0);
            copy.SetText(1, 0, before + QStringLiteral("x"));
            for (qsizetype r = 0; r < count; ++r)
                EXPECT_EQ(rows.SameRow(copy, r), r != 1) << r;
        }
    }
}

} // namespace
