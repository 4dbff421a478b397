#include "MainList.h"

#include "QuoteCellDelegate.h"

#include "HoldingColumns.h"
#include "QuoteListView.h"
#include "history/HistoryRecorder.h"
#include "history/RecentPrices.h"
#include "model/Holdings.h"
#include "model/WatchList.h"
#include "storage/RatesFile.h"
#include "storage/UserSettings.h"
#include "text/FigureText.h"
#include "update/QuoteService.h"

#include <QHeaderView>
#include <QMenu>
#include <QMutexLocker>
#include <QScrollBar>
#include <QSet>
#include <QSettings>

MainList::MainList(QuoteListView* view, WatchList& watchList, std::function<int(int)> scaled)
    : QObject(view), view(view), watchList(watchList), scaled(std::move(scaled)) {
    quoteColumns = QuoteColumns::Standard();
    quoteColumns += HoldingColumns::Columns();
    connect(view->header(), &QHeaderView::sectionResized, this, &MainList::OnColumnResized);
    connect(view, &QuoteListView::SortingChanged, this, &MainList::OnSortingChanged);
}

MainList::~MainList() {
    HistoryRecorder::Instance().RemovePricesListener(this);
    if (recentLoad.joinable())
        recentLoad.join();
}

void MainList::LoadRecentPrices(const QStringList& symbols, std::function<void()> loaded) {
    const QString path = HistoryRecorder::HistoryPath();
    recentChanged = loaded;
    // A run's prices reach the recent prices on the writer's thread, a moment after the run.
    HistoryRecorder::Instance().SetPricesListener(this, [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (recentLoaded.load() && recentChanged && ColumnShown(QStringLiteral("history")))
                    recentChanged();
            },
            Qt::QueuedConnection);
    });
    recentLoad = std::thread([this, symbols, path, loaded = std::move(loaded)] {
        RecentPrices::Instance().Load(path, symbols);
        // Queued to this object, which joins the thread before it goes: the
        // rows take the small charts' data when they are filled.
        QMetaObject::invokeMethod(
            this,
            [this, loaded] {
                // Only the small charts take them: without their column
                // there is nothing to fill again.
                if (ColumnShown(QStringLiteral("history")) && loaded)
                    loaded();
                recentLoaded.store(true);
            },
            Qt::QueuedConnection);
    });
}

