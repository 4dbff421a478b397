/*
 * Turns a row position into what the user gets for it: detail texts, a chart or news window, an
 * edited holding, a menu choice or an address in the browser. A call checks the position and reads
 * the shared list under its lock, then lets the lock go before it opens a window, a menu or an
 * editor, since those can stay open while an update run needs the lock. The menus only report a
 * choice and the position; the caller then passes that position back to the matching method.
 * Addresses are built first and handed to the browser in a separate step.
 */
#include "ListRowActions.h"

#include "NewsRows.h"

#include "BrowserCommand.h"
#include "ChartWindow.h"
#include "QuoteListView.h"
#include "SecurityNewsWindow.h"
#include "history/HistoryRecorder.h"
#include "model/Message.h"
#include "model/StringTable.h"
#include "model/WatchList.h"
#include "storage/Settings.h"
#include "text/FigureText.h"
#include "text/Links.h"

#include <QDesktopServices>
#include <QMenu>
#include <QMutexLocker>
#include <QProcess>
#include <QUrl>

namespace {
// Ends in an open query parameter, so the symbol has to be the last thing appended.
const QString SearchPath = QStringLiteral(
    "/de/suche/main.html?searchButton=Exakt&XsearchWPArt=UKN&XsearchBoersen=UKN&Xlistlength=40&searchfor=");
} // namespace

// Keeps a borrowed view, list and window and deletes none of them, so the three must outlive this
// object.
ListRowActions::ListRowActions(QuoteListView* view, WatchList& watchList, QWidget* window)
    : view(view), watchList(watchList), window(window) {}

ListRowActions::Details ListRowActions::DetailsOf(int tab, int row,
                                                  const QHash<QString, QString>& missing) const {
    // Starts out invalid, so the early returns for a position outside the list need no text of
    // their own.
    Details d;
    QMutexLocker lock(&watchList.Mutex());
    // Tab 1 shows headlines; any other value is read as the quote list.
    if (tab == 1) {
        if (row < 0 || row >= watchList.newsItems.size())
            return d;
        d.news = NewsRows::DetailText(*watchList.newsItems[row], NewsRows::Merged(watchList));
        d.valid = true;
        return d;
    }
    if (row < 0 || row >= watchList.entries.size())
        return d;
    // The pointer belongs to the list and is used only while the lock above is held.
    const QuoteEntry* e = watchList.entries[row];
    // An empty price means no quote has arrived. A heading has none either and gets an empty
    // status instead of the "no data" text.
    if (e->Quote().price.isEmpty()) {
        d.status = e->IsCategory() ? QString() : LoadText(IDS_NO_DATA_YET);
    } else {
        d.status = e->Quote().name;
        // Left always has three lines. Right has three too, or four when the quote names its
        // source, and each line carries its own line break.
        d.left = QStringLiteral("Zeit: ") + e->Quote().time + QLatin1Char('\n') + QStringLiteral("Hoch: ") +
                 e->Quote().high + QLatin1Char('\n') + QStringLiteral("Tief: ") + e->Quote().low +
                 QLatin1Char('\n');
        d.right = QStringLiteral("WKN: ") + e->Quote().wkn + QLatin1Char('\n') + QStringLiteral("Eröff.: ") +
                  e->Quote().openPrice + QLatin1Char('\n') + QStringLiteral("Vortag: ") +
                  e->Quote().previousClose + QLatin1Char('\n');
        // A source of a [Services] list says that it delivered them.
        if (!e->Quote().source.isEmpty())
            d.right += QStringLiteral("Quelle: ") + e->Quote().source + QLatin1Char('\n');
    }
    // A greyed row says why its figures did not come.
    if (const QString why = e->IsCategory() ? QString() : missing.value(e->symbol); !why.isEmpty())
        d.status += QStringLiteral("\nKeine neuen Zahlen beim letzten Update. ") + why;
    // A row without a quote is valid too: its empty left and right texts clear what the caller
    // showed for the row before.
    d.valid = true;
    return d;
}

