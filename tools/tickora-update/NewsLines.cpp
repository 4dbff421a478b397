/*
 * Turns news items into terminal text, either from the watch list after a run or fetched for one
 * symbol. Tab-separated lines go through AppendLine, so both paths escape fields the same way, and
 * the text is gathered as UTF-8 before it is written or returned. NewsTsvLines locks the list
 * itself, while NewsTableTitle takes no lock and relies on its caller to keep the item alive.
 */
#include "NewsLines.h"

#include "model/Message.h"
#include "model/WatchList.h"
#include "text/TerminalText.h"
#include "update/FeedTime.h"
#include "update/SecurityNews.h"

#include <QMutexLocker>
#include <algorithm>
#include <cstdio>

namespace {

// The fields are views, often of temporaries such as the UtcText result. Those live until the
// calling statement ends, so the text must be copied into out here and no view kept.
void AppendLine(QByteArray& out, std::initializer_list<QStringView> fields) {
    TerminalText::AppendEscapedLine(out, fields.begin(), qsizetype(fields.size()));
}

} // namespace

QByteArray NewsTsvLines(WatchList& watchList) {
    QByteArray out;
    QMutexLocker lock(&watchList.Mutex());
    const NewsItemArray& items = watchList.newsItems;
    // A run of the news source alone names no sources: every item is its own.
    const bool merged =
        std::any_of(items.begin(), items.end(), [](const NewsItem* n) { return !n->source.isEmpty(); });
    // Borrowed pointers into the list, valid only while the lock above is held.
    QList<const NewsItem*> own;
    for (const NewsItem* n : items)
        if (!merged || n->newsSourceIndex >= 0)
            own.append(n);
    // With indexes 2, -1, 0 in a merged run, -1 was dropped above and the order becomes 0, 2.
    // Stable, so items with equal indexes keep the list's order.
    std::stable_sort(own.begin(), own.end(), [](const NewsItem* a, const NewsItem* b) {
        return a->newsSourceIndex < b->newsSourceIndex;
    });
    for (const NewsItem* n : own)
        AppendLine(out, {u"news", n->title, n->link});
    if (!merged)
        return out; // the news source alone: its lines as they always were
    for (const NewsItem* n : items) {
        // In a merged run an empty source marks an item of the news source itself, so the list's
        // newsName stands in.
        const QString source = n->source.isEmpty() ? watchList.newsName : n->source;
        AppendLine(out, {u"headline", source, FeedTime::UtcText(n->time), n->title, n->link});
    }
    return out;
}

QString NewsTableTitle(const NewsItem& item) {
    if (item.source.isEmpty())
        return item.title; // a run of the news source alone
    QString front =
        item.time.isValid() ? item.time.toLocalTime().toString(QStringLiteral("dd.MM. HH:mm ")) : QString();
    return front + item.source + QStringLiteral(": ") + item.title;
}

int PrintSecurityNews(const QString& symbol, bool tsv) {
    QList<FeedItem> items;
    QString error;
    if (!SecurityNews::Fetch(symbol, items, error)) {
        ShowMessage(error, MessageIcon::Warning);
        return 1;
    }
    QByteArray out;
    for (const FeedItem& item : std::as_const(items)) {
        if (tsv) {
            AppendLine(out, {u"headline", symbol, FeedTime::UtcText(item.time), item.title, item.link});
        } else {
            const QString when = item.time.isValid()
                                     ? item.time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm  "))
                                     : QString();
            out += (when + TerminalText::OneLine(item.title) + QStringLiteral("\n    ") +
                    TerminalText::OneLine(item.link) + u'\n')
                       .toUtf8();
        }
    }
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::fflush(stdout);
    // Checked only after a successful fetch, so an empty answer gets its own message but the same
    // status 1 as a failed one.
    if (items.isEmpty()) {
        ShowMessage(QStringLiteral("Zu %1 gibt es keine Nachrichten.").arg(symbol), MessageIcon::Information);
        return 1;
    }
    return 0;
}
