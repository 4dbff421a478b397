/*
 * Edits the watch list in place: add, head, remove, move, import and undo take effect at once. A
 * list row's number is the entry's position in the WatchList, so handlers pass MarkedRow straight
 * on. Each change runs the same course: Remember records the state, the list is changed under its
 * lock, Settle drops the record if nothing differed and sets the undo button, and FillEntryList
 * shows the result. Refilling loses the mark, so a handler that needs the row reads it first and
 * sets it again afterwards. The form below the list follows the mark and writes back through
 * StoreFormData.
 */
#include "WatchListDialog.h"

#include "GermanFileColumns.h"
#include "Pictures.h"
#include "SecuritySearchPanel.h"
#include "StockDataForm.h"
#include "model/Message.h"
#include "model/ProgramDirectory.h"
#include "model/QuoteEntry.h"
#include "model/StringTable.h"
#include "model/WatchList.h"
#include "storage/ConfigFile.h"
#include "text/TextOps.h"
#include "update/QuoteService.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMutexLocker>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

// Locking: the window's update runs may still be writing figures while the
// editor is open, so every look at or change of the list holds the
// WatchList's lock, and never longer than the one operation. The import
// takes the lock itself and may show a message, so it is called without it.

WatchListDialog::WatchListDialog(WatchList* watchList, QWidget* parent)
    : QDialog(parent), watchList(watchList) {
    // Both actions are held as callables that can be replaced, and are tested for emptiness before
    // they are called.
    pickImportFile = [this] { return DefaultPickImportFile(); };
    showInputPanel = [] { QGuiApplication::inputMethod()->show(); };

    setWindowTitle(QStringLiteral("Kursauswahl"));

    auto* grid = new QGridLayout;
    auto* label = new QLabel(QStringLiteral("Ausgewählte\nWerte:"), this);
    grid->addWidget(label, 0, 0, Qt::AlignLeft | Qt::AlignBottom);
    grid->addWidget(Pictures::NewBanner(this), 0, 1, Qt::AlignRight | Qt::AlignTop);

    entryList = new QListWidget(this);
    entryList->setObjectName(QStringLiteral("entryList"));
    // MarkedRow takes the first selected item as the marked one, which relies on there being at
    // most one.
    entryList->setSelectionMode(QAbstractItemView::SingleSelection);
    entryList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    entryList->installEventFilter(this);
    label->setBuddy(entryList);
    grid->addWidget(entryList, 1, 0);
    // Beyond the handheld's editor: the marked security's holding and alert marks.
    stockForm = new StockDataForm(this);
    grid->addWidget(stockForm, 2, 0, 1, 2);
    connect(entryList, &QListWidget::itemSelectionChanged, this, &WatchListDialog::ShowMarkedData);
    connect(stockForm, &StockDataForm::Edited, this, &WatchListDialog::StoreFormData);

    auto* side = new QVBoxLayout;
    newEdit = new QLineEdit(this);
    newEdit->setObjectName(QStringLiteral("newEdit"));
    newEdit->setPlaceholderText(QStringLiteral("z. B. 123456.FSE, ABCD.ETR, MSFT"));
    newEdit->setAccessibleName(QStringLiteral("Neuer Wert oder neue Kategorie"));
    newEdit->setMinimumWidth(newEdit->fontMetrics().horizontalAdvance(newEdit->placeholderText()) +
                             newEdit->fontMetrics().averageCharWidth() * 3);
    newEdit->installEventFilter(this);
    side->addWidget(newEdit);

    // Makes a button, wires its click to a member function and puts it below the previous one in
    // the side column, so the order of the calls is the order on the screen.
    auto addButton = [&](const QString& text, const char* name, void (WatchListDialog::*handler)()) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(QLatin1String(name));
        connect(button, &QPushButton::clicked, this, handler);
        side->addWidget(button);
        return button;
    };
    addButton(QStringLiteral("Neuer Wert"), "newValueButton", &WatchListDialog::OnNewValue);
    addButton(QStringLiteral("Neue Kategorie"), "newCategoryButton", &WatchListDialog::OnNewCategory);
    addButton(QStringLiteral("Entfernen"), "removeButton", &WatchListDialog::OnRemove);
    addButton(QStringLiteral("Alle entfernen"), "removeAllButton", &WatchListDialog::OnRemoveAll);
    side->addSpacing(fontMetrics().height() / 2);

    // The up/down pair: the upper arrow reports -1, the lower one +1.
    moveButtons = new QWidget(this);
    moveButtons->setObjectName(QStringLiteral("moveButtons"));
    auto* arrows = new QVBoxLayout(moveButtons);
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    upButton = new QToolButton(moveButtons);
    upButton->setObjectName(QStringLiteral("moveUpButton"));
    upButton->setArrowType(Qt::UpArrow);
    // Holding the arrow keeps moving the same entry, because OnMove marks it again in its new row.
    upButton->setAutoRepeat(true);
    upButton->setAccessibleName(QStringLiteral("Nach oben"));
    downButton = new QToolButton(moveButtons);
    downButton->setObjectName(QStringLiteral("moveDownButton"));
    downButton->setArrowType(Qt::DownArrow);
    downButton->setAutoRepeat(true);
    downButton->setAccessibleName(QStringLiteral("Nach unten"));
    for (QToolButton* b : {upButton, downButton}) {
        // A click leaves the focus where it was, while Tab still reaches the arrows for the key
        // handling in eventFilter.
        b->setFocusPolicy(Qt::TabFocus);
        b->installEventFilter(this);
        arrows->addWidget(b);
    }
    connect(upButton, &QToolButton::clicked, this, [this] { OnMove(-1); });
    connect(downButton, &QToolButton::clicked, this, [this] { OnMove(+1); });
    auto* moveRow = new QHBoxLayout;
    moveRow->addWidget(moveButtons);
    moveRow->addWidget(new QLabel(QStringLiteral("Markierten\nWert\nverschieben"), this), 1);
    side->addLayout(moveRow);

    side->addStretch(1);
    addButton(QStringLiteral("Kursliste importieren"), "importButton", &WatchListDialog::OnImport);
    grid->addLayout(side, 1, 1);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(1, 1);

    // Every change is made at once: the dialog is closed, not confirmed or
    // cancelled; "Rückgängig" takes the changes back, step by step.
    auto* buttons = new QDialogButtonBox(this);
    undoButton = buttons->addButton(QStringLiteral("Rückgängig"), QDialogButtonBox::ActionRole);
    undoButton->setObjectName(QStringLiteral("undoButton"));
    undoButton->setToolTip(QStringLiteral("Den letzten Schritt zurücknehmen (Strg+Z)"));
    undoButton->setEnabled(false);
    // Keeps Enter pressed elsewhere in the dialog from setting off this button; the close button
    // is treated the same way.
    undoButton->setAutoDefault(false);
    connect(undoButton, &QPushButton::clicked, this, &WatchListDialog::OnUndo);
    QPushButton* closeButton = buttons->addButton(QStringLiteral("Schließen"), QDialogButtonBox::AcceptRole);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* undoKey = new QShortcut(QKeySequence::Undo, this);
    // The shortcut stays active while the button is disabled; OnUndo then finds nothing to take
    // back and returns.
    connect(undoKey, &QShortcut::activated, this, &WatchListDialog::OnUndo);

    // Beyond the handheld's editor: find a security by name, ticker, ISIN or WKN.
    searchPanel = new SecuritySearchPanel(this);
    connect(searchPanel, &SecuritySearchPanel::MatchChosen, this, &WatchListDialog::OnAddMatch);

    auto* top = new QVBoxLayout(this);
    top->addLayout(grid, 1);
    top->addWidget(searchPanel, 1);
    top->addWidget(buttons);

    const QFontMetrics fm = fontMetrics();
    resize(fm.averageCharWidth() * 64, fm.height() * 36);

    // Comes last because it needs the list, the input field and their fonts.
    FillEntryList();
}

