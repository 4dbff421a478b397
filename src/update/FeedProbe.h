#pragma once
#include <QString>
#include <atomic>

// A feed the user is about to add: fetched once (quietly) to see that it is
// a feed and to learn its title, the name it is proposed under.
namespace FeedProbe {

// False with the German reason in error: no http or https address, a failed
// fetch, a page that is no readable feed.
bool Fetch(const QString& url, QString& title, QString& error, const std::atomic<bool>* cancel = nullptr);

} // namespace FeedProbe