void MainList::OfferCurrencyColumn() {
    if (currencyColumnOffered)
        return;
    QSet<QString> currencies;
    {
        QMutexLocker lock(&watchList.Mutex());
        for (const QuoteEntry* e : watchList.entries)
            if (!e->IsCategory() && !e->Quote().currency.isEmpty())
                currencies.insert(e->Quote().currency);
    }
    if (currencies.size() < 2)
        return;
    // Once, like the holdings' columns: the user's later choice stands.
    currencyColumnOffered = true;
    SetColumnShown(HoldingColumns::CurrencyId, true);
    QSettings settings(UserSettings::FilePath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Kurse/CurrencyColumnOffered"), true);
}

bool MainList::OfferHoldingColumns() {
    OfferCurrencyColumn();
    if (holdingColumnsOffered)
        return false;
    bool anyQuantity = false;
    {
        QMutexLocker lock(&watchList.Mutex());
        for (const QuoteEntry* e : watchList.entries)
            anyQuantity = anyQuantity || (!e->IsCategory() && e->Stock().quantity);
    }
    if (!anyQuantity)
        return false;
    holdingColumnsOffered = true;
    SetColumnShown(HoldingColumns::ValueId, true);
    SetColumnShown(HoldingColumns::GainId, true);
    QSettings settings(UserSettings::FilePath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Kurse/HoldingColumnsOffered"), true);
    return true;
}

QString MainList::DepotLine() const {
    DepotValue::Totals totals;
    const QString base = RatesFile::BaseCurrency(); // read before the lock: it reads Settings.ini
    {
        QMutexLocker lock(&watchList.Mutex());
        HoldingColumns::SetDepot(watchList.rates, base);
        for (const QuoteEntry* e : watchList.entries)
            if (!e->IsCategory() && e->Stock().quantity)
                totals.Add(e->symbol, HoldingColumns::HoldingOf(*e));
    }
    return DepotValue::DepotLine(totals, HoldingColumns::DepotCurrency());
}

QString MainList::DayChange() const {
    double change = 0;
    bool any = false;
    const QString base = RatesFile::BaseCurrency(); // read before the lock: it reads Settings.ini
    QMutexLocker lock(&watchList.Mutex());
    for (const QuoteEntry* e : watchList.entries)
        if (!e->IsCategory() && e->Stock().quantity)
            if (const std::optional<double> c = FigureText::Read(e->Quote().change)) {
                // In the depot's currency, like the depot's value; none without a rate.
                const QString& currency = e->Quote().currency;
                const std::optional<double> converted = watchList.rates.Convert(
                    *e->Stock().quantity * *c, currency.isEmpty() ? base : currency, base);
                if (!converted)
                    continue;
                change += *converted;
                any = true;
            }
    return any ? Holdings::GermanSigned(change) : QString();
}

QList<TickerStrip::Entry> MainList::TickerEntries() const {
    QList<TickerStrip::Entry> entries;
    QString category;
    QMutexLocker lock(&watchList.Mutex());
    for (qsizetype i = 0; i < watchList.entries.size(); ++i) {
        const QuoteEntry* e = watchList.entries[i];
        if (e->IsCategory())
            category = QString(e->CategoryName().constData(), e->CategoryName().size());
        if (e->IsCategory() || e->Quote().price.isEmpty())
            continue;
        // The price in its currency where the source told it (as the chart says it).
        QString price = Holdings::GermanPriceText(e->Quote().price);
        if (!e->Quote().currency.isEmpty() && FigureText::Read(e->Quote().price))
            price += QLatin1Char(' ') + e->Quote().currency;
        entries.append({int(i), QString(e->symbol.constData(), e->symbol.size()), price,
                        Holdings::GermanChangeText(e->Quote().change), category});
    }
    return entries;
}

bool MainList::ColumnShown(const QString& id) const {
    for (const QuoteColumn& c : quoteColumns)
        if (c.id == id)
            return !c.optional || shownColumns.contains(id);
    return false;
}

void MainList::SetColumnShown(const QString& id, bool shown) {
    if (shown)
        shownColumns.insert(id);
    else
        shownColumns.remove(id);
    ColumnsChanged();
}

QMenu* MainList::NewColumnMenu(QWidget* parent,
                               const std::function<void(const QString&, bool)>& toggled) const {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("columnMenu"));
    menu->setTitle(QStringLiteral("Spalten"));
    for (const QuoteColumn& c : quoteColumns) {
        if (!c.optional)
            continue;
        QAction* action = menu->addAction(c.header);
        action->setObjectName(QStringLiteral("column_") + c.id);
        action->setCheckable(true);
        action->setChecked(shownColumns.contains(c.id));
        const QString id = c.id;
        connect(action, &QAction::toggled, menu, [toggled, id](bool on) { toggled(id, on); });
    }
    return menu;
}

void MainList::SetHeadingMenu(std::function<QMenu*()> make) {
    QHeaderView* header = view->header();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this, [header, make](const QPoint& at) {
        if (QMenu* menu = make()) {
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(header->mapToGlobal(at));
        }
    });
}

