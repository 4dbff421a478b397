#pragma once
// The headlines of one security: its feed from the news source of
// Settings.ini [Services] News (a source file with Kind=news, the shipped
// yahoo_news), fetched and read by the feed reader. Used by the window's
// "Nachrichten zu …" and by tickora-update --news-for.
#include "update/FeedReader.h"

#include <QList>
#include <QString>
#include <atomic>

namespace SecurityNews {

// [Services] News of Settings.ini; yahoo_news when the key is missing, empty
// when it is set empty (no news per security).
QString SourceName();

// symbol's headlines in the feed's order, each with its time and summary.
// False with the German reason in error: no news source, a source file that
// cannot be used, a failed fetch (quietly: no message box), a page that is no
// feed. An empty feed is no error.
bool Fetch(const QString& symbol, QList<FeedItem>& items, QString& error,
           const std::atomic<bool>* cancel = nullptr);

} // namespace SecurityNews
