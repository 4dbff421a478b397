#pragma once
#include "update/FeedReader.h"

#include <QDialog>
#include <QList>
#include <atomic>
#include <memory>

class QLabel;
class QThread;
class QTreeWidget;

// "Nachrichten zu …": a small window with one security's headlines from its
// news source (SecurityNews), newest first as the feed gives them, each with
// its time; the summary of the chosen one below (plain text, never HTML); a
// double-click, Enter or "Im Browser öffnen" opens its link. The feed is
// fetched on a thread of its own; closing the window cancels it.
class SecurityNewsWindow : public QDialog {
    Q_OBJECT
public:
    SecurityNewsWindow(const QString& symbol, const QString& name, QWidget* parent = nullptr);
    ~SecurityNewsWindow() override;

    // The fetch has ended and its headlines (or its reason) are shown.
    bool Done() const { return done; }

private:
    struct Fetched {
        bool ok = false;
        QList<FeedItem> items;
        QString error;
    };

    void Start();
    void Show(const Fetched& fetched);
    void ShowSummary();
    void OpenCurrent();

    QString symbol;
    QLabel* stateLabel = nullptr;
    QTreeWidget* list = nullptr;
    QLabel* summaryLabel = nullptr;
    QList<FeedItem> items;
    std::shared_ptr<Fetched> fetched = std::make_shared<Fetched>();
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    QThread* thread = nullptr;
    bool done = false;
};