void MainList::ConfigureColumns(int tab) {
    const QSignalBlocker block(view);
    configuringColumns = true;
    // Only the shown columns are in the list's table: a hidden one would cost
    // time and memory on each fill of a long list, and a screen reader would
    // announce it.
    QList<QuoteColumn> columns;
    if (tab == 0) {
        for (const QuoteColumn& c : quoteColumns)
            if (!c.optional || shownColumns.contains(c.id))
                columns.append(c);
    } else {
        QString heading;
        {
            QMutexLocker lock(&watchList.Mutex());
            heading = watchList.newsName;
            newsMerged = NewsRows::Merged(watchList);
        }
        columns = NewsRows::Columns(heading.isEmpty() ? QStringLiteral("Noch keine News definiert") : heading,
                                    newsMerged);
    }
    view->SetColumns(columns);
    // Every width is set, the stretched last one too: a column that stops
    // being the last one gets its own width back.
    columnsOfTab = tab;
    for (int c = 0; c < columns.size(); ++c)
        view->setColumnWidth(c, userWidths.value(WidthKey(c), scaled(columns[c].startWidth)));
    view->setAccessibleName(tab == 0 ? QStringLiteral("Kurse") : QStringLiteral("News"));
    view->SetSortable(tab == 0);
    view->SetEnterOpensChart(tab == 0);
    if (tab == 0) {
        view->Rows().SortBy(sortId, sortOrder);
        view->ShowSorting();
    }
    configuringColumns = false;
}

QString MainList::WidthKey(int column) const {
    const QList<QuoteColumn>& columns = view->Columns();
    if (column < 0 || column >= columns.size())
        return {};
    return (columnsOfTab == 0 ? QStringLiteral("Kurse/") : QStringLiteral("News/")) + columns[column].id;
}

void MainList::OnColumnResized(int column, int, int newWidth) {
    if (configuringColumns || columnsOfTab < 0)
        return;
    // The stretched last column follows the window, not the user: its width
    // is not a choice to keep.
    if (column == view->header()->count() - 1 || newWidth <= 0)
        return;
    userWidths.insert(WidthKey(column), newWidth);
}

void MainList::OnSortingChanged() {
    if (columnsOfTab != 0)
        return;
    sortId = view->Rows().SortColumnId();
    sortOrder = view->Rows().SortOrder();
}

void MainList::Fill(int tab, const QHash<QString, QString>& missing) {
    if (columnsOfTab != tab)
        ConfigureColumns(tab);
    rowsOfTab = tab;
    if (tab == 0)
        FillQuotes(missing);
    else
        FillNews();
}

