#include "MainDialog.h"

#include "AboutDialog.h"
#include "AutoRefreshDialog.h"
#include "BackgroundHistoryFill.h"
#include "ChartWindow.h"
#include "CommandBar.h"
#include "DesktopNotifier.h"
#include "DesktopPresence.h"
#include "FirstStartHint.h"
#include "GuiMessageHandler.h"
#include "ListRowActions.h"
#include "MainList.h"
#include "MessagesWhenVisible.h"
#include "NewsSourceDialog.h"
#include "OpenInBrowserEvent.h"
#include "Pictures.h"
#include "PlainLabel.h"
#include "QuoteListView.h"
#include "QuoteSourceDialog.h"
#include "RunStateView.h"
#include "StockDataForm.h"
#include "TodaysFeeds.h"
#include "WatchListDialog.h"
#include "WindowKeys.h"
#include "WindowPlacement.h"
#include "history/HistoryRecorder.h"
#include "model/Holdings.h"
#include "model/Message.h"
#include "model/ProgramDirectory.h"
#include "model/StringTable.h"
#include "storage/ConfigFile.h"
#include "storage/ConfigStore.h"
#include "storage/UserSettings.h"
#include "update/RunProgress.h"
#include "update/UpdateNotice.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMutexLocker>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTabBar>
#include <QTime>
#include <QVBoxLayout>

#include <algorithm>

MainDialog::MainDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("mainDialog"));
    setWindowTitle(QStringLiteral("Tickora"));
    // The main window of the program: it may be minimised and maximised; it has
    // no OK button and no help button.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    appIcon = Pictures::ProgramIcon();
    rowImages = Pictures::RowIcon();
    SetUpDialogs();

    // The controls of the window; OnInitDialog sets them up.
    auto* top = new QVBoxLayout(this);
    top->addLayout(NewListArea(), 1);
    // The first start: no list yet, a hint and the way to the sample list.
    firstStartHint = new FirstStartHint(this);
    connect(firstStartHint->SampleButton(), &QPushButton::clicked, this, &MainDialog::OnLoadSampleList);
    top->addWidget(firstStartHint);
    top->addLayout(NewStatusRow());
    top->addLayout(NewDetails());
    ConnectList();

    session = std::make_unique<UpdateSession>(&watchList);
    presence =
        new DesktopPresence(this, {[this] { OnUpdate(); }, [this](int e) { rowActions->OpenChart(e); }});
    historyFill = new BackgroundHistoryFill(this);
    connect(historyFill, &BackgroundHistoryFill::Filled, this, [this] {
        if (currentTab == 0 && list->ColumnShown(QStringLiteral("history")))
            RefreshKeepingSelection();
    });
    ConnectSession();
    ConnectNotifier();
    resize(StartSize());
    RestoreWindowState();
    session->LoadRefreshSettings();
}

void MainDialog::SetUpDialogs() {
    runStockSelection = [this](WatchList* list) { WatchListDialog(list, this).exec(); };
    runNewsSelection = [this](WatchList* list) { NewsSourceDialog(list, this).exec(); };
    runInfo = [this] { AboutDialog(this).exec(); };
    runAutoRefresh = [this](int& minutes, bool& atStart) {
        AutoRefreshDialog dialog(minutes, atStart, this);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        minutes = dialog.Minutes();
        atStart = dialog.AtStart();
        return true;
    };
    runStockData = [this](const QString& symbol, StockData& data) {
        return StockDataForm::EditInDialog(this, symbol, data);
    };
}

// The tabs with the banner beside them, and the list below.
QLayout* MainDialog::NewListArea() {
    auto* upper = new QVBoxLayout;
    upper->setSpacing(0);
    auto* tabRow = new QHBoxLayout;
    tabControl = new QTabBar(this);
    tabControl->setObjectName(QStringLiteral("tabControl"));
    tabControl->setExpanding(false);
    tabControl->setDrawBase(false);
    tabControl->setAccessibleName(QStringLiteral("Ansicht"));
    tabRow->addWidget(tabControl, 0, Qt::AlignBottom);
    tabRow->addStretch(1);
    QLabel* banner = Pictures::NewBanner(this);
    tabRow->addWidget(banner, 0, Qt::AlignRight | Qt::AlignVCenter);
    upper->addLayout(tabRow);
    quoteList = new QuoteListView(this);
    quoteList->setObjectName(QStringLiteral("quoteList"));
    // However small the window is made, eight rows stay in sight.
    quoteList->setMinimumHeight(quoteList->HeightForRows(8));
    list = new MainList(quoteList, watchList, [this](int pixels) { return ScaledWidth(pixels); });
    rowActions = std::make_unique<ListRowActions>(quoteList, watchList, this);
    upper->addWidget(quoteList, 1);
    return upper;
}

