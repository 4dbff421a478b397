#pragma once
#include "ChartView.h"

#include <QByteArray>
#include <QDateTime>
#include <QDialog>
#include <QImage>
#include <QString>
#include <memory>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QPushButton;
class HistoryFiller;

// The window "Verlauf" of one security: its stored prices over a chosen
// range (Tag, Woche, Monat, Jahr, Alles) and the export of what is shown as
// CSV (for German spreadsheets) or as a PNG picture. It reads the history
// file once when it opens; it never writes it.
class ChartWindow : public QDialog {
    Q_OBJECT
public:
    struct Security {
        QString symbol;
        QString name;
        QString price; // as the list shows it
        ChartView::Marks marks;
        QString currency = {}; // of the prices, as the source gives it; "" when unknown
    };

    ChartWindow(const Security& security, const QString& historyPath, QWidget* parent = nullptr);
    ~ChartWindow() override;

    ChartView* Chart() const { return chart; }
    const QString& Symbol() const { return security.symbol; }
    // The error text when the history could not be read, else "".
    const QString& LoadError() const { return loadError; }
    QAbstractButton* RangeButton(ChartView::Range range) const;

    // "Zeit;Kurs", then one line per point: ISO 8601 time in UTC, the price
    // with a decimal comma and no thousands marks; lines end in CR LF.
    static QByteArray CsvOf(const QList<HistoryPoint>& points);
    // Write the shown series; false with a German reason.
    bool ExportCsv(const QString& path, QString* error) const;
    // The picture of the chart under a title: name, symbol, range and the
    // time of the export (also in the PNG's "Title" and "Description" texts).
    bool ExportPng(const QString& path, QString* error,
                   const QDateTime& at = QDateTime::currentDateTime()) const;
    QImage Picture(const QDateTime& at) const;
    // "SAP SE (SAP.ETR)" and "Tag 10.03.2026 · gespeichert am 02.01.2027 17:45".
    QString PictureTitle() const;
    QString PictureSubtitle(const QDateTime& at) const;
    // The line above the chart: symbol, name, price and the change against
    // the previous close, our figures in the program's German format.
    static QString HeadlineOf(const Security& security);
    // "Tag", "Woche", …
    static QString RangeName(ChartView::Range range);

    // A file name from the symbol: letters, digits, ".", "-" and "_" kept.
    static QString FileNameFor(const QString& symbol, const QString& suffix);

    QPushButton* FillButton() const { return fillButton; }
    // What the last "Verlauf laden" brought, or that it is under way.
    QString FillText() const;

public Q_SLOTS:
    void OnExportCsv();
    void OnExportPng();
    // "Verlauf laden": the past closes from the security's source, in the
    // background; the chart shows them when they are stored.
    void OnFill();

private:
    QString AskSavePath(const QString& title, const QString& suggested, const QString& filter);
    void Load(const QString& historyPath);
    void Filled(bool answered, int added, const QString& error);

    Security security;
    QString loadError;
    ChartView* chart = nullptr;
    QLabel* headline = nullptr;
    QButtonGroup* ranges = nullptr;
    QString historyPath;
    QPushButton* fillButton = nullptr;
    QLabel* fillStatus = nullptr;
    std::unique_ptr<HistoryFiller> filler;
};
