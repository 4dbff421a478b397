#pragma once
#include <QIcon>
#include <QString>

class QLabel;
class QWidget;

// The main window's pictures (resources/tickora.qrc), drawn from SVG at the
// size and pixel ratio they are shown at.
class Pictures {
public:
    static QString ProgramIconResource();
    static QString BannerResource();
    static QString UpdateResource();
    static QString RowIconResource();

    static QIcon ProgramIcon();
    static QIcon UpdateIcon(); // the green circular arrow
    static QIcon RowIcon();    // the small web page
    // The banner strip, about as high as a line of the widget's font.
    static QLabel* NewBanner(QWidget* parent);

    // The picture drawn into an icon at the usual sizes; a null icon when the
    // resource cannot be read.
    static QIcon IconFrom(const QString& resource);
};
