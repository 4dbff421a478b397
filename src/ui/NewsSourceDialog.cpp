#include "NewsSourceDialog.h"

#include "FeedListBox.h"
#include "Pictures.h"
#include "TodaysFeeds.h"
#include "model/WatchList.h"
#include "storage/Settings.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QInputMethod>
#include <QLabel>
#include <QLineEdit>
#include <QMutexLocker>
#include <QVBoxLayout>

namespace {
struct Provider {
    const char* listText;
    const char* storedName;
    const char* script;
    const char* path;    // for the w:o rows: the page text after the common base
    const char* hostKey; // [Hosts] key in Settings.ini
    int defaultPort;     // when the setting names no port
};

// The first three rows have addresses of their own; every row from 3 on is a
// page below the wallstreet:online news base.
constexpr int FirstWoRow = 3;
constexpr const char* WoBasePath = "/ws/news/news/";

constexpr Provider providers[NewsSourceDialog::ProviderCount] = {
    {"Heise News", "Heise News", "heise_pda.tsd", "/pda/newsticker/", "Heise", 80},
    // The stored name is spelled differently from the list text; the News tab shows the stored one.
    {"Teledata Finanznews", "Teledata Finanzews", "afxnews.tsd", "/de/news/alle/main.html", "Comdirect",
     Settings::InformerPort},
    {"ZDF MSNBC", "ZDF MSNBC", "zdf.tsd", "/modules/ticker/ticker.txt", "ZdfMsnbc", 80},
    {"w:o Marktberichte", "w:o Marktberichte", "wso.tsd", "main.php?action=overview&id=5", "WallstreetOnline",
     80},
    {"w:o Exclusiv", "w:o Exclusiv", "wso.tsd", "main.php?action=overview&id=8", "WallstreetOnline", 80},
    {"w:o Finanznews", "w:o Finanznews", "wso.tsd", "main.php?action=overview&id=6", "WallstreetOnline", 80},
    {"w:o Trading News", "w:o Trading News", "wso.tsd", "main.php?action=overview&id=19", "WallstreetOnline",
     80},
    {"w:o Chartanalysen", "w:o Chartanalysen", "wso.tsd", "main.php?action=overview&id=10",
     "WallstreetOnline", 80},
    {"w:o Ad-Hoc", "w:o Ad-Hoc", "wso.tsd", "main.php?action=overview&id=11", "WallstreetOnline", 80},
    {"w:o Presseschau", "w:o Presseschau", "wso.tsd", "main.php?action=overview&id=12", "WallstreetOnline",
     80},
    {"w:o Neuer Markt", "w:o Neuer Markt", "wso.tsd", "main.php?action=segment&id=4", "WallstreetOnline", 80},
    {"w:o Internet Research", "w:o Internet Research", "wso.tsd", "main.php?action=branche&id=85",
     "WallstreetOnline", 80},
    {"w:o ZDNET", "w:o ZDNET", "wso.tsd", "main.php?action=overview&id=13", "WallstreetOnline", 80},
};

// The page's address: the host from Settings.ini and the row's path, for
// the w:o rows below the common news base.
QString Address(const Provider& p, bool wo) {
    return QStringLiteral("http://") + Settings::Authority(QLatin1String(p.hostKey), p.defaultPort) +
           (wo ? QLatin1String(WoBasePath) : QLatin1String()) + QString::fromUtf8(p.path);
}
} // namespace

QStringList NewsSourceDialog::ProviderTexts() {
    QStringList texts;
    for (const Provider& p : providers)
        texts.append(QString::fromUtf8(p.listText));
    return texts;
}

