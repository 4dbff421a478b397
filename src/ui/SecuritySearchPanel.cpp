/*
 * Searches for securities while the user types and hands a chosen match on by signal. A change of
 * the field reaches OnTextEdited, which restarts the pause timer; its timeout, or Enter, reaches
 * StartSearch, which gives the text to the worker and keeps the returned number in newest. The
 * answer is posted to the panel's thread, where OnAnswer drops it unless its number is still
 * newest. results and shown are filled in the same order, so a row's index finds the match that
 * ChooseSelected emits.
 */
#include "SecuritySearchPanel.h"

#include "update/SearchWorker.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

SecuritySearchPanel::SecuritySearchPanel(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* row = new QHBoxLayout;
    edit = new QLineEdit(this);
    edit->setObjectName(QStringLiteral("searchEdit"));
    edit->setPlaceholderText(QStringLiteral("Suchen (Name, Kürzel, ISIN, WKN)"));
    edit->setAccessibleName(QStringLiteral("Wertpapier suchen"));
    edit->setClearButtonEnabled(true);
    // The filter sees the keys of the field, and further down those of the matches, before these
    // widgets handle them.
    edit->installEventFilter(this);
    row->addWidget(edit, 1);
    addButton = new QPushButton(QStringLiteral("Hinzufügen"), this);
    addButton->setObjectName(QStringLiteral("addMatchButton"));
    addButton->setAutoDefault(false); // Enter in the dialog's fields is theirs
    addButton->setEnabled(false);
    row->addWidget(addButton);
    layout->addLayout(row);

    results = new QTreeWidget(this);
    results->setObjectName(QStringLiteral("searchResults"));
    results->setHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Symbol"), QStringLiteral("Börse"), QStringLiteral("Art")});
    results->setRootIsDecorated(false);
    results->setUniformRowHeights(true);
    results->setSelectionMode(QAbstractItemView::SingleSelection);
    results->setAccessibleName(QStringLiteral("Treffer der Suche"));
    // The spare width goes to the name in column 0 instead of the last column; the other three fit
    // their contents.
    results->header()->setStretchLastSection(false);
    results->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < 4; ++c)
        results->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    results->setMinimumHeight(results->fontMetrics().height() * 6);
    results->installEventFilter(this);
    layout->addWidget(results, 1);

    status = new QLabel(this);
    status->setObjectName(QStringLiteral("searchStatus"));
    status->setWordWrap(true);
    status->setTextFormat(Qt::PlainText);
    layout->addWidget(status);

    pause = new QTimer(this);
    // Single shot: a pause starts one search, and the timer then rests until the next change of
    // the text.
    pause->setSingleShot(true);
    pause->setInterval(PauseMs);
    connect(pause, &QTimer::timeout, this, [this] { StartSearch(false); });
    connect(edit, &QLineEdit::textChanged, this, &SecuritySearchPanel::OnTextEdited);
    // The button follows the selection, since ChooseSelected does nothing without one.
    connect(results, &QTreeWidget::itemSelectionChanged, this,
            [this] { addButton->setEnabled(!results->selectedItems().isEmpty()); });
    connect(results, &QTreeWidget::itemDoubleClicked, this, [this] { ChooseSelected(); });
    connect(addButton, &QPushButton::clicked, this, &SecuritySearchPanel::ChooseSelected);

    // The answer comes on the worker's thread; it is shown on this one, and
    // not at all once the panel is gone (posted calls die with their object).
    worker = std::make_unique<SearchWorker>([this](quint64 number, const SearchOutcome& outcome) {
        // number and outcome are captured by copy, because the posted call runs after the worker's
        // callback may have returned.
        QMetaObject::invokeMethod(
            this, [this, number, outcome] { OnAnswer(number, outcome); }, Qt::QueuedConnection);
    });
}

// Defined here and not in the header, where SearchWorker is only declared: unique_ptr needs the
// complete type to delete it.
SecuritySearchPanel::~SecuritySearchPanel() {
    worker.reset(); // before the widgets: its last answer may still be posted to them
}

