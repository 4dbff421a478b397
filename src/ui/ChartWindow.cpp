/*
 * Shows the stored prices of one security in a dialog and exports what the chart displays. Load
 * reads the whole series from the history file and passes it to the chart, which cuts it to the
 * chosen range, and composes the headline from the same security. The range buttons use the Range
 * value as their id, so a click goes straight to the chart. Both exports work on the chart's shown
 * state and so follow the chosen range. A background fill reports back through the event loop, and
 * when it added prices, Load runs again.
 */
#include "ChartWindow.h"
#include "GermanFileColumns.h"

#include "history/PriceHistory.h"
#include "model/Holdings.h"
#include "text/FigureText.h"
#include "update/HistoryFiller.h"

#include <QButtonGroup>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QToolButton>
#include <QVBoxLayout>
#include <limits>

namespace {

struct RangeText {
    ChartView::Range range;
    const char* text;
};
// The order here is the order of the buttons. RangeName searches the same table, so a new range
// needs one entry here to get both its button and its text in the picture.
const RangeText RangeNames[] = {
    {ChartView::Range::Day, "Tag"},   {ChartView::Range::Week, "Woche"}, {ChartView::Range::Month, "Monat"},
    {ChartView::Range::Year, "Jahr"}, {ChartView::Range::All, "Alles"},
};

} // namespace

ChartWindow::ChartWindow(const Security& s, const QString& historyPath, QWidget* parent)
    : QDialog(parent), security(s), historyPath(historyPath) {
    setWindowTitle(QStringLiteral("Verlauf – ") + security.symbol);
    // Qt::Window in place of the dialog type lets the window be minimised and maximised. Changing
    // flags hides a widget that is already visible, so this belongs before the first show.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    headline = new QLabel(this);
    headline->setObjectName(QStringLiteral("headline"));
    // A label guesses by default whether its text is rich text; a name containing something like a
    // tag must appear as it is.
    headline->setTextFormat(Qt::PlainText);
    top->addWidget(headline, 1);
    ranges = new QButtonGroup(this);
    // One button stays checked once the first is, which Filled relies on when it casts checkedId()
    // back to a Range.
    ranges->setExclusive(true);
    for (const RangeText& r : RangeNames) {
        auto* button = new QToolButton(this);
        button->setText(QString::fromUtf8(r.text));
        button->setCheckable(true);
        button->setAutoRaise(false);
        ranges->addButton(button, int(r.range));
        top->addWidget(button);
    }
    layout->addLayout(top);

    chart = new ChartView(this);
    chart->setObjectName(QStringLiteral("chart"));
    layout->addWidget(chart, 1);

    auto* bottom = new QHBoxLayout;
    auto* csv = new QPushButton(QStringLiteral("Als CSV speichern…"), this);
    auto* png = new QPushButton(QStringLiteral("Als PNG speichern…"), this);
    auto* close = new QPushButton(QStringLiteral("Schließen"), this);
    fillButton = new QPushButton(QStringLiteral("Verlauf laden"), this);
    fillButton->setToolTip(QStringLiteral("Die Schlusskurse vergangener Tage bei der Kursquelle holen"));
    fillStatus = new QLabel(this);
    fillStatus->setObjectName(QStringLiteral("fillStatus"));
    // Push buttons in a dialog are auto-default, so Enter could start an export or a download.
    // Only the close button keeps that role.
    csv->setAutoDefault(false);
    png->setAutoDefault(false);
    fillButton->setAutoDefault(false);
    bottom->addWidget(fillButton);
    bottom->addWidget(csv);
    bottom->addWidget(png);
    bottom->addWidget(fillStatus, 1);
    bottom->addWidget(close);
    layout->addLayout(bottom);
    connect(fillButton, &QPushButton::clicked, this, &ChartWindow::OnFill);
    connect(csv, &QPushButton::clicked, this, &ChartWindow::OnExportCsv);
    connect(png, &QPushButton::clicked, this, &ChartWindow::OnExportPng);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(ranges, &QButtonGroup::idClicked, this,
            [this](int id) { chart->SetRange(ChartView::Range(id)); });

    // Load writes to the headline and the chart, so both must exist by now. Checking the button
    // afterwards does not emit idClicked; it only matches the range the chart starts with, Day.
    Load(historyPath);
    ranges->button(int(ChartView::Range::Day))->setChecked(true);
    resize(720, 460);
}

