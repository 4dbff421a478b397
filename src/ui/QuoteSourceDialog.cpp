/*
 * Lets the user choose, for each entry of ServiceSettings, a first quote source and the ones asked
 * after it. The constructor fills a combo box and an ordered list per entry from the current
 * setting; ListValue joins the two into one comma-separated value. OK writes these values to
 * Settings.ini and closes the dialog only if that worked, while Cancel writes nothing.
 */
#include "QuoteSourceDialog.h"

#include "SourceOrderList.h"
#include "model/Message.h"
#include "model/ProgramDirectory.h"
#include "storage/IniEdit.h"
#include "update/QuoteService.h"
#include "update/QuoteSource.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Same order as ServiceSettings: the constructor takes label and setting by one index, which also
// counts choices and furthers.
const char* const RowTexts[ServiceChoiceCount] = {
    "Deutsche Börsen, WKN:",
    "Deutsche Börsen, Kürzel:",
    "US-Börsen:",
    "Andere Börsen:",
};

// The built-in services as the user sees them.
QString BuiltInText(const QuoteService& s) {
    const QString name = QLatin1String(s.name);
    if (name == QLatin1String("yahoo_german"))
        return QStringLiteral("Yahoo Finanzen, deutsche Kursseite (eingebaut)");
    if (name == QLatin1String("teledata"))
        return QStringLiteral("Teledata, Kursdetails (eingebaut)");
    // The fallback for every other name, so a service added to QuoteServices needs a branch of its
    // own above.
    return QStringLiteral("Yahoo Finanzen, US-Kursdatei (eingebaut)");
}

} // namespace

QuoteSourceDialog::QuoteSourceDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("quoteSourceDialog"));
    setWindowTitle(QStringLiteral("Kursquellen"));
    auto* top = new QVBoxLayout(this);
    auto* intro = new QLabel(
        QStringLiteral("Woher die Kurse der Wertpapiere kommen, je nach Börse. Weitere Quellen sind "
                       "Dateien im Ordner %1.")
            .arg(QuoteSource::Directory()),
        this);
    intro->setWordWrap(true);
    top->addWidget(intro);

    // What can be chosen: the built-in services, every source file by its
    // name, and for every row "none". Below each row, the sources asked after
    // the first one, in order.
    QList<std::pair<QString, QString>> offered; // text, source name
    for (const QuoteService& s : QuoteServices)
        offered.append({BuiltInText(s), QLatin1String(s.name)});
    for (const QString& file : QuoteSource::Available()) {
        QuoteSource source;
        QString error;
        // A file that fails to load is still offered under its file name, so a setting that names
        // it finds its entry. The item's data is the file name in both cases, not the name shown.
        offered.append({QuoteSource::Load(file, source, error)
                            ? source.name + QStringLiteral(" (") + file + QStringLiteral(")")
                            : file + QStringLiteral(" (fehlerhaft)"),
                        file});
    }
    // Must stay the last entry: the insertion of a missing name and the removeLast below both
    // count on it.
    offered.append({QStringLiteral("keine (nicht abrufen)"), QString()});

    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (int i = 0; i < ServiceChoiceCount; ++i) {
        const ServiceSetting& setting = ServiceSettings[i];
        auto* box = new QComboBox(this);
        box->setObjectName(QStringLiteral("source") + QLatin1String(setting.key));
        for (const auto& [text, name] : offered)
            box->addItem(text, name);
        // The first name belongs to the combo box, the rest to the list below it; without names
        // the box shows "keine".
        const QStringList names = SourceNamesFor(setting);
        const QString current = names.isEmpty() ? QString() : names.first();
        int index = box->findData(current);
        if (index < 0) { // a name without a file: kept, and said so
            // Goes in just before "keine": of 6 entries that one is at 5, so the new one takes
            // index 5, which is the new count of 7 less 2.
            box->insertItem(box->count() - 1, current + QStringLiteral(" (fehlt)"), current);
            index = box->count() - 2;
        }
        box->setCurrentIndex(index);
        choices[i] = box;
        form->addRow(QString::fromUtf8(RowTexts[i]), box);
        // The sources asked after it for what it did not deliver.
        QList<std::pair<QString, QString>> further = offered;
        // An empty name makes sense only as the first choice; the further list expresses "none" by
        // having nothing checked.
        further.removeLast(); // "keine"
        furthers[i] = new SourceOrderList(further, names.mid(1), this);
        furthers[i]->setObjectName(QStringLiteral("further") + QLatin1String(setting.key));
        form->addRow(QStringLiteral("dann:"), furthers[i]);
    }
    top->addLayout(form);
    top->addStretch(1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Connected to this class's accept, which saves before it closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &QuoteSourceDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    top->addWidget(buttons);
}

QuoteSourceDialog::~QuoteSourceDialog() = default;

// The first choice leads, then the checked sources in their order, without repeats: "teledata"
// with "yahoo_german" and "teledata" checked gives "teledata,yahoo_german". With "keine" chosen
// the value starts at the first checked source, and it is empty if there is none.
QString QuoteSourceDialog::ListValue(int row) const {
    QStringList names;
    if (const QString first = choices[row]->currentData().toString(); !first.isEmpty())
        names.append(first);
    for (const QString& name : furthers[row]->Checked())
        if (!names.contains(name))
            names.append(name);
    return names.join(QLatin1Char(','));
}

// Gives the combo box's source alone, without the further ones; "keine" and an unknown key both
// give an empty string.
QString QuoteSourceDialog::Chosen(const QString& key) const {
    for (int i = 0; i < ServiceChoiceCount; ++i)
        if (key == QLatin1String(ServiceSettings[i].key))
            return choices[i]->currentData().toString();
    return {};
}

void QuoteSourceDialog::accept() {
    QList<std::pair<QString, QString>> values;
    for (int i = 0; i < ServiceChoiceCount; ++i)
        values.append({QLatin1String(ServiceSettings[i].key), ListValue(i)});
    QString error;
    // All rows go in one call, so there is a single result to decide on closing.
    if (!SetIniValues(ProgramDirectory() + QStringLiteral("Settings.ini"), QStringLiteral("Services"), values,
                      error)) {
        ShowMessage(error, MessageIcon::Warning);
        return; // the dialog stays open: nothing was changed
    }
    QDialog::accept();
}
