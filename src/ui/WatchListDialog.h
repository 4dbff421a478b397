#pragma once
#include "WatchListUndo.h"

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class SecuritySearchPanel;
class StockDataForm;
struct SearchMatch;
class WatchList;

// The watch list editor ("Kursauswahl"). Every action changes the window's
// WatchList at once, in place: there is no working copy, so "Schließen", Esc
// and the window's close button all keep what was done; "Rückgängig" (Ctrl+Z)
// takes the steps back one by one, to the list as the editor found it. Row i of the list always
// shows entries[i], because the list is refilled from scratch in list order
// after each change.
class WatchListDialog : public QDialog {
    Q_OBJECT
public:
    explicit WatchListDialog(WatchList* watchList, QWidget* parent = nullptr);
    ~WatchListDialog() override;

    // The file choice of "Kursliste importieren": returns the chosen path, or ""
    // when the user cancelled. Replaceable so that a test can answer it.
    std::function<QString()> pickImportFile;
    // Asks the input method to show its panel; called when the edit field gets
    // the focus. Replaceable so that a test can see the request.
    std::function<void()> showInputPanel;

    // Why a typed symbol cannot be added (empty after trimming, a blank
    // inside); "" when it can.
    static QString SymbolProblem(const QString& typed);
    // The note for a symbol that no source serves (by [Services]); "" when one does.
    static QString NotFetchedText(const QString& symbol);

    // The marked row, -1 when none.
    int MarkedRow() const;
    // The form below the list: holding and alert marks of the marked security.
    StockDataForm* Form() const { return stockForm; }
    // The search for a security by name, ticker, ISIN or WKN.
    SecuritySearchPanel* Search() const { return searchPanel; }

public Q_SLOTS:
    void OnNewValue();
    void OnNewCategory();
    void OnRemove();
    void OnRemoveAll();
    void OnMove(int step);
    void OnImport();
    void OnUndo();
    // Enters a match of the search below the marked row, with its name; a
    // symbol already in the list is marked instead.
    void OnAddMatch(const SearchMatch& match);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillEntryList();
    // Around every change: the list as it was, kept for "Rückgängig" when the step changed it.
    void Remember();
    void Settle();
    // The form shows the marked security's data (or is disabled).
    void ShowMarkedData();
    // Stores what the form holds into the security it shows.
    void StoreFormData();
    QString DefaultPickImportFile();

    WatchList* watchList = nullptr;
    QWidget* moveButtons = nullptr;
    QListWidget* entryList = nullptr;
    QString newText;

    QLineEdit* newEdit = nullptr;
    StockDataForm* stockForm = nullptr;
    SecuritySearchPanel* searchPanel = nullptr;
    QToolButton* upButton = nullptr;
    QToolButton* downButton = nullptr;
    QPushButton* undoButton = nullptr;
    WatchListUndo undo;
};
