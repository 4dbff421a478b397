/*
 * Works out which major currency a quoted code counts in and how many of its units make one, both
 * from the same small table, and puts the currency's sign behind the amounts that Holdings
 * formats.
 */
#include "model/Currency.h"

#include "model/Holdings.h"

namespace {
struct Minor {
    const char16_t* code;
    const char* major;
};
// Case matters: "GBP" is pounds, "GBp" pence.
constexpr Minor MinorUnits[] = {{u"GBp", "GBP"}, {u"GBX", "GBP"}, {u"ZAc", "ZAR"},
                                {u"ZAX", "ZAR"}, {u"ILA", "ILS"}, {u"ILa", "ILS"}};

const Minor* MinorOf(const QString& code) {
    for (const Minor& m : MinorUnits)
        if (code == QStringView(m.code))
            return &m;
    return nullptr;
}
} // namespace

namespace Currency {

QString MajorOf(const QString& code) {
    if (const Minor* m = MinorOf(code))
        return QLatin1String(m->major);
    // Reached only for codes outside the table, which has to be asked first: capitals alone would
    // leave "GBX" as it is and turn "ILa" into "ILA".
    return code.trimmed().toUpper();
}

double UnitsPerMajor(const QString& code) {
    // Needs the code as the source gave it: 250 "GBp" are 250 / 100 = 2.5 pounds, while MajorOf's
    // "GBP" would give 1 here.
    return MinorOf(code) ? 100.0 : 1.0;
}

QString SignOf(const QString& major) {
    if (major == QLatin1String("EUR"))
        return QStringLiteral("€");
    if (major == QLatin1String("USD"))
        return QStringLiteral("$");
    if (major == QLatin1String("GBP"))
        return QStringLiteral("£");
    if (major == QLatin1String("JPY"))
        return QStringLiteral("¥");
    return major;
}

QString Amount(double value, const QString& major) {
    return Holdings::GermanAmount(value) + QLatin1Char(' ') + SignOf(major);
}

QString Signed(double value, const QString& major) {
    return Holdings::GermanSigned(value) + QLatin1Char(' ') + SignOf(major);
}

} // namespace Currency
