#pragma once
#include "model/NewsFeed.h"

#include <QGroupBox>
#include <functional>

class QListWidget;
class QPushButton;

// The feeds of Nachrichten.opml in the news dialog ("Weitere Feeds"): add one
// by its address (proposed under the feed's own title, which can be changed),
// rename, remove, import the OPML file of another feed reader, export the
// list as one. The list is written by Save (the dialog's OK); an export
// writes its file at once.
class FeedListBox : public QGroupBox {
    Q_OBJECT
public:
    explicit FeedListBox(QWidget* parent = nullptr);

    const NewsFeedList& Feeds() const { return feeds; }
    // Writes Nachrichten.opml when the list changed; a failure is shown.
    bool Save();

    // The questions the box asks, replaceable so that a test can answer them:
    // a line of text (empty: cancelled), and a file to open or to save
    // (empty: cancelled).
    std::function<QString(const QString& title, const QString& label, const QString& text)> askText;
    std::function<QString(bool save)> askFile;
    // The feed's title for an address (FeedProbe, on a thread of its own while
    // the dialog waits); false with the reason.
    std::function<bool(const QString& url, QString& title, QString& error)> probe;

    void AddFeed();
    void RenameFeed();
    void RemoveFeed();
    void ImportFeeds();
    void ExportFeeds();

private:
    void ShowFeeds();
    int CurrentRow() const;

    NewsFeedList feeds;
    bool changed = false;
    QListWidget* list = nullptr;
    QPushButton* renameButton = nullptr;
    QPushButton* removeButton = nullptr;
};
