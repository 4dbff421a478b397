#pragma once
#include <QDialog>

class QCheckBox;
class QComboBox;

// "Automatisch aktualisieren…": off, or every 1, 2, 5, 10, 15, 30 or 60
// minutes, and whether the program updates when it starts.
class AutoRefreshDialog : public QDialog {
    Q_OBJECT
public:
    AutoRefreshDialog(int minutes, bool atStart, QWidget* parent = nullptr);

    int Minutes() const;
    bool AtStart() const;

    // "Aus", "Jede Minute", "Alle 2 Minuten", ...
    static QString ChoiceText(int minutes);

private:
    QComboBox* intervalBox = nullptr;
    QCheckBox* atStartBox = nullptr;
};