void MainList::FillQuotes(const QHash<QString, QString>& missing) {
    const QList<QuoteColumn> columns = view->Columns();
    const qsizetype perRow = columns.size();
    QList<int> valued; // the columns with a value for their painter
    int valueAt = -1;  // "Wert": a heading shows its holdings' sum there
    for (int c = 0; c < perRow; ++c) {
        if (columns[c].id == HoldingColumns::ValueId)
            valueAt = c;
        if (columns[c].value)
            valued.append(c);
    }
    QuoteRows rows{int(perRow)};
    // The source of each case of security, named once for the whole list.
    QStringList sources;
    for (int choice = 0; choice <= ServiceChoiceCount; ++choice) {
        QString name;
        for (const ServiceSetting& setting : ServiceSettings)
            if (int(setting.choice) == choice)
                name = SourceNameFor(setting);
        sources << name;
    }
    rows.SetSources(sources);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString base = RatesFile::BaseCurrency(); // read before the lock: it reads Settings.ini
    {
        QMutexLocker lock(&watchList.Mutex());
        HoldingColumns::SetDepot(watchList.rates, base);
        const qsizetype count = watchList.entries.size();
        // A heading shows its holdings' sum under "Wert": the sums first, so
        // that every row's texts go in once, in order.
        QHash<qsizetype, QString> headingValues;
        if (valueAt >= 0) {
            qsizetype heading = -1;
            QList<DepotHolding> below;
            const auto finishHeading = [&] {
                if (heading >= 0)
                    headingValues.insert(heading, HoldingColumns::CategoryValue(below));
            };
            for (qsizetype r = 0; r < count; ++r) {
                const QuoteEntry* e = watchList.entries[r];
                if (e->IsCategory()) {
                    finishHeading();
                    heading = r;
                    below.clear();
                } else if (e->Stock().quantity) {
                    below.append(HoldingColumns::HoldingOf(*e));
                }
            }
            finishHeading();
        }
        rows.Reserve(count, count);
        for (qsizetype r = 0; r < count; ++r) {
            const QuoteEntry* e = watchList.entries[r];
            if (e->IsCategory()) {
                // Headings have no image; the painter draws them on the grey band.
                rows.Append(int(r), true);
                rows.AddText(0, e->CategoryName());
                if (valueAt > 0)
                    rows.AddText(valueAt, headingValues.value(r));
                continue;
            }
            // Grey: the last update did not bring its figures, or they are
            // older than three intervals of the automatic update.
            const auto why = missing.constFind(e->symbol);
            const qint64 fetched = fetchedAt.value(e->symbol, 0);
            const bool old = refreshSeconds > 0 && fetched > 0 && now - fetched > 3 * qint64(refreshSeconds);
            const bool greyed = why != missing.constEnd() || old;
            rows.Append(int(r), false, 1, greyed, e->alertBell);
            rows.SetAge(rows.Size() - 1, fetched, int(ServiceChoiceOf(*e)));
            if (why != missing.constEnd())
                rows.SetToolTip(rows.Size() - 1,
                                QStringLiteral("Beim letzten Update nicht gekommen: ") + why.value());
            else if (old)
                rows.SetToolTip(rows.Size() - 1,
                                QStringLiteral("Älter als drei Abstände der automatischen Aktualisierung."));
            else if (e->Stock().quantity) {
                // What the value in the depot's currency rests on, or why there is none.
                const DepotHolding h = HoldingColumns::HoldingOf(*e);
                if (const QString tip = h.leftOut ? h.reason : h.rateText; !tip.isEmpty())
                    rows.SetToolTip(rows.Size() - 1, tip);
            }
            for (qsizetype k = 0; k < perRow; ++k)
                if (const QuoteColumn& c = columns[k]; c.text)
                    rows.AddText(int(k), c.text(*e));
            for (int c : valued)
                rows.SetValue(rows.Size() - 1, c, columns[c].value(*e));
        }
    }
    FitFigureColumns(columns, rows);
    view->Rows().SetRows(std::move(rows));
}

void MainList::FitFigureColumns(const QList<QuoteColumn>& columns, const QuoteRows& rows) {
    // Each figure column at least as wide as its widest text, so that a window
    // of ordinary size cuts no digit; the last column stretches anyway. Only
    // the longest texts are measured: the digits of a font are equally wide.
    const QFontMetrics metrics = view->fontMetrics();
    const int margins = 2 * QuoteCellDelegate::Margin(metrics);
    const bool before = configuringColumns;
    configuringColumns = true; // a fitted width is not a width the user chose
    for (int c = 0; c + 1 < columns.size() && c < rows.Columns(); ++c) {
        if (!columns[c].figure)
            continue;
        qsizetype longest = 0;
        for (qsizetype r = 0; r < rows.Size(); ++r)
            longest = std::max(longest, rows.Text(r, c).size());
        int widest = 0;
        for (qsizetype r = 0; r < rows.Size(); ++r)
            if (const QString text = rows.Text(r, c); text.size() + 2 > longest)
                widest = std::max(widest, metrics.horizontalAdvance(text));
        if (widest > 0 && widest + margins > view->columnWidth(c))
            view->setColumnWidth(c, widest + margins);
    }
    configuringColumns = before;
}

void MainList::FillNews() {
    QString heading;
    QList<QuoteListModel::Row> rows;
    bool merged = false;
    {
        QMutexLocker lock(&watchList.Mutex());
        heading = watchList.newsName;
        merged = NewsRows::Merged(watchList);
        rows = news.Rows(watchList, merged);
    }
    // The source may have been renamed, or feeds come or gone, since the columns were set up.
    QList<QuoteColumn> columns = view->Columns();
    if (merged != newsMerged ||
        (!columns.isEmpty() &&
         columns[0].header != (heading.isEmpty() ? QStringLiteral("Noch keine News definiert") : heading)))
        ConfigureColumns(1);
    view->Rows().SetRows(std::move(rows));
}

