#pragma once
#include <QHash>
#include <QString>
#include <functional>

class ChartWindow;
class QPoint;
class QuoteListView;
class SecurityNewsWindow;
class QWidget;
class WatchList;
struct StockData;

// What a row of the main window's list does: its details below the list, its
// chart, its holding and alert marks, its bell, its context menu and the web
// page it opens. Rows are named by their position in the list (the
// WatchList's entries on "Kurse", the headlines on "News"), whatever the
// table's sorting; every access to the WatchList takes its lock.
class ListRowActions {
public:
    ListRowActions(QuoteListView* view, WatchList& watchList, QWidget* window);

    // The texts below the list for a row of the tab; valid false when there is no such row.
    struct Details {
        bool valid = false;
        QString status, left, right, news;
    };
    Details DetailsOf(int tab, int entry, const QHash<QString, QString>& missing) const;

    // The window "Verlauf" of the security at that position; nullptr for a heading.
    ChartWindow* OpenChart(int entry);
    // The headlines of the security at that position; nullptr for a heading.
    SecurityNewsWindow* OpenSecurityNews(int entry);
    // The security's holding and alert marks through run; true when they changed.
    bool EditStockData(int entry, const std::function<bool(const QString&, StockData&)>& run);
    // A tap on the row stops its bell.
    void StopBell(int entry);
    // The context menu of a security's row on "Kurse": what was chosen.
    enum class Choice { None, StockData, Chart, News, MarkRead, MarkAllRead };
    Choice RunContextMenu(const QPoint& at, int* entry);
    // The context menu of a headline's row on "News" when feeds are merged
    // into it: "Gelesen", "Alle als gelesen markieren".
    Choice RunNewsMenu(const QPoint& at, int* entry);

    // The address a row's icon opens; "" when there is no such row (nothing to open at all).
    QString AddressOf(int tab, int entry, bool* exists) const;
    // The search page of a security on the informer search host.
    static QString SearchAddress(const QString& symbol);
    // The address a headline's link opens: relative links resolved against the
    // news page's address; "" when the result is not an http or https address.
    static QString LinkAddress(const QString& link, const QString& newsUrl);
    // Starts the browser with the address as its one argument: the [Browser]
    // Command of Settings.ini when one is set, otherwise the desktop's browser.
    // Shows message 118 when that fails.
    static bool StartBrowser(const QString& address);

private:
    QuoteListView* view;
    WatchList& watchList;
    QWidget* window;
};
