#pragma once
#include "ListRowActions.h"
#include "MainList.h"
#include "QuoteColumn.h"
#include "model/WatchList.h"
#include "storage/ConfigFile.h"
#include "update/RunOutcome.h"
#include "update/UpdateSession.h"

#include <QDialog>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMutex>
#include <QRect>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>

class CommandBar;
class DesktopNotifier;
class DesktopPresence;
class FirstStartHint;
class RunStateView;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;
class QTabBar;
class QToolBar;
class QToolButton;
class QuoteListView;
class ChartWindow;
class SecurityNewsWindow;

// The program's one window: the watch list ("Kurse") and the headlines of the
// chosen news source ("News") in one list, a status line and the details of
// the tapped row below it, the "Optionen" menu and the update button above.
// It owns the WatchList; the update runs work on it on worker threads.
//
// Threads: the window reads the WatchList only under its lock, copying the
// texts into the list's own rows, so that painting never touches the
// document. Storage operations lock by themselves and are called without it.
//
// Ending: the close button, a close request and "Ende" save Config.xml
// (closeEvent); Escape does nothing, so a stray key cannot end the program
// without saving. Only the program's own reject() ends it without saving.
class MainDialog : public QDialog {
    Q_OBJECT
public:
    explicit MainDialog(QWidget* parent = nullptr);
    ~MainDialog() override;

    WatchList& GetWatchList() { return watchList; }
    // Opens the window "Verlauf" of the security in that row of "Kurse" (a
    // double-click or the row's context menu); nullptr for another row.
    ChartWindow* OpenChart(int row);
    // "Nachrichten zu …" of the security at that position; nullptr for a heading.
    SecurityNewsWindow* OpenSecurityNews(int row) { return rowActions->OpenSecurityNews(row); }
    // Marks the headline at that position read (every one with all) and shows it so.
    void MarkNewsRead(int row, bool all);
    // The recent prices for the "Verlauf" column have been read (at start, off the GUI thread).
    bool RecentPricesLoaded() const { return list->RecentPricesLoaded(); }
    int CurrentTab() const { return currentTab; }
    bool InitDone() const { return initDone != 0; }
    // The update run of the tab (0 "Kurse", 1 "News") has not yet returned.
    bool UpdateRunning(int tab) const;

    // The four texts as the window shows them.
    QString StatusLine() const { return statusLine; }
    QString DetailLeft() const { return detailLeft; }
    QString DetailRight() const { return detailRight; }
    QString NewsDetail() const { return newsDetail; }
    // "Stand: HH:MM" of the tab's last update that fetched anything, else "".
    QString Stamp(int tab) const { return stamps[tab == 1 ? 1 : 0]; }
    // Why the figures of the symbol did not come in the last quote update; "" when they did.
    QString MissingReason(const QString& symbol) const { return missingReasons.value(symbol); }

    // The search page of a security, the address a headline opens, the browser (see ListRowActions).
    static QString SearchAddress(const QString& symbol) { return ListRowActions::SearchAddress(symbol); }
    static QString LinkAddress(const QString& link, const QString& newsUrl) {
        return ListRowActions::LinkAddress(link, newsUrl);
    }
    static bool StartBrowser(const QString& address) { return ListRowActions::StartBrowser(address); }

    // The list's column widths in pixels are given for the handheld's font;
    // they grow with the desktop's font.
    int ScaledWidth(int handheldPixels) const;

    // The columns "Kurse" can show (QuoteColumns::Standard unless changed).
    // A caller that adds or removes one calls ColumnsChanged() afterwards.
    QList<QuoteColumn>& QuoteColumnTable() { return list->ColumnTable(); }
    void ColumnsChanged();
    // Shows or hides an optional column of "Kurse" (the heading's context menu does this).
    void SetColumnShown(const QString& id, bool shown);
    bool ColumnShown(const QString& id) const { return list->ColumnShown(id); }
    // The menu of the heading on "Kurse": one check box per optional column.
    // Built anew at each call; the caller owns it. nullptr on "News".
    QMenu* NewColumnMenu(QWidget* parent);

    // A window rectangle moved (and shrunk where needed) onto the first
    // screen that holds its title area; onto the first screen when none does.
    static QRect PlaceOnScreen(const QRect& wanted, const QList<QRect>& screens);

    // Automatic update ("Automatisch aktualisieren…"): both tabs at each
    // interval, no message box (errors go to the status line and the details),
    // twice the wait after an internet error up to one hour. Kept in the user's
    // settings: Refresh/Minutes, Refresh/AtStart, and Refresh/IntervalSeconds,
    // which no dialog shows and which wins over the minutes (for tests).
    int RefreshIntervalSeconds() const { return session->IntervalSeconds(); }
    bool RefreshAtStart() const { return session->RefreshAtStart(); }
    // The wait before the next automatic update now in force; 0 when off.
    int RefreshWaitSeconds() const { return session->WaitSeconds(); }
    bool RefreshPending() const { return session->RefreshPending(); }
    // Sets and stores the choice of the dialog.
    void SetAutoRefresh(int minutes, bool atStart);
    // Starts the automatic update now (as the timer does).
    void StartAutomaticUpdate();