int MainList::SelectedEntry() const {
    return view->EntryAt(view->SelectedRow());
}

int MainList::RefillKeepingSelection(int tab, const QHash<QString, QString>& missing) {
    const int row = view->SelectedRow();
    const QString text = row >= 0 ? view->Text(row, 0) : QString();
    const int scroll = view->verticalScrollBar()->value();
    const int tabBefore = rowsOfTab;
    Fill(tab, missing);
    if (row < 0 || tabBefore != tab)
        return -1;
    // Changed in place, the selection stayed with its row.
    if (const int kept = view->SelectedRow(); kept >= 0 && view->Text(kept, 0) == text)
        return view->EntryAt(kept);
    // The same row when it still holds the same text, else the first row that does.
    int found = -1;
    if (row < view->RowCount() && view->Text(row, 0) == text)
        found = row;
    for (int i = 0; i < view->RowCount() && found < 0; ++i)
        if (view->Text(i, 0) == text)
            found = i;
    if (found < 0)
        return -1;
    refilling = true;
    view->SetCurrentRow(found);
    refilling = false;
    view->verticalScrollBar()->setValue(scroll);
    view->scrollTo(view->Rows().index(found, 0));
    view->viewport()->update();
    return view->EntryAt(found);
}

void MainList::NoteQuoteRun(const QHash<QString, QString>& missing, const QDateTime& at) {
    const qint64 now = at.toSecsSinceEpoch();
    QMutexLocker lock(&watchList.Mutex());
    for (const QuoteEntry* e : watchList.entries)
        if (!e->IsCategory() && !e->Quote().price.isEmpty() && !missing.contains(e->symbol))
            fetchedAt.insert(QString(e->symbol.constData(), e->symbol.size()), now);
}

void MainList::Restore(const QSettings& settings) {
    const QStringList shown = settings.value(QStringLiteral("Kurse/ShownColumns")).toStringList();
    shownColumns = QSet<QString>(shown.begin(), shown.end());
    for (const char* tab : {"Kurse", "News"}) {
        const QString prefix = QString::fromLatin1(tab) + QStringLiteral("/Width/");
        for (const QString& key : settings.allKeys())
            if (key.startsWith(prefix))
                if (const int width = settings.value(key).toInt(); width > 0)
                    userWidths.insert(QString::fromLatin1(tab) + QLatin1Char('/') + key.mid(prefix.size()),
                                      width);
    }
    holdingColumnsOffered = settings.value(QStringLiteral("Kurse/HoldingColumnsOffered"), false).toBool();
    currencyColumnOffered = settings.value(QStringLiteral("Kurse/CurrencyColumnOffered"), false).toBool();
    sortId = settings.value(QStringLiteral("Kurse/SortColumn")).toString();
    sortOrder = settings.value(QStringLiteral("Kurse/SortOrder")).toString() == QLatin1String("down")
                    ? Qt::DescendingOrder
                    : Qt::AscendingOrder;
    ColumnsChanged();
}

void MainList::Save(QSettings& settings) const {
    QStringList shown;
    for (const QuoteColumn& c : quoteColumns)
        if (c.optional && shownColumns.contains(c.id))
            shown << c.id;
    settings.setValue(QStringLiteral("Kurse/ShownColumns"), shown);
    for (auto it = userWidths.cbegin(); it != userWidths.cend(); ++it) {
        const qsizetype slash = it.key().indexOf(QLatin1Char('/'));
        settings.setValue(it.key().left(slash) + QStringLiteral("/Width/") + it.key().mid(slash + 1),
                          it.value());
    }
    settings.setValue(QStringLiteral("Kurse/SortColumn"), sortId);
    settings.setValue(QStringLiteral("Kurse/SortOrder"),
                      sortOrder == Qt::DescendingOrder ? QStringLiteral("down") : QStringLiteral("up"));
}
