// The form of a security's own data refuses alert marks that no price can
// cross, with a German reason naming the field.
#include "StockDataForm.h"

#include <QLineEdit>
#include <gtest/gtest.h>

TEST(StockDataFormMarks, MarksThatCannotBeAreRefusedWithAReason) {
    const struct {
        int field; // 2 above, 3 below, 4 percent
        const char* typed;
        const char* problem; // "" when taken
    } cases[] = {
        {2, "120,5", ""},
        {2, "0",
         "„Alarm über“ muss eine Zahl über 0 sein. Bitte eine solche Zahl eingeben oder das Feld leeren."},
        {3, "-5",
         "„Alarm unter“ muss eine Zahl über 0 sein. Bitte eine solche Zahl eingeben oder das Feld leeren."},
        {3, "0,01", ""},
        {4, "0",
         "„Alarm bei ±%“ muss eine Zahl über 0 sein. Bitte eine solche Zahl eingeben oder das Feld leeren."},
        {4, "100",
         "„Alarm bei ±%“ muss eine Zahl über 0 und unter 100 sein. Bitte eine solche Zahl eingeben oder "
         "das Feld leeren."},
        {4, "99,5", ""},
        {2, "1e309", "„Alarm über“ ist keine Zahl. Bitte eine Zahl wie 12,5 eingeben oder das Feld leeren."},
        {4, "NaN", "„Alarm bei ±%“ ist keine Zahl. Bitte eine Zahl wie 12,5 eingeben oder das Feld leeren."},
        {0, "-3", ""}, // a short position's quantity stays possible
    };
    StockDataForm form;
    form.Show("XYZ", StockData());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        for (int i = 0; i < StockDataForm::FieldCount; ++i)
            form.Field(i)->clear();
        form.Field(c.field)->setText(QString::fromUtf8(c.typed));
        QString problem;
        const std::optional<StockData> data = form.Data(&problem);
        EXPECT_EQ(problem, QString::fromUtf8(c.problem));
        EXPECT_EQ(data.has_value(), *c.problem == 0);
    }
}