// The text stays until the next search, answer or emptied field replaces it.
void SecuritySearchPanel::ShowNote(const QString& text) {
    status->setText(text);
}

QString SecuritySearchPanel::Note() const {
    return status->text();
}

void SecuritySearchPanel::OnTextEdited() {
    if (edit->text().trimmed().isEmpty()) {
        // Nothing to look for: no request, and no answer to an older text.
        pause->stop();
        // The number from Cancel replaces the awaited one, so an answer already posted under
        // another number is dropped in OnAnswer.
        newest = worker->Cancel();
        // Without this, typing abc, clearing the field and typing abc again would count as already
        // asked, and the list would stay empty.
        newestText.clear();
        results->clear();
        shown.clear();
        status->clear();
        return;
    }
    pause->start(); // restarts: the search waits for the user's pause
}

void SecuritySearchPanel::StartSearch(bool again) {
    // Enter can come while the pause still runs; the timer need not fire for the same text again.
    pause->stop();
    const QString text = edit->text().trimmed();
    if (text.isEmpty())
        return;
    if (text == newestText && !again)
        return; // typed back to the text whose answer is shown or on its way
    // Kept for the comparison above and for the messages in OnAnswer, which name the text asked
    // for and not what the field holds by then.
    newestText = text;
    newest = worker->Ask(text);
    // The previous matches stay in the list, and can still be chosen, until the answer arrives.
    status->setText(QStringLiteral("Suche nach \u201E%1\u201C \u2026").arg(text));
}

void SecuritySearchPanel::OnAnswer(quint64 number, const SearchOutcome& outcome) {
    if (number != newest)
        return; // an older text's answer: the newer one is on its way
    results->clear();
    shown.clear();
    // A failed search leaves an empty list with the reason below. newestText is kept, so only
    // Enter repeats the same text.
    if (!outcome.answered) {
        status->setText(outcome.error);
        return;
    }
    // Must stay in step with the rows created below; sorting the tree alone would not harm the
    // index only if shown were sorted too.
    shown = outcome.matches;
    for (const SearchMatch& m : std::as_const(shown)) {
        auto* item =
            new QTreeWidgetItem(results, {m.name, m.symbol, m.exchange, SecuritySearch::GermanType(m.type)});
        item->setToolTip(0, m.name);
    }
    QString text =
        shown.isEmpty()
            ? QStringLiteral("Keine Treffer für \u201E%1\u201C.").arg(newestText)
            : (shown.size() == 1
                   ? QStringLiteral("1 Treffer für \u201E%1\u201C.").arg(newestText)
                   : QStringLiteral("%1 Treffer für \u201E%2\u201C.").arg(shown.size()).arg(newestText));
    // The note follows the count in the same line, after a blank.
    if (!outcome.note.isEmpty())
        text += QLatin1Char(' ') + outcome.note;
    status->setText(text);
}

// Shared by the button, a double-click and Enter in the matches.
void SecuritySearchPanel::ChooseSelected() {
    const QList<QTreeWidgetItem*> selected = results->selectedItems();
    if (selected.isEmpty())
        return;
    const int row = results->indexOfTopLevelItem(selected.first());
    if (row >= 0 && row < shown.size())
        Q_EMIT MatchChosen(shown[row]);
}

bool SecuritySearchPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        // The cast is valid because the event's type has just been checked.
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        // Enter would end the dialog: in the field it searches at once, in the
        // matches it adds the selected one.
        if (watched == edit && enter) {
            StartSearch(true);
            return true;
        }
        // Down moves from the field to the first match; with an empty list the key goes on to the
        // field.
        if (watched == edit && key == Qt::Key_Down && results->topLevelItemCount() > 0) {
            results->setFocus();
            results->setCurrentItem(results->topLevelItem(0));
            return true;
        }
        if (watched == results && enter) {
            ChooseSelected();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
