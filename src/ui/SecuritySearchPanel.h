#pragma once
#include "update/SecuritySearch.h"

#include <QWidget>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QTreeWidget;
class SearchWorker;

// The search of the watch list editor: a field for a name, ticker, ISIN or
// WKN and the matches below it (Name, Symbol, Börse, Art). The search starts
// when the user pauses typing and runs on a thread of its own (SearchWorker),
// so the window never waits for the service; only the answer to the newest
// text is shown. What went wrong is said in the line below the matches, never
// in a box. A double-click, Enter or "Hinzufügen" hands the match on.
class SecuritySearchPanel : public QWidget {
    Q_OBJECT
public:
    // The pause after the last key before the search starts.
    static constexpr int PauseMs = 300;

    explicit SecuritySearchPanel(QWidget* parent = nullptr);
    ~SecuritySearchPanel() override;

    // The text of the line below the matches (what the dialog made of a match, say).
    void ShowNote(const QString& text);
    QString Note() const;
    // The matches shown, in the service's order.
    const QList<SearchMatch>& Shown() const { return shown; }

Q_SIGNALS:
    void MatchChosen(const SearchMatch& match);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnTextEdited();
    // again: ask even when the text is the one asked last (Enter).
    void StartSearch(bool again);
    void OnAnswer(quint64 number, const SearchOutcome& outcome);
    void ChooseSelected();

    QLineEdit* edit = nullptr;
    QTreeWidget* results = nullptr;
    QLabel* status = nullptr;
    QPushButton* addButton = nullptr;
    QTimer* pause = nullptr;
    quint64 newest = 0; // the number of the text whose answer is awaited
    QString newestText;
    QList<SearchMatch> shown;
    std::unique_ptr<SearchWorker> worker;
};
