/*
 * Puts an address through ever stricter steps before it is added: it is split, the page fetched,
 * its first element looked at, then the whole page read. The first step that fails writes error
 * and ends the probe; the headlines read are dropped and only the title is handed out.
 */
#include "update/FeedProbe.h"

#include "net/HttpFetcher.h"
#include "storage/Settings.h"
#include "update/FeedReader.h"

bool FeedProbe::Fetch(const QString& url, QString& title, QString& error, const std::atomic<bool>* cancel) {
    title.clear();
    UrlParts address;
    if (!UrlParts::Split(url.trimmed(), address)) {
        error = QStringLiteral("%1 ist keine http- oder https-Adresse.").arg(url);
        return false;
    }
    HttpFetcher fetcher(Settings::Net());
    fetcher.SetQuiet(true);
    fetcher.SetCancelFlag(cancel);
    const FetchResult result = fetcher.Fetch(address);
    if (result.code == HttpFetcher::StatusError) {
        error = QStringLiteral("%1 antwortet mit Status %2.").arg(url).arg(result.status);
        return false;
    }
    if (!result.PageRead()) {
        error = result.errorText;
        return false;
    }
    QList<FeedHeadline> headlines;
    // Stays the reason when LooksLikeFeed refuses the page, as Read is then not called.
    QString reason = QStringLiteral("kein RSS- oder Atom-Feed");
    if (!FeedReader::LooksLikeFeed(result.text) || !FeedReader::Read(result.text, url, headlines, &reason)) {
        error = QStringLiteral("%1 ist kein lesbarer Feed: %2").arg(url, reason);
        return false;
    }
    title = FeedReader::Title(result.text);
    return true;
}
