#pragma once
#include <QDialog>
#include <QString>
#include <functional>

class FeedListBox;
class QComboBox;
class QLineEdit;
class WatchList;

// The news source dialog ("Newsauswahl"): one of the preconfigured providers
// or a name, address and page script of the user's own. A provider picked in
// the list is stored at once (it stays even when the dialog is cancelled);
// typed fields are stored only by OK.
class NewsSourceDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int ProviderCount = 13;

    explicit NewsSourceDialog(WatchList* watchList, QWidget* parent = nullptr);
    ~NewsSourceDialog() override;

    // Asks the input method to show its panel; called when an edit field gets
    // the focus. Replaceable so that a test can see the request.
    std::function<void()> showInputPanel;

    // The provider list's texts, in list order.
    static QStringList ProviderTexts();

public Q_SLOTS:
    void OnProviderSelected(int index);
    // One of the feeds of today ("Nachrichten-Feeds von heute").
    void OnTodaysFeedSelected(int index);
    void accept() override; // OK: stores the typed fields, then ends the dialog

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateFields();
    // The fields show the chosen source, and the list has it at once.
    void TakeOver();

    WatchList* watchList = nullptr;
    QComboBox* providerList = nullptr;
    QComboBox* todayList = nullptr;
    QString newsName;
    QString newsTsd;
    QString newsUrl;

    QLineEdit* nameEdit = nullptr;
    QLineEdit* tsdEdit = nullptr;
    QLineEdit* urlEdit = nullptr;
    FeedListBox* feedBox = nullptr;
};