// The status line, the progress of a run and the time of the last update.
QLayout* MainDialog::NewStatusRow() {
    auto* statusRow = new QHBoxLayout;
    statusLabel = NewPlainLabel(QStringLiteral("statusLine"), QStringLiteral("Statuszeile"), this);
    statusLabel->setWordWrap(true);
    statusRow->addWidget(statusLabel, 1);
    runState = std::make_unique<RunStateView>(this, [this] { session->Cancel(currentTab); });
    runState->AddTo(statusRow);
    return statusRow;
}

QLayout* MainDialog::NewDetails() {
    auto* details = new QGridLayout;
    detailLeftLabel =
        NewPlainLabel(QStringLiteral("detailLeft"), QStringLiteral("Zeit, Hoch und Tief"), this);
    detailRightLabel =
        NewPlainLabel(QStringLiteral("detailRight"), QStringLiteral("WKN, Eröffnung und Vortag"), this);
    newsDetailLabel =
        NewPlainLabel(QStringLiteral("newsDetail"), QStringLiteral("Die ganze Schlagzeile"), this);
    newsDetailLabel->setWordWrap(true);
    details->addWidget(detailLeftLabel, 0, 0);
    details->addWidget(detailRightLabel, 0, 1);
    details->addWidget(newsDetailLabel, 0, 0, 1, 2);
    details->setColumnStretch(0, 1);
    details->setColumnStretch(1, 1);
    // Three lines of details, so that the list does not jump when they appear.
    details->setRowMinimumHeight(0, 4 * fontMetrics().lineSpacing());
    return details;
}

void MainDialog::ConnectList() {
    list->SetHeadingMenu([this] { return NewColumnMenu(this); });
    // A security's price history: a double-click on its row, or "Verlauf…" in its context menu.
    connect(quoteList, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { OpenChart(quoteList->EntryAt(index.row())); });
    connect(quoteList, &QuoteListView::ChartRequested, this, &MainDialog::OpenChart);
    WindowKeys::Install(this, tabControl);
    connect(tabControl, &QTabBar::currentChanged, this, &MainDialog::OnTabChange);
    // A click, and also a selection made with the keys, shows the details.
    connect(quoteList, &QAbstractItemView::clicked, this, &MainDialog::OnListClick);
    connect(quoteList->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!list->Refilling())
            OnListClick();
    });
    quoteList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(quoteList, &QWidget::customContextMenuRequested, this, &MainDialog::OnListContextMenu);
    connect(quoteList, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { OnRowTapped(quoteList->EntryAt(index.row())); });
}

void MainDialog::ConnectSession() {
    connect(session.get(), &UpdateSession::Finished, this, &MainDialog::ShowOutcome);
    connect(session.get(), &UpdateSession::HistoryNote, this, &MainDialog::ShowHistoryNote);
    connect(session.get(), &UpdateSession::Progress, this, [this](int tab, int, int) {
        if (tab == currentTab)
            ShowRunState();
    });
}

void MainDialog::ConnectNotifier() {
    notifier = new DesktopNotifier(this);
    connect(notifier, &DesktopNotifier::Failed, this,
            [this](const QString& summary, const QString& body, const QString&) {
                statusLine = DesktopNotifier::FailedText(summary, body);
                PushTexts();
            });
}

// A first start opens at a desktop's size: room for a few more columns than
// the three, within the screen.
QSize MainDialog::StartSize() const {
    QSize size(ScaledWidth(440), ScaledWidth(480));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    return size;
}

