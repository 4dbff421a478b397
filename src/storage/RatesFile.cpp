/*
 * Turns a rates document into ExchangeRates, keeps its raw bytes on disk and reads the two
 * currency settings. Load sends the kept bytes through the same Parse as a fresh answer, so both
 * meet the same checks. Save does not check what it is given: parse first, or a bad document
 * replaces the last good one and the next Load fails.
 */
#include "storage/RatesFile.h"

#include "model/ProgramDirectory.h"
#include "storage/Settings.h"
#include "text/AtomicFile.h"
#include "text/FigureText.h"
#include "text/FileErrors.h"

#include <QRegularExpression>
#include <pugixml.hpp>

namespace RatesFile {

bool Parse(const QByteArray& document, ExchangeRates& out, QString& reason) {
    pugi::xml_document doc;
    if (!doc.load_buffer(document.constData(), size_t(document.size()))) {
        reason = QStringLiteral("Die Antwort ist kein XML-Dokument.");
        return false;
    }
    // The day's cube: the first element named Cube with a time attribute, wherever it lies.
    const pugi::xpath_node day = doc.select_node("//*[local-name()='Cube'][@time]");
    // The query goes by local name, so a namespace prefix does not matter, and an outer Cube
    // without a time is passed over.
    if (!day) {
        reason = QStringLiteral("Die Antwort enthält keine Wechselkurse (kein <Cube time=…>).");
        return false;
    }
    // Filled apart from out, which is assigned only after the last check: a refused document
    // leaves the caller's rates as they were.
    ExchangeRates rates;
    const QString dayText = QString::fromUtf8(day.node().attribute("time").value()).trimmed();
    rates.day = QDate::fromString(dayText, QStringLiteral("yyyy-MM-dd"));
    if (!rates.day.isValid()) {
        reason = QStringLiteral("Der Tag der Wechselkurse \u201E%1\u201C ist kein Datum.").arg(dayText);
        return false;
    }
    static const QRegularExpression code(QStringLiteral("^[A-Z]{3}$"));
    for (const pugi::xml_node cube : day.node().children()) {
        // Comments and elements without a currency are skipped; once a currency is named, a bad
        // code or rate refuses the document.
        if (cube.type() != pugi::node_element || !cube.attribute("currency"))
            continue;
        const QString currency = QString::fromUtf8(cube.attribute("currency").value()).trimmed();
        const QString rateText = QString::fromUtf8(cube.attribute("rate").value());
        if (!code.match(currency).hasMatch()) {
            reason = QStringLiteral("\u201E%1\u201C ist kein Währungskürzel.").arg(currency);
            return false;
        }
        const std::optional<double> rate = FigureText::Read(rateText, FigureText::DecimalMark::Point);
        // Written as a negation so that NaN is refused too; a test for <= 0 would let it through.
        if (!rate || !(*rate > 0)) {
            reason = QStringLiteral("Der Kurs für %1 \u201E%2\u201C ist keine Zahl über 0.")
                         .arg(currency, rateText.trimmed());
            return false;
        }
        rates.Set(currency, *rate);
    }
    // Reached with nothing set when the day's element has no child that names a currency.
    if (rates.IsEmpty()) {
        reason = QStringLiteral("Die Antwort enthält keine Wechselkurse.");
        return false;
    }
    out = rates;
    return true;
}

QString Path() {
    return ProgramDirectory() + QStringLiteral("Wechselkurse.xml");
}

bool Load(ExchangeRates& out) {
    QByteArray bytes;
    if (AtomicFile::Read(Path(), bytes) != 0)
        return false;
    // Parse needs somewhere to put its reason; callers of Load learn only that there are no usable
    // rates.
    QString reason;
    return Parse(bytes, out, reason);
}

bool Save(const QByteArray& document, QString& reason) {
    if (const int error = AtomicFile::Replace(Path(), document); error != 0) {
        reason = QStringLiteral("Die Datei %1 konnte nicht gespeichert werden: %2")
                     .arg(Path(), FileErrors::Reason(error));
        return false;
    }
    return true;
}

QString BaseCurrency() {
    // Capitals, to agree with the codes Parse accepts: " usd " becomes "USD". Blanks alone count
    // as unset.
    const QString base = Settings::Value(QStringLiteral("Currency/Base")).toString().trimmed().toUpper();
    return base.isEmpty() ? QStringLiteral("EUR") : base;
}

QString RatesSource() {
    // Case is kept here, since the name stands for a file and file names may be case-sensitive.
    const QString name = Settings::Value(QStringLiteral("Currency/Rates")).toString().trimmed();
    return name.isEmpty() ? QStringLiteral("ecb") : name;
}

} // namespace RatesFile
