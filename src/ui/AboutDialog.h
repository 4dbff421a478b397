#pragma once
#include <QDialog>

// The Info box: program name, version, terms, a picture and where to send
// error reports and suggestions. No behaviour of its own; OK closes it.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);
    ~AboutDialog() override;
};
