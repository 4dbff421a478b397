#pragma once
#include "ChartView.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

class QAbstractButton;
class QButtonGroup;
class QLabel;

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
    };

    ChartWindow(const Security& security, const QString& historyPath, QWidget* parent = nullptr);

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
    bool ExportPng(const QString& path, QString* error) const;

    // A file name from the symbol: letters, digits, ".", "-" and "_" kept.
    static QString FileNameFor(const QString& symbol, const QString& suffix);

public Q_SLOTS:
    void OnExportCsv();
    void OnExportPng();

private:
    QString AskSavePath(const QString& title, const QString& suggested, const QString& filter);
    void Load(const QString& historyPath);

    Security security;
    QString loadError;
    ChartView* chart = nullptr;
    QLabel* headline = nullptr;
    QButtonGroup* ranges = nullptr;
};
