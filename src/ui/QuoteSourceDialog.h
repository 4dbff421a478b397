#pragma once
#include <QDialog>
#include <QString>

class QComboBox;
class SourceOrderList;

// Optionen -> "Kursquellen…": which source serves each of the four choices of
// service (German exchange with a WKN, German exchange otherwise, US
// exchanges, all other exchanges), among the built-in services and the files
// in sources/, shown by their names. OK writes the choices to [Services] of
// Settings.ini (the rest of the file stays as it is); the next update uses
// them. A row's further sources, checked and ordered below it, make the
// value a list ("yahoo_chart,stooq"): each is asked for what the ones before
// did not deliver.
class QuoteSourceDialog : public QDialog {
    Q_OBJECT
public:
    explicit QuoteSourceDialog(QWidget* parent = nullptr);
    ~QuoteSourceDialog() override;

    // The source name chosen in the row of that [Services] key ("" for none).
    QString Chosen(const QString& key) const;

    void accept() override;

private:
    // The [Services] value of the row: the first source, then the checked further ones.
    QString ListValue(int row) const;

    QComboBox* choices[4] = {};
    SourceOrderList* furthers[4] = {};
};