    // Where the notifications of fired alerts go (the desktop's session bus).
    DesktopNotifier& Notifier() { return *notifier; }
    // The status line for "Kurse" when nothing else is shown: the holdings'
    // total ("Depot: 12.345,67 · +1.234,56 (+11,1 %)"), "" without holdings.
    QString DepotStatus() const { return list->DepotLine(); }

    // The dialogs of the "Optionen" menu (replaceable so that a test can
    // answer them; by default the real dialogs run modally).
    std::function<void(WatchList*)> runStockSelection;
    std::function<void(WatchList*)> runNewsSelection;
    std::function<void()> runInfo;
    // "Automatisch aktualisieren…": true when taken; minutes and atStart in and out.
    std::function<bool(int& minutes, bool& atStart)> runAutoRefresh;
    // "Bestand und Alarm…" from a row's context menu: true when taken.
    std::function<bool(const QString& symbol, StockData& data)> runStockData;

public Q_SLOTS:
    void OnTabChange(int index);
    void OnListClick();
    void OnUpdate();
    void OnStockSelection();
    void OnNewsSelection();
    void OnInfo();
    void OnAutoRefresh();
    // The row's holding and alert marks in a small dialog.
    void OnStockData(int row);
    // The first start's button: imports the shipped sample list.
    void OnLoadSampleList();

protected:
    // The command bar: the "Optionen" menu button, a separator, the update
    // button. False when it cannot be built: the window then ends at once
    // without loading or saving the configuration.
    virtual bool BuildCommandBar();

    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool OnInitDialog();
    void RefreshList();
    // The end of a run: status line, details, alerts, the list again.
    void ShowOutcome(const RunOutcome& outcome);
    // After a row was tapped: its bell goes.
    void OnRowTapped(int row);
    void OnListContextMenu(const QPoint& at);
    void OnOpenInBrowser(int row);
    void OnClose(); // stops the runs and saves the list
    void PushTexts();
    // The details of a row of the current tab; withStatus: the status line too.
    void ShowDetails(int row, bool withStatus);
    // Refills the list and selects the row that was selected, when it is still there.
    void RefreshKeepingSelection();
    // A note of the price history's writer that came after the runs' ends.
    void ShowHistoryNote(const QString& note);
    // The parts of the window, made once by the constructor.
    void SetUpDialogs();
    QLayout* NewListArea();
    QLayout* NewStatusRow();
    QLayout* NewDetails();
    void ConnectList();
    void ConnectSession();
    void ConnectNotifier();
    QSize StartSize() const;
    void ShowRunState();
    void ShowFirstStartHint();
    // The window's own state (size, place, tab, columns) in the user's settings.
    void RestoreWindowState();
    void RestoreTab();
    void SaveWindowState() const;
    // Cancels the update runs and waits for them; the WatchList then has no
    // other user, and no notice of a run reaches the window any more.
    void StopRuns();

    // Members in the order of the window's model.
    int initDone = 0;
    int currentTab = 0;
    WatchList watchList;
    QuoteListView* quoteList = nullptr;
    QTabBar* tabControl = nullptr;
    QString statusLine;
    QString detailRight;
    QString detailLeft;
    QString newsDetail;
    CommandBar* commandBar = nullptr;
    QIcon appIcon;
    QIcon rowImages;

    QLabel* statusLabel = nullptr;
    QLabel* detailLeftLabel = nullptr;
    QLabel* detailRightLabel = nullptr;
    QLabel* newsDetailLabel = nullptr;
    QAction* updateAction = nullptr;
    bool initRan = false;
    bool configLoaded = false; // only a loaded configuration is ever saved
    bool closing = false;

    DesktopNotifier* notifier = nullptr;

    MainList* list = nullptr; // the columns and rows of quoteList
    std::unique_ptr<ListRowActions> rowActions;
    int savedTab = 0;

    FirstStartHint* firstStartHint = nullptr;
    std::unique_ptr<RunStateView> runState;
    DesktopPresence* presence = nullptr; // the ticker strip and the tray icon
    bool firstStart = false;
    QList<ConfigFile::ConfigMessage> configMessages; // read with the list, shown once the window is visible
    QString stamps[2];
    QHash<QString, QString> missingReasons; // symbol -> why its figures did not come

    // The runs of the two tabs and their schedule. Declared after watchList:
    // destroyed (and its threads ended) before it.
    std::unique_ptr<UpdateSession> session;
    // Past closes for securities added and for thin histories, in the background.
    class BackgroundHistoryFill* historyFill = nullptr;
    QStringList ListSymbols();
};