ChartWindow* ListRowActions::OpenChart(int row) {
    if (row < 0)
        return nullptr;
    ChartWindow::Security security;
    {
        // The upper bound is checked under the lock together with the read, so the list cannot
        // shrink between the two.
        QMutexLocker lock(&watchList.Mutex());
        if (row >= watchList.entries.size() || watchList.entries[row]->IsCategory())
            return nullptr;
        const QuoteEntry& e = *watchList.entries[row];
        // Building from pointer and length copies the characters, so the chart's texts share no
        // storage with the entry once the lock is released.
        security.symbol = QString(e.symbol.constData(), e.symbol.size());
        security.name = QString(e.Quote().name.constData(), e.Quote().name.size());
        security.price = QString(e.Quote().price.constData(), e.Quote().price.size());
        security.currency = QString(e.Quote().currency.constData(), e.Quote().currency.size());
        // The previous close is stored as text. Only a figure above zero becomes a mark; otherwise
        // the mark keeps its initial value.
        const double previous = FigureText::Value(e.Quote().previousClose);
        if (previous > 0)
            security.marks.previousClose = previous;
        security.marks.buyPrice = e.Stock().buyPrice;
        security.marks.alerts = e.Stock().alerts;
    }
    // The window deletes itself on closing, so the returned pointer is only good until then and
    // the caller must not delete it.
    auto* chart = new ChartWindow(security, HistoryRecorder::HistoryPath(), window);
    chart->setAttribute(Qt::WA_DeleteOnClose);
    chart->show();
    return chart;
}

SecurityNewsWindow* ListRowActions::OpenSecurityNews(int row) {
    QString symbol, name;
    {
        QMutexLocker lock(&watchList.Mutex());
        if (row < 0 || row >= watchList.entries.size() || watchList.entries[row]->IsCategory())
            return nullptr;
        symbol = watchList.entries[row]->symbol;
        name = watchList.entries[row]->Quote().name;
    }
    // The title is "Name (SYM)", for example "Muster" and "MUS" give "Muster (MUS)"; without a
    // name it is the symbol alone.
    auto* news = new SecurityNewsWindow(
        symbol, name.isEmpty() ? symbol : name + QStringLiteral(" (") + symbol + u')', window);
    news->setAttribute(Qt::WA_DeleteOnClose);
    news->show();
    return news;
}

bool ListRowActions::EditStockData(int row, const std::function<bool(const QString&, StockData&)>& run) {
    QString symbol;
    // The editor works on this copy with the lock released. If it returns false, the copy is
    // dropped and the entry stays as it was.
    StockData data;
    {
        QMutexLocker lock(&watchList.Mutex());
        if (row < 0 || row >= watchList.entries.size() || watchList.entries[row]->IsCategory())
            return false;
        symbol = watchList.entries[row]->symbol;
        data = watchList.entries[row]->GetStockData();
    }
    if (!run || !run(symbol, data))
        return false;
    // By symbol: an automatic update may have run meanwhile, but only the
    // editor moves entries, and it cannot be open at the same time.
    QMutexLocker lock(&watchList.Mutex());
    for (QuoteEntry* e : watchList.entries)
        if (!e->IsCategory() && e->symbol == symbol) {
            e->SetStockData(data);
            break;
        }
    return true;
}

void ListRowActions::StopBell(int row) {
    if (row < 0)
        return;
    bool rang = false;
    {
        QMutexLocker lock(&watchList.Mutex());
        if (row < watchList.entries.size()) {
            // Remembers whether the bell was ringing, so that a tap on a silent row does not touch
            // the table.
            rang = watchList.entries[row]->alertBell;
            watchList.entries[row]->alertBell = false;
        }
    }
    QuoteListModel& rows = view->Rows();
    // The table may be sorted differently from the list, so the entry's position is translated
    // first; a negative result means there is no table row to change.
    if (const int at = rows.RowOfEntry(row); rang && at >= 0)
        rows.setData(rows.index(at, 0), false, QuoteListModel::BellRole);
}

ListRowActions::Choice ListRowActions::RunContextMenu(const QPoint& at, int* entry) {
    const QModelIndex index = view->indexAt(at);
    *entry = view->EntryAt(index.row());
    // The position has already been written here, even for a heading or empty space, so the caller
    // must go by the returned choice.
    if (!index.isValid() || *entry < 0 || index.data(QuoteListModel::CategoryRole).toBool())
        return Choice::None;
    QMenu menu(window);
    menu.setObjectName(QStringLiteral("rowMenu"));
    QAction* edit = menu.addAction(QStringLiteral("&Bestand und Alarm…"));
    edit->setObjectName(QStringLiteral("stockDataAction"));
    QAction* history = menu.addAction(QStringLiteral("&Verlauf…"));
    history->setObjectName(QStringLiteral("historyAction"));
    QString symbol;
    {
        QMutexLocker lock(&watchList.Mutex());
        if (*entry < watchList.entries.size())
            symbol = watchList.entries[*entry]->symbol;
    }
    QAction* news = menu.addAction(QStringLiteral("&Nachrichten zu %1…").arg(symbol));
    news->setObjectName(QStringLiteral("securityNewsAction"));
    // Told by the actions themselves: they may be triggered without a click.
    Choice choice = Choice::None;
    // The handlers write to a local variable by reference, which holds because exec below blocks
    // until the menu closes. Closing it without a pick leaves None.
    QObject::connect(edit, &QAction::triggered, [&choice] { choice = Choice::StockData; });
    QObject::connect(history, &QAction::triggered, [&choice] { choice = Choice::Chart; });
    QObject::connect(news, &QAction::triggered, [&choice] { choice = Choice::News; });
    // The point is relative to the viewport, as indexAt above expects, and has to be mapped to the
    // screen for the menu.
    menu.exec(view->viewport()->mapToGlobal(at));
    return choice;
}