MainDialog::~MainDialog() {
    StopRuns();
    // QDialog's destructor hides a window that is still shown, and the list
    // then reports resized columns and a changed selection: by then this
    // object is only a QDialog, so nothing may reach its handlers any more.
    quoteList->disconnect(this);
    quoteList->selectionModel()->disconnect(this);
    quoteList->header()->disconnect(list);
    tabControl->disconnect(this);
}

QStringList MainDialog::ListSymbols() {
    QStringList symbols;
    QMutexLocker lock(&watchList.Mutex());
    // Room for the securities only (a long list has a heading every few of them).
    symbols.reserve(std::count_if(watchList.entries.begin(), watchList.entries.end(),
                                  [](const QuoteEntry* e) { return !e->IsCategory(); }));
    // Shared with the entries (the count of a shared text is atomic, and an
    // entry that is edited makes a text of its own): not copied.
    for (const QuoteEntry* e : watchList.entries)
        if (!e->IsCategory())
            symbols.append(e->symbol);
    return symbols;
}

ChartWindow* MainDialog::OpenChart(int row) {
    return currentTab == 0 ? rowActions->OpenChart(row) : nullptr;
}

int MainDialog::ScaledWidth(int handheldPixels) const {
    // The handheld's 8-point system font has an average character width of 5 pixels.
    const double factor = std::max(1.0, fontMetrics().averageCharWidth() / 5.0);
    return int(handheldPixels * factor + 0.5);
}

void MainDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!initRan) {
        initRan = true;
        if (!OnInitDialog()) {
            // Nothing was loaded, so nothing may be saved: the window ends at once.
            QMetaObject::invokeMethod(
                this, [this] { done(QDialog::Rejected); }, Qt::QueuedConnection);
        }
    }
}

bool MainDialog::BuildCommandBar() {
    // Mnemonics: Alt+O opens the menu, then N, K, A, Q, L, I, E pick an item.
    commandBar = new CommandBar(
        this,
        {{QStringLiteral("&Newsauswahl"), QStringLiteral("newsSelectionAction"),
          [this] { OnNewsSelection(); }},
         {QStringLiteral("&Kursauswahl"), QStringLiteral("stockSelectionAction"),
          [this] { OnStockSelection(); }},
         {QStringLiteral("&Automatisch aktualisieren…"), QStringLiteral("autoRefreshAction"),
          [this] { OnAutoRefresh(); }},
         {QStringLiteral("Kurs&quellen…"), QStringLiteral("quoteSourcesAction"),
          [this] { QuoteSourceDialog(this).exec(); }},
         {QStringLiteral("&Laufband"), QStringLiteral("tickerAction"), [this] { presence->ToggleStrip(); }},
         {},
         {QStringLiteral("&Info"), QStringLiteral("infoAction"), [this] { OnInfo(); }}});
    const QIcon updateIcon = Pictures::UpdateIcon();
    if (updateIcon.isNull())
        return false;
    updateAction = commandBar->AddUpdateAction(updateIcon, [this] { OnUpdate(); });
    runState->SetUpdateButton(commandBar, updateAction, updateIcon);
    layout()->setMenuBar(commandBar);
    return true;
}

bool MainDialog::OnInitDialog() {
    setWindowIcon(appIcon);
    if (!BuildCommandBar())
        return false;

    // Full-row selection is the list's own style (QuoteListView).
    quoteList->SetRowImage(rowImages);

    {
        const QSignalBlocker block(tabControl);
        tabControl->addTab(QStringLiteral("Kurse"));
        tabControl->addTab(QStringLiteral("News"));
        tabControl->setCurrentIndex(0);
    }

    // A Config.xml that is simply not there yet is the first start: no box,
    // a hint instead. One that is there but cannot be read gets its message
    // once the window can be seen behind it.
    firstStart = !QFileInfo::exists(ConfigStore::ConfigPath());
    if (!firstStart) {
        bool keptAsBackup = false;
        configMessages = ConfigFile(watchList).ReadConfig(&keptAsBackup); // takes the lock itself
        for (ConfigFile::ConfigMessage& m : configMessages)
            if (keptAsBackup && m.text == LoadText(IDS_CONFIG_NOT_OPENED))
                m.text += QStringLiteral("\nDie Datei wird beim Beenden als Config.xml.bak aufbewahrt.");
    }
    configLoaded = true;
    // One list of the symbols for both (a long list's is not made twice).
    const QStringList symbols = ListSymbols();
    list->LoadRecentPrices(symbols, [this] {
        if (currentTab == 0)
            RefreshKeepingSelection();
    });
    historyFill->SetSymbols(symbols);
    currentTab = 0;
    newsDetailLabel->hide();
    detailLeftLabel->show();
    detailRightLabel->show();
    list->OfferHoldingColumns();
    RefreshList();
    statusLine = DepotStatus();
    PushTexts();
    if (!firstStart && configMessages.isEmpty())
        RestoreTab(); // a new or damaged list opens on "Kurse"
    ShowFirstStartHint();
    initDone = 1;
    session->BeginSchedule();
    ShowRunState();
    quoteList->setFocus();
    if (!configMessages.isEmpty())
        new MessagesWhenVisible(this, std::exchange(configMessages, {}));
    return true;
}