// The filler's thread ends before the window it tells goes.
ChartWindow::~ChartWindow() {
    // The destructor has to be defined in this file, because the header only declares
    // HistoryFiller and the unique_ptr needs the complete type to delete it.
    filler.reset();
}

QString ChartWindow::FillText() const {
    return fillStatus->text();
}

// The filler is made at the first click and kept for later ones. Its callback may run on the
// filler's thread, so it touches no widget and only queues Filled to this window's thread; with
// the window as context, a call still waiting is dropped when the window is destroyed.
void ChartWindow::OnFill() {
    if (!filler)
        filler = std::make_unique<HistoryFiller>([this](const HistoryFiller::Done& d) {
            QMetaObject::invokeMethod(
                this, [this, d] { Filled(d.answered, d.added, d.error); }, Qt::QueuedConnection);
        });
    // Stays disabled until Filled enables it again, so a second click cannot start another fill
    // while one is under way.
    fillButton->setEnabled(false);
    fillStatus->setText(QStringLiteral("Frühere Kurse werden geladen …"));
    filler->Fill({security.symbol});
}

void ChartWindow::Filled(bool answered, int added, const QString& error) {
    fillButton->setEnabled(true);
    if (!answered) {
        fillStatus->setText(QStringLiteral("Keine früheren Kurse: ") + error);
        return;
    }
    fillStatus->setText(added > 0 ? QStringLiteral("%1 frühere Kurse geladen.").arg(added)
                                  : QStringLiteral("Keine neuen Kurse: Der Verlauf hat sie schon."));
    if (added > 0) {
        // Load only sets loadError and never clears it, so an old error must go first or it would
        // stay in the headline after a good read. The checked range is applied again after the
        // series was replaced, so that chart and buttons agree.
        const ChartView::Range shown = ChartView::Range(ranges->checkedId());
        loadError.clear();
        Load(historyPath);
        chart->SetRange(shown);
    }
}

QAbstractButton* ChartWindow::RangeButton(ChartView::Range range) const {
    return ranges->button(int(range));
}

// Runs when the window opens and again after a fill that added prices. The limits of qint64 ask
// for every stored point; the chart does the cutting, so changing the range needs no further read.
// If the read fails, the chart still gets whatever is in points and the headline carries the
// reason.
void ChartWindow::Load(const QString& historyPath) {
    PriceHistory history(historyPath);
    QList<HistoryPoint> points;
    if (!history.Read(security.symbol, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(),
                      points))
        loadError = history.ErrorText();
    // Without a previous close from the list, the newest stored one.
    if (!security.marks.previousClose) {
        // The value is kept in security before the marks and the headline are set, so the grey
        // line and the change in the headline rest on the same close. Zero or less counts as no
        // close.
        HistoryQuote latest;
        if (history.Latest(security.symbol, latest) && latest.previousClose > 0)
            security.marks.previousClose = latest.previousClose;
    }
    chart->SetMarks(security.marks);
    chart->SetSeries(std::move(points));
    QString text = HeadlineOf(security);
    if (!loadError.isEmpty())
        text +=
            QStringLiteral("  (Der Verlauf kann nicht gelesen werden: ") + loadError + QStringLiteral(".)");
    headline->setText(text);
}

