/*
 * Edits a list of feeds in memory and shows it in a list widget. The constructor loads the feeds;
 * adding, renaming, removing and importing alter that copy, note the change and rebuild the widget
 * through ShowFeeds. Row n of the widget stands for feeds[n], which is why edits go through
 * CurrentRow and end in a rebuild. Nothing reaches the feed file until Save, which writes only
 * when a change was noted.
 */
#include "FeedListBox.h"

#include "model/Message.h"
#include "storage/FeedListFile.h"
#include "update/FeedProbe.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QListWidget>
#include <QPushButton>
#include <QThread>

namespace {

// A cancelled question and an answer of nothing but blanks both come back empty, so callers need
// one check for "do nothing".
QString AskText(QWidget* parent, const QString& title, const QString& label, const QString& text) {
    bool ok = false;
    const QString answer = QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, &ok);
    return ok ? answer.trimmed() : QString();
}

QString AskFile(QWidget* parent, bool save) {
    const QString filter = QStringLiteral("OPML-Dateien (*.opml *.xml);;Alle Dateien (*)");
    return save
               ? QFileDialog::getSaveFileName(parent, QStringLiteral("Feeds exportieren"),
                                              QStringLiteral("Feeds.opml"), filter)
               : QFileDialog::getOpenFileName(parent, QStringLiteral("Feeds importieren"), QString(), filter);
}

// The fetch on a thread of its own: the dialog keeps painting meanwhile.
bool ProbeWaiting(const QString& url, QString& title, QString& error) {
    // The worker writes ok, title and error through references to the caller's variables. They may
    // be read only after wait(), and this function must not return before it.
    bool ok = false;
    QEventLoop loop;
    QThread* thread = QThread::create([&] { ok = FeedProbe::Fetch(url, title, error); });
    // The signal comes from the worker while the loop lives in the calling thread, so quit is
    // queued. A fetch that ends before exec() starts therefore still ends the loop.
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    thread->start();
    // Repaints go on, but clicks and keys are held back, so that no second command of the box can
    // start during the fetch.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // finished is sent shortly before the thread has really ended, and deleting a QThread that
    // still runs aborts the program.
    thread->wait();
    delete thread;
    QApplication::restoreOverrideCursor();
    return ok;
}

} // namespace

FeedListBox::FeedListBox(QWidget* parent) : QGroupBox(QStringLiteral("Weitere Feeds"), parent) {
    setObjectName(QStringLiteral("feedBox"));
    askText = [this](const QString& title, const QString& label, const QString& text) {
        return AskText(this, title, label, text);
    };
    askFile = [this](bool save) { return AskFile(this, save); };
    probe = ProbeWaiting;

    auto* layout = new QGridLayout(this);
    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("feedList"));
    list->setAccessibleName(QStringLiteral("Weitere Feeds"));
    layout->addWidget(list, 0, 0, 5, 1);
    const auto button = [&](const char* name, const QString& text, int row, void (FeedListBox::*slot)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, slot);
        layout->addWidget(b, row, 1);
        return b;
    };
    button("addFeedButton", QStringLiteral("&Hinzufügen…"), 0, &FeedListBox::AddFeed);
    renameButton = button("renameFeedButton", QStringLiteral("&Umbenennen…"), 1, &FeedListBox::RenameFeed);
    removeButton = button("removeFeedButton", QStringLiteral("&Entfernen"), 2, &FeedListBox::RemoveFeed);
    button("importFeedsButton", QStringLiteral("Feeds &importieren…"), 3, &FeedListBox::ImportFeeds);
    button("exportFeedsButton", QStringLiteral("Feeds e&xportieren…"), 4, &FeedListBox::ExportFeeds);
    // Only renaming and removing need a selected feed; the other three buttons stay enabled.
    connect(list, &QListWidget::currentRowChanged, this, [this] {
        renameButton->setEnabled(CurrentRow() >= 0);
        removeButton->setEnabled(CurrentRow() >= 0);
    });
    // Comes last, because ShowFeeds uses the list and both buttons.
    feeds = FeedListFile::Load();
    ShowFeeds();
}

