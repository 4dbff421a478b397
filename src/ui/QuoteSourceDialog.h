#pragma once
#include <QDialog>
#include <QString>

class QComboBox;

// Optionen -> "Kursquellen…": which source serves each of the four choices of
// service (German exchange with a WKN, German exchange otherwise, US
// exchanges, all other exchanges), among the built-in services and the files
// in sources/, shown by their names. OK writes the choices to [Services] of
// Settings.ini (the rest of the file stays as it is); the next update uses
// them.
class QuoteSourceDialog : public QDialog {
    Q_OBJECT
public:
    explicit QuoteSourceDialog(QWidget* parent = nullptr);
    ~QuoteSourceDialog() override;

    // The source name chosen in the row of that [Services] key ("" for none).
    QString Chosen(const QString& key) const;

    void accept() override;

private:
    QComboBox* choices[4] = {};
};