// A price that cannot be read as a number is shown as it stands, without currency or change. With
// a price of 105 and a previous close of 98 the change is 7 and the percentage 7 / 98 * 100, about
// 7.14. Dividing by the absolute value keeps the sign of the percentage equal to that of the
// change, and a close of 0 is left out to avoid dividing by it.
QString ChartWindow::HeadlineOf(const Security& s) {
    QString text = s.symbol;
    if (!s.name.isEmpty() && s.name != s.symbol)
        text += QStringLiteral("  ") + s.name;
    const std::optional<double> price = FigureText::Read(s.price);
    if (!price) {
        if (!s.price.isEmpty())
            text += QStringLiteral("  ") + s.price;
        return text;
    }
    text += QStringLiteral("  ") + Holdings::GermanPrice(*price);
    // The chart stays in the security's own currency (pence for a London share).
    if (!s.currency.isEmpty())
        text += QLatin1Char(' ') + s.currency;
    if (s.marks.previousClose && *s.marks.previousClose != 0) {
        const double change = *price - *s.marks.previousClose;
        text += QStringLiteral("  ") +
                Holdings::GainText(change, change / std::abs(*s.marks.previousClose) * 100);
    }
    return text;
}

QString ChartWindow::RangeName(ChartView::Range range) {
    for (const RangeText& r : RangeNames)
        if (r.range == range)
            return QString::fromUtf8(r.text);
    return {};
}

QString ChartWindow::PictureTitle() const {
    if (security.name.isEmpty() || security.name == security.symbol)
        return security.symbol;
    return security.name + QStringLiteral(" (") + security.symbol + QLatin1Char(')');
}