// Rebuilds the widget after each edit. The row is read first, since clear() loses the selection:
// after removing row 0 of three, row 0 is selected again and holds the feed that moved up.
void FeedListBox::ShowFeeds() {
    const int row = CurrentRow();
    list->clear();
    for (const NewsFeed& f : std::as_const(feeds)) {
        // The folder path goes before the name: folder "A/B" and name "C" show as "A / B / C".
        auto* item =
            new QListWidgetItem(f.folder.isEmpty() ? f.name
                                                   : QString(f.folder).replace(u'/', QStringLiteral(" / ")) +
                                                         QStringLiteral(" / ") + f.name);
        item->setToolTip(f.url);
        list->addItem(item);
    }
    list->setCurrentRow(std::min(row, int(feeds.size()) - 1));
    // Set here as well, because a list that starts and stays empty never sends currentRowChanged.
    renameButton->setEnabled(CurrentRow() >= 0);
    removeButton->setEnabled(CurrentRow() >= 0);
}

// Checked against feeds, not just the widget, because the two differ between an edit and the end
// of ShowFeeds. A result of 0 or more is a valid index into feeds.
int FeedListBox::CurrentRow() const {
    const int row = list->currentRow();
    return row >= 0 && row < feeds.size() ? row : -1;
}

void FeedListBox::AddFeed() {
    const QString url = askText(QStringLiteral("Feed hinzufügen"), QStringLiteral("Adresse des Feeds:"), {});
    if (url.isEmpty())
        return;
    // Looked up before the fetch, to spare the wait. The comparison is exact, so two spellings of
    // one address count as two feeds.
    for (const NewsFeed& f : std::as_const(feeds))
        if (f.url == url) {
            ShowMessage(QStringLiteral("Der Feed %1 steht schon in der Liste (%2).").arg(url, f.name));
            return;
        }
    QString title, error;
    if (!probe(url, title, error)) {
        ShowMessage(QStringLiteral("Der Feed %1 konnte nicht gelesen werden: %2").arg(url, error),
                    MessageIcon::Warning);
        return;
    }
    // The name is asked only once the feed could be read. A feed without a title is proposed under
    // its address, and cancelling here adds nothing.
    const QString name = askText(QStringLiteral("Feed hinzufügen"), QStringLiteral("Name des Feeds:"),
                                 title.isEmpty() ? url : title);
    if (name.isEmpty())
        return;
    feeds.append({name, url, {}});
    changed = true;
    ShowFeeds();
    list->setCurrentRow(int(feeds.size()) - 1);
}

void FeedListBox::RenameFeed() {
    const int row = CurrentRow();
    if (row < 0)
        return;
    const QString name =
        askText(QStringLiteral("Feed umbenennen"), QStringLiteral("Name des Feeds:"), feeds[row].name);
    // An unchanged name does not mark the list as changed, so Save has nothing to write for it.
    if (name.isEmpty() || name == feeds[row].name)
        return;
    feeds[row].name = name;
    changed = true;
    ShowFeeds();
}

void FeedListBox::RemoveFeed() {
    const int row = CurrentRow();
    if (row < 0)
        return;
    feeds.removeAt(row);
    changed = true;
    ShowFeeds();
}

void FeedListBox::ImportFeeds() {
    const QString path = askFile(false);
    if (path.isEmpty())
        return;
    QString error;
    const qsizetype before = feeds.size();
    if (!FeedListFile::Import(path, feeds, error)) {
        ShowMessage(error, MessageIcon::Warning);
        return;
    }
    // The import counts as a change when the number of feeds differs. An earlier unsaved change
    // stays noted either way.
    changed = changed || feeds.size() != before;
    ShowFeeds();
}

// Exports the feeds as they stand in the box, unsaved edits included, and leaves the changed mark
// alone: an export does not replace Save.
void FeedListBox::ExportFeeds() {
    const QString path = askFile(true);
    if (path.isEmpty())
        return;
    QString error;
    if (!FeedListFile::Export(path, feeds, error))
        ShowMessage(error, MessageIcon::Warning);
}

// True also means that there was nothing to write. After a failure the changed mark stays, so the
// next call tries again.
bool FeedListBox::Save() {
    if (!changed)
        return true;
    QString error;
    if (!FeedListFile::Save(feeds, error)) {
        ShowMessage(error, MessageIcon::Warning);
        return false;
    }
    changed = false;
    return true;
}