void MainDialog::ShowFirstStartHint() {
    bool empty;
    {
        QMutexLocker lock(&watchList.Mutex());
        empty = watchList.entries.isEmpty();
    }
    firstStartHint->setVisible(firstStart && currentTab == 0 && empty);
}

void MainDialog::OnLoadSampleList() {
    ConfigFile(watchList).ImportQuoteList(ProgramDirectory() +
                                          QStringLiteral("Beispiel.tkl")); // reports its own errors
    {
        // The sample list's news source, unless the user chose one already.
        QMutexLocker lock(&watchList.Mutex());
        if (watchList.newsUrl.isEmpty()) {
            watchList.newsName = TodaysFeeds().first().name;
            watchList.newsUrl = TodaysFeeds().first().url;
            watchList.newsTsd.clear();
        }
    }
    RefreshList();
    ShowFirstStartHint();
    quoteList->setFocus();
}

void MainDialog::PushTexts() {
    statusLabel->setText(statusLine);
    detailRightLabel->setText(detailRight);
    detailLeftLabel->setText(detailLeft);
    newsDetailLabel->setText(newsDetail);
}

void MainDialog::RefreshList() {
    list->SetRefreshInterval(session->IntervalSeconds());
    list->Fill(currentTab, missingReasons);
    ShowFirstStartHint();
}

void MainDialog::ColumnsChanged() {
    list->ColumnsChanged();
    RefreshList();
}

void MainDialog::SetColumnShown(const QString& id, bool shown) {
    list->SetColumnShown(id, shown);
    if (currentTab == 0)
        RefreshKeepingSelection();
}

QMenu* MainDialog::NewColumnMenu(QWidget* parent) {
    if (currentTab != 0)
        return nullptr;
    return list->NewColumnMenu(parent, [this](const QString& id, bool on) { SetColumnShown(id, on); });
}

void MainDialog::OnTabChange(int index) {
    currentTab = index == 1 ? 1 : 0;
    statusLine = currentTab == 0 ? DepotStatus() : QString();
    detailRight.clear();
    detailLeft.clear();
    newsDetail.clear();
    PushTexts();
    newsDetailLabel->setVisible(currentTab == 1);
    detailLeftLabel->setVisible(currentTab == 0);
    detailRightLabel->setVisible(currentTab == 0);
    RefreshList();
    ShowRunState(); // the progress and the time of the tab shown now
}

void MainDialog::OnListClick() {
    const int row = list->SelectedEntry();
    if (row >= 0)
        ShowDetails(row, true);
}

void MainDialog::ShowDetails(int row, bool withStatus) {
    const ListRowActions::Details details = rowActions->DetailsOf(currentTab, row, missingReasons);
    if (!details.valid)
        return;
    detailLeft = details.left;
    detailRight = details.right;
    if (currentTab == 1)
        newsDetail = details.news;
    if (withStatus)
        statusLine = details.status;
    PushTexts();
}

void MainDialog::RefreshKeepingSelection() {
    const int tab = currentTab;
    const int entry = list->RefillKeepingSelection(tab, missingReasons);
    ShowFirstStartHint();
    if (entry >= 0 && tab == currentTab)
        ShowDetails(entry, false); // the status line keeps the run's result
}