WatchListDialog::~WatchListDialog() = default;

int WatchListDialog::MarkedRow() const {
    // The selected row, not merely the current one: a list that gets the focus
    // makes its first row current without marking it.
    const QList<QListWidgetItem*> selected = entryList->selectedItems();
    return selected.isEmpty() ? -1 : entryList->row(selected.first());
}

// Copies the texts under the lock and builds the widgets after releasing it, so an update run does
// not wait for the display. Headings and securities each give one row in list order, which keeps
// row numbers and entry positions equal.
void WatchListDialog::FillEntryList() {
    if (!watchList)
        return;
    QStringList rows;
    {
        QMutexLocker lock(&watchList->Mutex());
        rows.reserve(watchList->entries.size());
        for (const QuoteEntry* entry : watchList->entries)
            rows.append(entry->IsCategory() ? entry->CategoryName() : entry->symbol);
    }
    entryList->clear();
    entryList->addItems(rows);
    // Wide enough for the longest text (a heading, say), up to half the screen.
    int widest = entryList->fontMetrics().horizontalAdvance(QStringLiteral("123456.FSE"));
    for (const QString& row : std::as_const(rows))
        widest = std::max(widest, entryList->fontMetrics().horizontalAdvance(row));
    const int limit = screen() ? screen()->availableGeometry().width() / 2 : 600;
    // A longest text of 300 pixels, a frame of 1 and a scroll bar of 16 ask for 300 + 2 + 16 + 12
    // = 330. On a screen 1920 wide the cap is 960.
    entryList->setMinimumWidth(std::min(limit, widest + 2 * entryList->frameWidth() +
                                                   entryList->verticalScrollBar()->sizeHint().width() + 12));
    // After a successful addition newText is empty, so this clears the field.
    newEdit->setText(newText);
}