ListRowActions::Choice ListRowActions::RunNewsMenu(const QPoint& at, int* entry) {
    *entry = view->EntryAt(view->indexAt(at).row());
    {
        // The inner block ends the lock before the menu opens; exec would otherwise hold it for as
        // long as the user hesitates.
        QMutexLocker lock(&watchList.Mutex());
        if (!NewsRows::Merged(watchList))
            return Choice::None; // the news source alone: its list as it always was
    }
    QMenu menu(window);
    menu.setObjectName(QStringLiteral("newsRowMenu"));
    QAction* read = menu.addAction(QStringLiteral("&Gelesen"));
    read->setObjectName(QStringLiteral("markReadAction"));
    // Needs a headline under the pointer, while marking all also works from empty space, where the
    // position is negative.
    read->setEnabled(*entry >= 0);
    QAction* all = menu.addAction(QStringLiteral("&Alle als gelesen markieren"));
    all->setObjectName(QStringLiteral("markAllReadAction"));
    Choice choice = Choice::None;
    QObject::connect(read, &QAction::triggered, [&choice] { choice = Choice::MarkRead; });
    QObject::connect(all, &QAction::triggered, [&choice] { choice = Choice::MarkAllRead; });
    menu.exec(view->viewport()->mapToGlobal(at));
    return choice;
}

// Separates two cases the caller treats differently: exists is false for a missing row, which is
// ignored, while an existing headline with an unusable link gives an empty address, which
// StartBrowser reports as a failure.
QString ListRowActions::AddressOf(int tab, int row, bool* exists) const {
    QMutexLocker lock(&watchList.Mutex());
    if (tab == 1) {
        *exists = row >= 0 && row < watchList.newsItems.size();
        return *exists ? LinkAddress(watchList.newsItems[row]->link, watchList.newsUrl) : QString();
    }
    *exists = row >= 0 && row < watchList.entries.size();
    return *exists ? SearchAddress(watchList.entries[row]->symbol) : QString();
}

QString ListRowActions::SearchAddress(const QString& symbol) {
    return QStringLiteral("http://") + Settings::Authority(QStringLiteral("Search"), Settings::InformerPort) +
           SearchPath + symbol;
}

QString ListRowActions::LinkAddress(const QString& link, const QString& newsUrl) {
    const QUrl url = Links::Resolve(QUrl(newsUrl, QUrl::TolerantMode), link);
    // The scheme is taken from the resolved address, so a relative link passes on the strength of
    // the news page's scheme, while a mailto link gives an empty result.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    // An absolute link goes to the browser as it was written.
    return QUrl(link, QUrl::TolerantMode).isRelative() ? url.toString(QUrl::FullyEncoded) : link;
}

// True means that the program or the desktop accepted the start, not that the page was loaded.
bool ListRowActions::StartBrowser(const QString& address) {
    const QString command = BrowserCommand::Configured();
    bool started = false;
    if (!address.isEmpty()) {
        if (!command.isEmpty()) {
            // The program with its own options and the address as one argument, no shell.
            QStringList arguments = BrowserCommand::Arguments(command, address);
            // The first item is the program and the rest are its arguments; an empty list must not
            // reach takeFirst and counts as a failed start.
            if (!arguments.isEmpty()) {
                const QString program = arguments.takeFirst();
                started = QProcess::startDetached(program, arguments);
            }
        } else {
            started = QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode));
        }
    }
    // One message covers an empty address, a command that yields no arguments and a start that
    // failed.
    if (!started)
        ShowMessage(LoadText(IDS_BROWSER_FAILED), MessageIcon::None, MessageButtons::Ok);
    return started;
}