void MainDialog::OnUpdate() {
    if (closing)
        return;
    statusLine = LoadText(IDS_UPDATE_RUNNING);
    // The details of the row shown before belong to figures about to change.
    detailRight.clear();
    detailLeft.clear();
    newsDetail.clear();
    // A second Update while the run of this tab is still going starts no second
    // one (the session refuses it). The other tab's run may go on at the same
    // time; the WatchList's lock keeps their writes apart.
    session->Start(currentTab, UpdateSession::Trigger::Manual);
    PushTexts();
    ShowRunState();
}

void MainDialog::ShowHistoryNote(const QString& note) {
    if (closing)
        return;
    statusLine += (statusLine.isEmpty() ? QString() : QStringLiteral(" ")) + note;
    PushTexts();
}

void MainDialog::ShowRunState() {
    const RunProgress& progress = session->ProgressOf(currentTab);
    runState->Show(session->Watched(currentTab), progress.Done(), progress.Planned(), stamps[currentTab]);
}

void MainDialog::ShowOutcome(const RunOutcome& outcome) {
    if (closing)
        return;
    // The text the run itself left: another run may have written since.
    statusLine = outcome.statusText;
    // No box for a run that nobody asked for: what it would have shown goes to the details.
    if (outcome.automatic && !outcome.quietMessages.isEmpty()) {
        const QString text = outcome.quietMessages.join(QLatin1Char('\n'));
        if (currentTab == 0) {
            detailLeft = text;
            detailRight.clear();
        } else {
            newsDetail = text;
        }
    }
    if (currentTab == 0 && outcome.tab == UpdateSession::Quotes &&
        outcome.status == RunOutcome::Status::Finished)
        if (const QString depot = DepotStatus(); !depot.isEmpty())
            statusLine = depot;
    list->OfferHoldingColumns();
    // What went wrong with the price history (a damaged or locked file) is
    // told here; the update itself went on.
    if (!outcome.historyNote.isEmpty())
        statusLine += (statusLine.isEmpty() ? QString() : QStringLiteral(" ")) + outcome.historyNote;
    PushTexts();
    if (outcome.runEnded && outcome.pageRead)
        stamps[outcome.tab] =
            QStringLiteral("Stand: ") + QTime::currentTime().toString(QStringLiteral("HH:mm"));
    if (outcome.runEnded && outcome.tab == UpdateSession::Quotes) {
        missingReasons.clear();
        for (const MissedQuote& m : outcome.missed)
            missingReasons.insert(m.symbol, m.reason);
        list->NoteQuoteRun(missingReasons);
    }
    RefreshKeepingSelection();
    ShowRunState();
    // The strip and the tray follow every update at once.
    presence->Follow(list->TickerEntries(), DepotStatus(), list->DayChange(), stamps[0]);
    notifier->NotifyAlerts(outcome.alerts);
}

void MainDialog::OnRowTapped(int row) {
    if (currentTab == 0)
        rowActions->StopBell(row);
}

void MainDialog::OnListContextMenu(const QPoint& at) {
    int row = -1;
    const ListRowActions::Choice choice =
        currentTab == 0 ? rowActions->RunContextMenu(at, &row) : rowActions->RunNewsMenu(at, &row);
    if (choice == ListRowActions::Choice::StockData)
        OnStockData(row);
    else if (choice == ListRowActions::Choice::Chart)
        OpenChart(row);
    else if (choice == ListRowActions::Choice::News)
        OpenSecurityNews(row);
    else if (choice == ListRowActions::Choice::MarkRead || choice == ListRowActions::Choice::MarkAllRead)
        MarkNewsRead(row, choice == ListRowActions::Choice::MarkAllRead);
}

void MainDialog::MarkNewsRead(int row, bool all) {
    QString error;
    if (!list->News().MarkRead(watchList, {row}, all, error))
        statusLine = error;
    RefreshKeepingSelection();
    PushTexts();
}

void MainDialog::OnStockData(int row) {
    if (!rowActions->EditStockData(row, runStockData))
        return;
    list->OfferHoldingColumns();
    statusLine = DepotStatus();
    PushTexts();
    RefreshList();
}

void MainDialog::SetAutoRefresh(int minutes, bool atStart) {
    session->SetAutoRefresh(minutes, atStart);
    ShowRunState();
}

