/*
 * Fetches the news of one security on a worker thread and lists it in a dialog. The constructor
 * builds the widgets and calls Start last; the worker writes into the shared Fetched, and the
 * thread's finished signal makes Show run on the window's thread, which copies the items and fills
 * the list. Row n of the list belongs to items[n], which is how ShowSummary and OpenCurrent find
 * the entry of the current row.
 */
#include "SecurityNewsWindow.h"

#include "ListRowActions.h"
#include "NewsRows.h"
#include "update/SecurityNews.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

SecurityNewsWindow::SecurityNewsWindow(const QString& symbol, const QString& name, QWidget* parent)
    : QDialog(parent), symbol(symbol) {
    setObjectName(QStringLiteral("securityNewsWindow"));
    setWindowTitle(QStringLiteral("Nachrichten zu %1").arg(name.isEmpty() ? symbol : name));
    auto* layout = new QVBoxLayout(this);
    stateLabel = new QLabel(QStringLiteral("Die Nachrichten zu %1 werden geholt…").arg(symbol), this);
    stateLabel->setObjectName(QStringLiteral("newsState"));
    stateLabel->setTextFormat(Qt::PlainText);
    stateLabel->setWordWrap(true);
    layout->addWidget(stateLabel);

    list = new QTreeWidget(this);
    list->setObjectName(QStringLiteral("securityNewsList"));
    list->setAccessibleName(QStringLiteral("Nachrichten zu %1").arg(symbol));
    list->setHeaderLabels({QStringLiteral("Zeit"), QStringLiteral("Schlagzeile")});
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->header()->setStretchLastSection(true);
    // The sample text, with two blanks to spare, makes the first column wide enough for a date and
    // time.
    list->setColumnWidth(0, fontMetrics().horizontalAdvance(QStringLiteral("00.00.00 00:00  ")));
    layout->addWidget(list, 1);

    summaryLabel = new QLabel(this);
    summaryLabel->setObjectName(QStringLiteral("securityNewsSummary"));
    // Summaries come from the feed: shown as text, never as markup.
    summaryLabel->setTextFormat(Qt::PlainText);
    summaryLabel->setWordWrap(true);
    summaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summaryLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    summaryLabel->setMinimumHeight(fontMetrics().lineSpacing() * 4);
    layout->addWidget(summaryLabel);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* open =
        buttons->addButton(QStringLiteral("Im &Browser öffnen"), QDialogButtonBox::ActionRole);
    open->setObjectName(QStringLiteral("openNewsButton"));
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Schließen"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(open, &QPushButton::clicked, this, &SecurityNewsWindow::OpenCurrent);
    connect(list, &QTreeWidget::itemActivated, this, &SecurityNewsWindow::OpenCurrent);
    connect(list, &QTreeWidget::currentItemChanged, this, &SecurityNewsWindow::ShowSummary);
    resize(fontMetrics().averageCharWidth() * 80, fontMetrics().lineSpacing() * 24);
    Start();
}

SecurityNewsWindow::~SecurityNewsWindow() {
    if (thread) {
        // The flag must be set before the wait, or closing would last until the fetch ends by
        // itself. The wait must come before the delete, because a QThread may not be destroyed
        // while it runs.
        cancel->store(true);
        thread->wait();
        delete thread;
    }
}

void SecurityNewsWindow::Start() {
    // The worker gets copies of the symbol and of the two shared pointers and touches no member of
    // the window.
    thread = QThread::create([symbol = symbol, fetched = fetched, cancel = cancel] {
        fetched->ok = SecurityNews::Fetch(symbol, fetched->items, fetched->error, cancel.get());
    });
    // Queued to this window's thread; gone with the window.
    connect(thread, &QThread::finished, this, [this] { Show(*fetched); });
    // Started only after finished is connected, so even a fetch that ends at once is reported.
    thread->start();
}

// Reads the result without a lock: the worker's last write to it comes before finished is emitted.
// done becomes true after a failure as well.
void SecurityNewsWindow::Show(const Fetched& result) {
    done = true;
    if (!result.ok) {
        stateLabel->setText(result.error);
        return;
    }
    // Set before the list is filled, because choosing the first row below triggers ShowSummary,
    // which reads items.
    items = result.items;
    stateLabel->setText(items.isEmpty()
                            ? QStringLiteral("Zu %1 gibt es keine Nachrichten.").arg(symbol)
                            : QStringLiteral("%1 Schlagzeilen zu %2").arg(items.size()).arg(symbol));
    for (const FeedItem& item : std::as_const(items))
        list->addTopLevelItem(new QTreeWidgetItem({NewsRows::TimeText(item.time), item.title}));
    if (!items.isEmpty())
        list->setCurrentItem(list->topLevelItem(0));
}

void SecurityNewsWindow::ShowSummary() {
    // Without a current row this is -1, and the summary is emptied.
    const int row = list->currentItem() ? list->indexOfTopLevelItem(list->currentItem()) : -1;
    summaryLabel->setText(row >= 0 && row < items.size() ? items[row].summary : QString());
}

// Serves both the button and an activated row; with no current row it does nothing.
void SecurityNewsWindow::OpenCurrent() {
    const int row = list->currentItem() ? list->indexOfTopLevelItem(list->currentItem()) : -1;
    if (row >= 0 && row < items.size())
        ListRowActions::StartBrowser(ListRowActions::LinkAddress(items[row].link, QString()));
}