// Copies the marked security's data under the lock and shows it afterwards. With no mark, a
// heading or a row past the list's end the symbol stays empty, which clears and disables the form.
void WatchListDialog::ShowMarkedData() {
    const int marked = MarkedRow();
    QString symbol;
    StockData data;
    if (watchList && marked >= 0) {
        QMutexLocker lock(&watchList->Mutex());
        if (marked < watchList->entries.size() && !watchList->entries[marked]->IsCategory()) {
            symbol = watchList->entries[marked]->symbol;
            data = watchList->entries[marked]->GetStockData();
        }
    }
    stockForm->Show(symbol, data);
}

// Runs when a field is left after a change. Input that cannot be read is reported and nothing is
// stored. Otherwise the first security with the form's symbol gets the data; if it equals what was
// there, Settle removes the undo step again.
void WatchListDialog::StoreFormData() {
    if (!watchList || stockForm->Symbol().isEmpty())
        return;
    QString problem;
    const std::optional<StockData> data = stockForm->Data(&problem);
    if (!data) {
        ShowMessage(problem, MessageIcon::Warning, MessageButtons::Ok);
        return;
    }
    // By symbol, not by row: the form may still show a security whose row moved.
    Remember();
    {
        QMutexLocker lock(&watchList->Mutex());
        for (QuoteEntry* e : watchList->entries)
            if (!e->IsCategory() && e->symbol == stockForm->Symbol()) {
                e->SetStockData(*data);
                break;
            }
    }
    Settle();
}

// Belongs before a change, with Settle after it. Both take the lock themselves, so handlers call
// them outside their own locked block.
void WatchListDialog::Remember() {
    QMutexLocker lock(&watchList->Mutex());
    undo.Remember(*watchList);
}

// A refused move or a symbol already listed changes nothing, and without this check would leave an
// undo step with no visible effect.
void WatchListDialog::Settle() {
    {
        QMutexLocker lock(&watchList->Mutex());
        undo.DropIfUnchanged(*watchList);
    }
    undoButton->setEnabled(undo.CanUndo());
}

void WatchListDialog::OnUndo() {
    if (!watchList)
        return;
    {
        QMutexLocker lock(&watchList->Mutex());
        if (!undo.Undo(*watchList))
            return;
    }
    FillEntryList();
    // The refilled list has no marked row, so this clears the form, which might still show figures
    // that were just undone.
    ShowMarkedData();
    undoButton->setEnabled(undo.CanUndo());
}

// Returns the message for the user, or an empty string when the symbol will do. Blanks around it
// are trimmed, so " MSFT " passes and "MS FT" does not.
QString WatchListDialog::SymbolProblem(const QString& typed) {
    const QString symbol = TextOps::Trim(typed);
    if (symbol.isEmpty())
        return QStringLiteral("Bitte ein Kürzel eingeben, zum Beispiel 123456.FSE oder MSFT.");
    for (const QChar c : symbol)
        if (TextOps::IsBlank(c, TextOps::Blanks::CLocale) || c.isSpace())
            return QStringLiteral("Ein Kürzel enthält keine Leerzeichen: „%1“.").arg(symbol);
    return {};
}