void MainDialog::OnAutoRefresh() {
    int minutes = session->IntervalSeconds() / 60;
    bool atStart = session->RefreshAtStart();
    if (runAutoRefresh && runAutoRefresh(minutes, atStart))
        SetAutoRefresh(minutes, atStart);
}

void MainDialog::StartAutomaticUpdate() {
    if (closing || !initDone)
        return;
    session->StartAutomaticRound();
    ShowRunState();
}

void MainDialog::OnOpenInBrowser(int row) {
    bool exists = false;
    const QString address = rowActions->AddressOf(currentTab, row, &exists);
    if (!exists)
        return;
    StartBrowser(address); // "" (a link that is no web address) fails with message 118
    if (currentTab == 1) {
        bool merged = false;
        {
            QMutexLocker lock(&watchList.Mutex());
            merged = NewsRows::Merged(watchList);
        }
        if (merged)
            MarkNewsRead(row, false); // opened is read
    }
}

void MainDialog::OnStockSelection() {
    if (runStockSelection)
        runStockSelection(&watchList);
    historyFill->SetSymbols(ListSymbols());
    list->OfferHoldingColumns();
    RefreshKeepingSelection();
}

void MainDialog::OnNewsSelection() {
    if (runNewsSelection)
        runNewsSelection(&watchList);
    RefreshKeepingSelection();
}

void MainDialog::OnInfo() {
    if (runInfo)
        runInfo();
}

bool MainDialog::UpdateRunning(int tab) const {
    return session->Running(tab);
}

bool MainDialog::event(QEvent* event) {
    if (event->type() == QEvent::Type(WM_UPDATE_FINISHED)) {
        // A notice posted to the window: the session takes it as its own.
        if (!closing)
            QCoreApplication::sendEvent(session.get(), event);
        return true;
    }
    if (event->type() == QEvent::Type(WM_OPEN_IN_BROWSER)) {
        if (auto* open = dynamic_cast<OpenInBrowserEvent*>(event); open && !closing)
            OnOpenInBrowser(open->row);
        return true;
    }
    return QDialog::event(event);
}

void MainDialog::StopRuns() {
    // A worker may be waiting for a message box: answer it, or waiting for the
    // runs could wait for a box that is never shown.
    GuiMessageHandler* messages = GuiMessageHandler::Active();
    if (messages)
        messages->AnswerPendingAtOnce();
    session->Stop();
    if (messages)
        messages->ShowBoxesAgain();
}

void MainDialog::OnClose() {
    closing = true;
    StopRuns();
    // A window whose initialisation stopped early holds nothing that was read:
    // saving it would overwrite the stored list with an empty one. A save
    // that fails has asked the user already; the window closes either way.
    if (configLoaded)
        SaveConfigBeforeClose(watchList);
}

void MainDialog::closeEvent(QCloseEvent* event) {
    if (!closing && initDone && presence->StaysInTray(event))
        return;
    if (!closing)
        OnClose();
    if (initDone)
        SaveWindowState();
    QDialog::closeEvent(event); // ends the dialog
}

QRect MainDialog::PlaceOnScreen(const QRect& wanted, const QList<QRect>& screens) {
    return WindowPlacement::PlaceOnScreen(wanted, screens);
}

void MainDialog::RestoreWindowState() {
    const QSettings settings(UserSettings::FilePath(), QSettings::IniFormat);
    list->Restore(settings);
    presence->Restore(settings);
    savedTab = settings.value(QStringLiteral("Window/Tab"), 0).toInt() == 1 ? 1 : 0;
    WindowPlacement::Restore(*this, settings);
}

void MainDialog::RestoreTab() {
    if (savedTab != currentTab)
        tabControl->setCurrentIndex(savedTab); // OnTabChange does the rest
}

void MainDialog::SaveWindowState() const {
    QSettings settings(UserSettings::FilePath(), QSettings::IniFormat);
    WindowPlacement::Save(*this, settings);
    settings.setValue(QStringLiteral("Window/Tab"), currentTab);
    list->Save(settings);
    presence->Save(settings);
}

void MainDialog::keyPressEvent(QKeyEvent* event) {
    // Escape would reject the dialog: the program would end without saving.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
