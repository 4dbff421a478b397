#pragma once
#include <QDialog>
#include <QSize>
#include <QString>

class QLabel;

// The Info box: program name, version, terms, a picture and where to send
// error reports and suggestions. No behaviour of its own; OK closes it.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);
    ~AboutDialog() override;

    // The Info box's picture (resources/dialogs.qrc).
    static QString PictureResource();
    // A label showing an SVG picture at about the given size in dialog units
    // (a quarter of the average character width across, an eighth of the
    // line height down), so that it keeps its place next to the text at any
    // font size; the picture's own aspect ratio is kept.
    static QLabel* NewPicture(const QString& resource, QSize dialogUnits, QWidget* parent);
};