// The points are oldest first, so the first and last give the span. Dates are local and compared
// as text: points within one local day give a single date, others "from – to". Without points the
// range name stands alone before the save time.
QString ChartWindow::PictureSubtitle(const QDateTime& at) const {
    QString text = RangeName(chart->CurrentRange());
    const QList<HistoryPoint>& shown = chart->Shown();
    if (!shown.isEmpty()) {
        const QString from = QDateTime::fromSecsSinceEpoch(shown.first().time).toString("dd.MM.yyyy");
        const QString to = QDateTime::fromSecsSinceEpoch(shown.last().time).toString("dd.MM.yyyy");
        text += QLatin1Char(' ') + (from == to ? from : from + QStringLiteral(" – ") + to);
    }
    return text + QStringLiteral(" · gespeichert am ") + at.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

// The chart as it is shown, under a band with its title, so that the picture
// tells on its own what it shows and from when.
QImage ChartWindow::Picture(const QDateTime& at) const {
    // A null picture is passed on as a null image, which ExportPng reports as a failure.
    const QImage picture = chart->grab().toImage();
    if (picture.isNull())
        return {};
    QFont bold = chart->font();
    bold.setBold(true);
    const QFontMetrics boldMetrics(bold), metrics(chart->font());
    const int band = 6 + boldMetrics.height() + 2 + metrics.height() + 4;
    const qreal ratio = picture.devicePixelRatio();
    QImage image(picture.width(), picture.height() + int(band * ratio), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(chart->palette().color(QPalette::Base));
    {
        // The inner block ends the painter before the image gets its texts and is returned, since
        // a painter must not outlive the image it paints on.
        QPainter painter(&image);
        const int width = int(picture.width() / ratio);
        painter.setPen(chart->palette().color(QPalette::Text));
        painter.setFont(bold);
        painter.drawText(QRect(8, 6, width - 16, boldMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         boldMetrics.elidedText(PictureTitle(), Qt::ElideRight, width - 16));
        painter.setFont(chart->font());
        painter.drawText(QRect(8, 6 + boldMetrics.height() + 2, width - 16, metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(PictureSubtitle(at), Qt::ElideRight, width - 16));
        painter.drawImage(QPoint(0, band), picture);
    }
    image.setText(QStringLiteral("Title"), PictureTitle());
    image.setText(QStringLiteral("Description"), PictureSubtitle(at));
    image.setText(QStringLiteral("Creation Time"), at.toString(Qt::ISODate));
    return image;
}

// The semicolon separates the columns because the comma is the decimal mark. The time takes 20
// characters, the separator and line end 3, so the 32 bytes reserved leave 9 for the price; a
// longer one just makes the array grow. The price gets the fewest digits that read back as the
// same double, without an exponent: 1234.5 becomes "1234,5".
QByteArray ChartWindow::CsvOf(const QList<HistoryPoint>& points) {
    QByteArray out = "Zeit;Kurs\r\n";
    out.reserve(out.size() + points.size() * 32);
    for (const HistoryPoint& p : points) {
        out += QDateTime::fromSecsSinceEpoch(p.time, Qt::UTC).toString(Qt::ISODate).toLatin1();
        out += ';';
        out += QByteArray::number(p.price, 'f', QLocale::FloatingPointShortest).replace('.', ',');
        out += "\r\n";
    }
    return out;
}

bool ChartWindow::ExportCsv(const QString& path, QString* error) const {
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only in commit(). The
    // conditions stop at the first failure, so commit() is not reached then and an existing file
    // keeps its content. The caller may pass a null error.
    if (!file.open(QIODevice::WriteOnly) || file.write(CsvOf(chart->Shown())) < 0 || !file.commit()) {
        if (error)
            *error = QStringLiteral("Die Datei %1 konnte nicht geschrieben werden.")
                         .arg(QDir::toNativeSeparators(path));
        return false;
    }
    return true;
}

bool ChartWindow::ExportPng(const QString& path, QString* error, const QDateTime& at) const {
    const QImage image = Picture(at);
    QSaveFile file(path);
    // The null check comes first, so no file is opened when there is no picture to write.
    if (image.isNull() || !file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        if (error)
            *error = QStringLiteral("Die Datei %1 konnte nicht geschrieben werden.")
                         .arg(QDir::toNativeSeparators(path));
        return false;
    }
    return true;
}

// Umlauts count as letters too, so the limit of 128 is what keeps the name ASCII. Path separators
// become "_": "A/B" gives "A_B-Verlauf.csv", the same name as the symbol "A_B". An empty symbol
// becomes "Kurs", and a leading dot gets that prefix so that the file is not hidden.
QString ChartWindow::FileNameFor(const QString& symbol, const QString& suffix) {
    QString name;
    for (const QChar c : symbol)
        name += (c.isLetterOrNumber() && c.unicode() < 128) || c == u'.' || c == u'-' || c == u'_'
                    ? c
                    : QChar(u'_');
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        name.prepend(QStringLiteral("Kurs"));
    return name + QStringLiteral("-Verlauf.") + suffix;
}

// A dialog object rather than the static helper, so that its date and size
// columns can be given in German whatever the system's locale.
QString ChartWindow::AskSavePath(const QString& title, const QString& suggested, const QString& filter) {
    QFileDialog dialog(this, title, suggested, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.selectFile(suggested);
    GermanFileColumns::Install(dialog);
    // Cancelling gives an empty path, which both export slots take as nothing to do, without a
    // message.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void ChartWindow::OnExportCsv() {
    const QString path = AskSavePath(QStringLiteral("Verlauf als CSV speichern"),
                                     QDir::home().filePath(FileNameFor(security.symbol, "csv")),
                                     QStringLiteral("CSV-Dateien (*.csv)"));
    QString error;
    if (!path.isEmpty() && !ExportCsv(path, &error))
        QMessageBox::warning(this, windowTitle(), error);
}

// The picture is taken after the dialog has closed, so its time stamp is the moment of saving, not
// of the click.
void ChartWindow::OnExportPng() {
    const QString path = AskSavePath(QStringLiteral("Verlauf als PNG speichern"),
                                     QDir::home().filePath(FileNameFor(security.symbol, "png")),
                                     QStringLiteral("PNG-Bilder (*.png)"));
    QString error;
    if (!path.isEmpty() && !ExportPng(path, &error))
        QMessageBox::warning(this, windowTitle(), error);
}
