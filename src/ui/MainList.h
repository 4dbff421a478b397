#pragma once
#include "NewsRows.h"
#include "QuoteColumn.h"
#include "TickerStrip.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <atomic>
#include <functional>
#include <thread>

class QMenu;
class QSettings;
class QuoteListView;
class QWidget;
class WatchList;

// The list of the main window as the window uses it: which columns "Kurse"
// shows and how wide the user made them, how "Kurse" is sorted, and the rows
// of the current tab, taken from the WatchList under its lock and handed to
// the list's model. Remembered with the window's state (Kurse/ShownColumns,
// Kurse/Width/ID, News/Width/ID, Kurse/SortColumn, Kurse/SortOrder).
class MainList : public QObject {
    Q_OBJECT
public:
    // scaled: a width in the handheld's pixels at the window's font.
    MainList(QuoteListView* view, WatchList& watchList, std::function<int(int)> scaled);
    ~MainList() override;

    // Reads the recent prices of the list's securities (symbols, as the
    // window lists them once for everything that starts with it) off the
    // window's thread; loaded, and later whenever the history's writer adds
    // a run's prices, fills the rows again while the small charts are shown.
    void LoadRecentPrices(const QStringList& symbols, std::function<void()> loaded);
    bool RecentPricesLoaded() const { return recentLoaded.load(); }

    // "Wert" and "Gewinn" are shown as soon as a security has a quantity
    // (once; after that the user's choice holds). True when they were shown now.
    // Also shows "Währung" once the list holds more than one currency.
    bool OfferHoldingColumns();
    void OfferCurrencyColumn();
    // The holdings' total ("Depot: 12.345,67 · +1.234,56 (+11,1 %)"), "" without holdings.
    QString DepotLine() const;
    // The day's change of the holdings (quantity × change), signed; "" without holdings.
    QString DayChange() const;
    // The securities with a price, in the list's order, for the ticker strip.
    QList<TickerStrip::Entry> TickerEntries() const;

    // The columns "Kurse" can show. A caller that adds or removes one calls
    // ColumnsChanged() and fills the list again.
    QList<QuoteColumn>& ColumnTable() { return quoteColumns; }
    void ColumnsChanged() { columnsOfTab = -1; }
    bool ColumnShown(const QString& id) const;
    // Shows or hides an optional column; the next Fill sets the columns up anew.
    void SetColumnShown(const QString& id, bool shown);
    // A right click on the heading pops up the menu that make builds (nullptr: none).
    void SetHeadingMenu(std::function<QMenu*()> make);
    // The heading's menu: one check box per optional column; toggled calls back.
    QMenu* NewColumnMenu(QWidget* parent, const std::function<void(const QString&, bool)>& toggled) const;

    // Fills the list with the rows of the tab (0 "Kurse", 1 "News"); the rows
    // of securities in missing (symbol -> why) are greyed, with why in their tool tip.
    void Fill(int tab, const QHash<QString, QString>& missing);

    // The first selected row's position in the list, -1 when none.
    int SelectedEntry() const;
    // Fills the list again and selects the row that was selected when it still
    // holds the same text (else the first that does). The selected row's list
    // position, -1 when none.
    int RefillKeepingSelection(int tab, const QHash<QString, QString>& missing);
    // The selection is being put back after a fill: not the user's choice.
    bool Refilling() const { return refilling; }

    // The News tab's rows beyond the news source: read state and details.
    NewsRows& News() { return news; }

    // After a quote run: the securities with figures that are not in missing
    // came at the time given (the run's end).
    void NoteQuoteRun(const QHash<QString, QString>& missing,
                      const QDateTime& at = QDateTime::currentDateTime());
    // Figures older than three of these intervals are shown grey; 0: never.
    void SetRefreshInterval(int seconds) { refreshSeconds = seconds; }

    void Restore(const QSettings& settings);
    void Save(QSettings& settings) const;

private:
    void ConfigureColumns(int tab);
    void FillQuotes(const QHash<QString, QString>& missing);
    void FillNews();
    void FitFigureColumns(const QList<QuoteColumn>& columns, const QuoteRows& rows);
    void OnColumnResized(int column, int oldWidth, int newWidth);
    void OnSortingChanged();
    QString WidthKey(int column) const;

    QuoteListView* view;
    WatchList& watchList;
    std::function<int(int)> scaled;
    QList<QuoteColumn> quoteColumns;
    QSet<QString> shownColumns;     // the optional columns of "Kurse" that are shown
    QHash<QString, int> userWidths; // "tab/column id" -> width the user gave it
    int columnsOfTab = -1;          // the tab whose columns the list has
    int rowsOfTab = -1;             // the tab whose rows the list has
    bool configuringColumns = false;
    bool refilling = false;
    NewsRows news;
    bool newsMerged = false; // the News tab shows "Zeit" and "Quelle"
    QString sortId;          // how "Kurse" is sorted; "" the list's order
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
    bool holdingColumnsOffered = false;
    QHash<QString, qint64> fetchedAt; // symbol -> when its figures came (seconds since 1970)
    int refreshSeconds = 0;
    bool currencyColumnOffered = false;
    std::thread recentLoad;
    std::atomic<bool> recentLoaded{false};
    std::function<void()> recentChanged; // fills the rows again when the small charts show
};
