/*
 * Runs one quote source or one search and prints what came back as tab-separated lines, leaving
 * the watch list alone. CheckSource loads the source, probes it once and reports address, status,
 * errors, trace and record in that order; PrintSearch does the same for matches. Both write
 * through Line and return the exit status. The caller must have set up the program directory and
 * curl first, as main does.
 */
#include "SourceCheck.h"

#include "model/Message.h"
#include "model/QuoteEntry.h"
#include "net/HttpFetcher.h"
#include "text/TerminalText.h"
#include "text/TextOps.h"
#include "update/SecuritySearch.h"
#include "update/SourceRun.h"

#include <QStringList>
#include <cstdio>

namespace {

// Each field is escaped before the join; escaping the finished line would also hit the tabs that
// separate the fields.
void Line(const QStringList& fields) {
    QStringList escaped;
    for (const QString& f : fields)
        escaped.append(TerminalText::Escaped(f));
    const QByteArray bytes = (escaped.join(QLatin1Char('\t')) + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

// The record shown: the one the run would store, else the only one (what
// the source did answer, for mending the file).
const SourceRecord* RecordShown(const std::vector<SourceRecord>& records, const QString& asked,
                                const QString& listed) {
    if (const SourceRecord* r = PricedRecordAbout(records, asked, listed))
        return r;
    // With several records and none that fits, there is no telling which one was meant, so null is
    // returned and no record line is printed.
    return records.size() == 1 ? &records.front() : nullptr;
}

} // namespace

int CheckSource(const QString& name, const QString& symbol, bool trace) {
    if (BuiltInQuoteService(name)) {
        Line({QStringLiteral("error"),
              QStringLiteral("%1 ist ein eingebauter Dienst; --source prüft die Dateien in %2.")
                  .arg(name, QuoteSource::Directory())});
        return 1;
    }
    QuoteSource source;
    QString error;
    if (!QuoteSource::Load(name, source, error)) {
        Line({QStringLiteral("error"), error});
        return 1;
    }
    QuoteEntry entry;
    entry.symbol = TextOps::ToUpper(symbol);
    // The source may know the security by another symbol than the list does. Both spellings are
    // kept, because a record may answer to either.
    const QString asked = source.serviceSymbol ? entry.GetServiceSymbol() : entry.symbol;
    const SourceProbe probe = ProbeQuoteSource(source, asked, trace);
    // When the probe reports no address, the one the source would build for this symbol is shown
    // instead.
    Line({QStringLiteral("address"), probe.address.isEmpty() ? source.AddressText({asked}) : probe.address});
    Line({QStringLiteral("status"), QString::number(probe.result.status)});
    // These checks are independent of each other, so one probe can print more than one error line.
    if (!probe.result.errorText.isEmpty())
        Line({QStringLiteral("error"), probe.result.errorText});
    if (probe.result.code == HttpFetcher::StatusError)
        Line({QStringLiteral("error"),
              QStringLiteral("Die Kursquelle antwortete mit dem Status %1.").arg(probe.result.status)});
    if (!probe.error.isEmpty())
        Line({QStringLiteral("error"), probe.error});
    // Exactly as the run decides: a price in a record about this security.
    const bool priced = PricedRecordAbout(probe.records, asked, entry.symbol) != nullptr;
    const SourceRecord* r = RecordShown(probe.records, asked, entry.symbol);
    // Reached only when the page was read and the probe named no error; otherwise a line above
    // already gives the reason.
    if (!priced && probe.result.PageRead() && probe.error.isEmpty()) {
        // Asked "ABC.X" for the listed "ABC", a key "abc" counts as this security and leads to the
        // missing-price message, while "XYZ" is reported as another one. An empty key cannot show
        // a mismatch. entry.symbol is upper case already.
        if (r && !r->key.isEmpty() && TextOps::ToUpper(r->key) != TextOps::ToUpper(asked) &&
            TextOps::ToUpper(r->key) != entry.symbol)
            Line({QStringLiteral("error"),
                  QStringLiteral("Die Antwort ist über %1, nicht über %2.").arg(r->key, asked)});
        else
            Line({QStringLiteral("error"),
                  QStringLiteral("Die Antwort enthält keinen Kurs für %1.").arg(asked)});
    }
    for (const QString& t : probe.trace)
        Line({QStringLiteral("trace"), t});
    if (r) {
        const auto& s = r->slots;
        // The slots are picked in the column order of --tsv: name, price, change, time, high, low,
        // openPrice, previousClose, wkn.
        Line({entry.symbol, s[0], s[3], s[4], s[2], s[8], s[7], s[11], s[5], s[12]});
    }
    // Depends on priced and not on r: a lone record without a usable price is printed above, yet
    // the status is 1.
    return priced ? 0 : 1;
}

int PrintSearch(const QString& text) {
    // Text of blanks alone counts as empty and ends here, before any request is made.
    if (TextOps::Trim(text).isEmpty()) {
        ShowMessage(QStringLiteral("--search braucht einen Suchbegriff (Name, Kürzel, ISIN oder WKN)."),
                    MessageIcon::Warning);
        return 2;
    }
    const SearchOutcome outcome = SecuritySearch::Run(text);
    // A failed search is told apart from one that was answered without matches: this prints the
    // error, the case below its own message and the service's note, if there is one.
    if (!outcome.answered) {
        ShowMessage(outcome.error, MessageIcon::Warning);
        return 1;
    }
    for (const SearchMatch& m : outcome.matches)
        Line({QStringLiteral("match"), m.symbol, m.name, m.exchange, m.type});
    std::fflush(stdout);
    if (outcome.matches.isEmpty()) {
        QString message = QStringLiteral("Keine Treffer für \u201E%1\u201C.").arg(TextOps::Trim(text));
        if (!outcome.note.isEmpty())
            message += QLatin1Char(' ') + outcome.note;
        ShowMessage(message, MessageIcon::Information);
        return 1;
    }
    return 0;
}