// Works on an entry of its own that has nothing but the symbol, so the list's lock is not needed.
// One setting with the matching choice and a source name is enough for an empty result, meaning no
// warning.
QString WatchListDialog::NotFetchedText(const QString& symbol) {
    QuoteEntry probe;
    probe.symbol = symbol;
    const ServiceChoice choice = ServiceChoiceOf(probe);
    for (const ServiceSetting& setting : ServiceSettings)
        if (setting.choice == choice && !SourceNameFor(setting).isEmpty())
            return {};
    const QString exchange = probe.GetExchange();
    // Both parts go in with one call of arg, so a "%2" typed in the symbol is not taken for a
    // place mark.
    return QStringLiteral("„%1“ wurde hinzugefügt, wird aber nicht abgerufen: kein Kursdienst bedient %2.")
        .arg(symbol, exchange.isEmpty() ? QStringLiteral("dieses Kürzel")
                                        : QStringLiteral("den Börsenplatz „%1“").arg(exchange));
}

// Checks the typed text, then adds the symbol or finds it. A rejected or already listed symbol
// stays in the field, since newText is cleared and the list refilled only after an addition.
void WatchListDialog::OnNewValue() {
    newText = newEdit->text();
    if (newText.isEmpty() || !watchList)
        return;
    if (const QString problem = SymbolProblem(newText); !problem.isEmpty()) {
        ShowMessage(problem, MessageIcon::Warning, MessageButtons::Ok);
        newEdit->setFocus();
        return;
    }
    const QString symbol = TextOps::Trim(newText);
    qsizetype index;
    bool added;
    QString upper;
    Remember();
    {
        QMutexLocker lock(&watchList->Mutex());
        // Comparing the sizes tells a new entry from a found one, as the returned index is valid
        // in both cases.
        const qsizetype before = watchList->entries.size();
        index = watchList->FindOrAddStock(symbol);
        added = watchList->entries.size() > before;
        // Taken from the entry, so the messages show the symbol as the list holds it. It is copied
        // under the lock and used after it.
        upper = watchList->entries[index]->symbol;
    }
    Settle();
    if (!added) {
        // The one already there is marked, and the typed text stays to be mended.
        entryList->setCurrentRow(int(index));
        entryList->scrollToItem(entryList->item(int(index)));
        ShowMessage(QStringLiteral("„%1“ ist schon in der Liste.").arg(upper), MessageIcon::Information,
                    MessageButtons::Ok);
        return;
    }
    newText.clear();
    FillEntryList();
    entryList->scrollToItem(entryList->item(int(index)));
    if (const QString warning = NotFetchedText(upper); !warning.isEmpty())
        ShowMessage(warning, MessageIcon::Information, MessageButtons::Ok);
}

// The counterpart of OnNewValue for a search result: it passes the marked row along as the place
// to insert, marks the entry afterwards and reports in the panel instead of a message box.
void WatchListDialog::OnAddMatch(const SearchMatch& match) {
    if (!watchList)
        return;
    if (const QString problem = SymbolProblem(match.symbol); !problem.isEmpty()) {
        searchPanel->ShowNote(problem);
        return;
    }
    // Read before the refill, which takes the mark away; -1 stands for no mark.
    const int marked = MarkedRow();
    qsizetype index;
    bool added;
    QString upper;
    Remember();
    {
        QMutexLocker lock(&watchList->Mutex());
        const qsizetype before = watchList->entries.size();
        index = watchList->FindOrInsertStock(TextOps::Trim(match.symbol), marked);
        added = watchList->entries.size() > before;
        QuoteEntry* entry = watchList->entries[index];
        upper = entry->symbol;
        // Shown under "Bezeichnung" until the first quote brings the service's name.
        if (added && !match.name.isEmpty())
            entry->EditQuote().name = match.name;
    }
    Settle();
    // When the security was already there the rows are still right, and only the mark moves.
    if (added)
        FillEntryList();
    entryList->setCurrentRow(int(index));
    entryList->scrollToItem(entryList->item(int(index)));
    if (!added) {
        searchPanel->ShowNote(QStringLiteral("„%1“ ist schon in der Liste.").arg(upper));
        return;
    }
    const QString warning = NotFetchedText(upper);
    searchPanel->ShowNote(warning.isEmpty() ? QStringLiteral("„%1“ wurde hinzugefügt.").arg(upper) : warning);
}