NewsSourceDialog::NewsSourceDialog(WatchList* watchList, QWidget* parent)
    : QDialog(parent), watchList(watchList) {
    showInputPanel = [] { QGuiApplication::inputMethod()->show(); };

    setWindowTitle(QStringLiteral("Newsauswahl"));

    auto* top = new QVBoxLayout(this);
    top->addWidget(Pictures::NewBanner(this), 0, Qt::AlignRight);

    auto* sourceBox = new QGroupBox(QStringLiteral("Newsprovider"), this);
    auto* form = new QFormLayout(sourceBox);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    nameEdit = new QLineEdit(sourceBox);
    nameEdit->setObjectName(QStringLiteral("nameEdit"));
    urlEdit = new QLineEdit(sourceBox);
    urlEdit->setObjectName(QStringLiteral("urlEdit"));
    tsdEdit = new QLineEdit(sourceBox);
    tsdEdit->setObjectName(QStringLiteral("tsdEdit"));
    // An empty script name makes the news update read the page as a feed.
    tsdEdit->setPlaceholderText(QStringLiteral("leer lassen für RSS/Atom-Feeds"));
    form->addRow(QStringLiteral("Name"), nameEdit);
    form->addRow(QStringLiteral("URL"), urlEdit);
    form->addRow(QStringLiteral("TSD"), tsdEdit);
    for (QLineEdit* edit : {nameEdit, urlEdit, tsdEdit})
        edit->installEventFilter(this);
    top->addWidget(sourceBox);

    auto* providerBox = new QGroupBox(QStringLiteral("Vorkonfigurierte Provider"), this);
    auto* providerLayout = new QVBoxLayout(providerBox);
    providerList = new QComboBox(providerBox);
    providerList->setObjectName(QStringLiteral("providerList"));
    providerList->addItems(ProviderTexts());
    providerList->setCurrentIndex(-1);
    providerList->setMaxVisibleItems(ProviderCount);
    // Only a pick by the user takes a provider over, not the set-up above.
    connect(providerList, &QComboBox::activated, this, &NewsSourceDialog::OnProviderSelected);
    providerLayout->addWidget(providerList);
    top->addWidget(providerBox);
    // The feeds of today (RSS/Atom): a pick takes one over as the news source.
    auto* todayBox = new QGroupBox(QStringLiteral("Nachrichten-Feeds von heute"), this);
    auto* todayLayout = new QVBoxLayout(todayBox);
    todayList = new QComboBox(todayBox);
    todayList->setObjectName(QStringLiteral("todaysFeedList"));
    todayList->setAccessibleName(QStringLiteral("Nachrichten-Feeds von heute"));
    for (const TodaysFeed& feed : TodaysFeeds())
        todayList->addItem(feed.name);
    todayList->setCurrentIndex(-1);
    connect(todayList, &QComboBox::activated, this, &NewsSourceDialog::OnTodaysFeedSelected);
    todayLayout->addWidget(todayList);
    top->addWidget(todayBox);
    // Feeds read besides the news source, merged with it on the News tab.
    feedBox = new FeedListBox(this);
    top->addWidget(feedBox, 1);
    top->addStretch(1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &NewsSourceDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    top->addWidget(buttons);

    if (watchList) {
        QMutexLocker lock(&watchList->Mutex());
        newsName = watchList->newsName;
        newsUrl = watchList->newsUrl;
        newsTsd = watchList->newsTsd;
    }
    UpdateFields();

    const QFontMetrics fm = fontMetrics();
    resize(fm.averageCharWidth() * 56, sizeHint().height());
}

NewsSourceDialog::~NewsSourceDialog() = default;

void NewsSourceDialog::UpdateFields() {
    nameEdit->setText(newsName);
    urlEdit->setText(newsUrl);
    tsdEdit->setText(newsTsd);
}

void NewsSourceDialog::OnProviderSelected(int index) {
    if (index < 0 || index >= ProviderCount)
        return;
    const Provider& p = providers[index];
    newsName = QString::fromUtf8(p.storedName);
    newsTsd = QString::fromUtf8(p.script);
    // A w:o row starts again from the base, so page texts never pile up.
    newsUrl = Address(p, index >= FirstWoRow);
    TakeOver();
}

void NewsSourceDialog::TakeOver() {
    UpdateFields();
    // In force at once, even if the dialog is cancelled afterwards.
    if (watchList) {
        QMutexLocker lock(&watchList->Mutex());
        watchList->newsName = newsName;
        watchList->newsTsd = newsTsd;
        watchList->newsUrl = newsUrl;
    }
}

void NewsSourceDialog::OnTodaysFeedSelected(int index) {
    if (index < 0 || index >= TodaysFeeds().size())
        return;
    newsName = TodaysFeeds()[index].name;
    newsUrl = TodaysFeeds()[index].url;
    newsTsd.clear(); // a feed: the feed reader takes the headlines
    TakeOver();
}

void NewsSourceDialog::accept() {
    newsName = nameEdit->text();
    newsTsd = tsdEdit->text();
    newsUrl = urlEdit->text();
    if (watchList) {
        QMutexLocker lock(&watchList->Mutex());
        watchList->newsName = newsName;
        watchList->newsTsd = newsTsd;
        watchList->newsUrl = newsUrl;
    }
    feedBox->Save();
    QDialog::accept();
}

bool NewsSourceDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn &&
        (watched == nameEdit || watched == urlEdit || watched == tsdEdit)) {
        if (showInputPanel)
            showInputPanel();
    }
    return QDialog::eventFilter(watched, event);
}