// Unlike a symbol, a heading may contain blanks, so SymbolProblem is not asked and the text goes
// in as typed.
void WatchListDialog::OnNewCategory() {
    newText = newEdit->text();
    if (newText.isEmpty() || !watchList)
        return;
    const int marked = MarkedRow();
    Remember();
    {
        QMutexLocker lock(&watchList->Mutex());
        watchList->InsertCategory(newText, marked);
    }
    Settle();
    newText.clear();
    FillEntryList();
}

// Reached from the button and from the Delete key in the list. Afterwards a row is current but
// none is marked, so a second Delete does nothing until the user marks one. With the last of three
// rows removed, min(2, 1) makes row 1 current.
void WatchListDialog::OnRemove() {
    const int marked = MarkedRow();
    if (marked < 0 || !watchList)
        return;
    Remember();
    {
        QMutexLocker lock(&watchList->Mutex());
        watchList->RemoveEntry(marked);
    }
    Settle();
    FillEntryList();
    // The row that took the removed one's place is current, unmarked: the
    // keys move on from there (refilled, the list would start again at the top).
    if (entryList->count() > 0)
        entryList->setCurrentRow(std::min(marked, entryList->count() - 1), QItemSelectionModel::NoUpdate);
}

void WatchListDialog::OnRemoveAll() {
    if (!watchList)
        return;
    // Asked before the lock is taken, so updates go on while the question is open.
    if (ShowMessage(LoadText(IDS_DELETE_ALL), MessageIcon::Question, MessageButtons::YesNo) !=
        MessageResult::Yes)
        return;
    Remember();
    {
        QMutexLocker lock(&watchList->Mutex());
        watchList->RemoveAllEntries();
    }
    Settle();
    FillEntryList();
}

// Moves the marked entry by exchanging it with its neighbour. From row 0 a step of -1 gives target
// -1: the exchange is refused, Settle drops the recorded step, and list and mark stay as they are.
void WatchListDialog::OnMove(int step) {
    const int marked = MarkedRow();
    if (marked < 0 || !watchList)
        return;
    const int target = marked + step;
    bool moved = false;
    Remember();
    {
        QMutexLocker lock(&watchList->Mutex());
        moved = watchList->ExchangeEntries(marked, target); // false past either end
    }
    Settle();
    if (!moved)
        return;
    FillEntryList();
    // The refill removed the mark; setting it on the new row lets the next click or repeat carry
    // the same entry further.
    entryList->setCurrentRow(target);
}

void WatchListDialog::OnImport() {
    if (!watchList)
        return;
    const QString path = pickImportFile ? pickImportFile() : QString();
    if (path.isEmpty())
        return;
    // Recorded before the file is read, so one undo step covers the whole import; an import that
    // leaves the list unchanged leaves no step.
    Remember();
    ConfigFile(*watchList).ImportQuoteList(path);
    Settle();
    FillEntryList();
}

// An empty string stands for a cancelled choice, and OnImport then stops before it touches the
// list.
QString WatchListDialog::DefaultPickImportFile() {
    QFileDialog dialog(this, LoadText(IDS_IMPORT_TITLE), ProgramDirectory());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("Kurslisten (*.tkl)"), QStringLiteral("Alle Dateien (*)")});
    GermanFileColumns::Install(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

// Watches the input field, the list and the two arrows. Keys acted on here return true and go no
// further; other events, the focus event included, continue to their widget.
bool WatchListDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == newEdit && event->type() == QEvent::FocusIn) {
        if (showInputPanel)
            showInputPanel();
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter would end the dialog and lose the typed symbol: it adds it instead.
        if (watched == newEdit && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            OnNewValue();
            return true;
        }
        if (watched == entryList && key == Qt::Key_Delete) {
            OnRemove();
            return true;
        }
        // The arrow keys work the pair like its buttons.
        if ((watched == upButton || watched == downButton) && (key == Qt::Key_Up || key == Qt::Key_Down)) {
            OnMove(key == Qt::Key_Up ? -1 : +1);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
