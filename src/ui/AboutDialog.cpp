/*
 * Builds the Info box once, in the constructor, from top to bottom: banner, picture beside the
 * version group, contact lines, OK button. NewPicture is static and keeps no state, so it can draw
 * any SVG resource for other windows too; it registers the resource file itself before opening the
 * path it is given. Widgets and layouts end up owned by the dialog through Qt's parent links, so
 * nothing is deleted by hand.
 */
#include "AboutDialog.h"

#include "Pictures.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <QWindow>

// The pictures live in a resource file of a static library: nothing would
// pull its initialiser into the program, so it is registered here by hand.
static void InitDialogResources() {
    // The static's initialiser runs on the first call only, so every caller may ask for the
    // registration.
    static const bool done = [] {
        Q_INIT_RESOURCE(dialogs);
        return true;
    }();
    (void)done;
}

QString AboutDialog::PictureResource() {
    return QStringLiteral(":/dialogs/about_picture.svg");
}

// Returns a label in every case; an SVG that cannot be loaded leaves it empty and without a fixed
// size, so callers need no null check.
QLabel* AboutDialog::NewPicture(const QString& resource, QSize dialogUnits, QWidget* parent) {
    InitDialogResources();
    auto* label = new QLabel(parent);
    QSvgRenderer renderer(resource);
    if (!renderer.isValid())
        return label;
    // The parent's font sets the scale. With an average width of 8 and a height of 16 pixels both
    // units are 2, and a box of 60 x 50 units becomes 120 x 100 pixels.
    const QFontMetrics fm(parent ? parent->font() : label->font());
    const double unitX = fm.averageCharWidth() / 4.0;
    const double unitY = fm.height() / 8.0;
    QSizeF own = renderer.defaultSize();
    if (own.isEmpty())
        own = QSizeF(dialogUnits);
    // Fit into the box given in dialog units, keeping the picture's proportions.
    const QSizeF box(dialogUnits.width() * unitX, dialogUnits.height() * unitY);
    // A 200 x 100 picture in a 120 x 100 box becomes 120 x 60. A very flat or narrow one could
    // round to 0, hence at least one pixel each way.
    const QSize size = own.scaled(box, Qt::KeepAspectRatio).toSize().expandedTo(QSize(1, 1));
    const qreal ratio = label->devicePixelRatioF();
    // Allocated in device pixels for a sharp picture: 120 x 60 at ratio 2 gives 240 x 120. Once
    // the ratio is set on the pixmap, the painter works in logical pixels, so the render rectangle
    // uses the unscaled size.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined, and the SVG need not cover all of it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    // Painting has to end before the pixmap is handed to the label.
    painter.end();
    label->setPixmap(pixmap);
    label->setFixedSize(size);
    return label;
}

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Info"));

    auto* top = new QVBoxLayout(this);
    // The banner strip of all the program's windows.
    top->addWidget(Pictures::NewBanner(this), 0, Qt::AlignRight);

    auto* upper = new QHBoxLayout;
    QLabel* picture = NewPicture(PictureResource(), QSize(60, 50), this);
    picture->setObjectName(QStringLiteral("picture"));
    upper->addWidget(picture, 0, Qt::AlignTop | Qt::AlignHCenter);

    auto* product = new QGroupBox(QStringLiteral("Tickora"), this);
    product->setObjectName(QStringLiteral("productBox"));
    auto* productLayout = new QVBoxLayout(product);
    auto* version = new QLabel(QStringLiteral("Version 1.0\nFreeware\n\n© Tickora-Projekt"), product);
    version->setObjectName(QStringLiteral("versionText"));
    version->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    productLayout->addWidget(version);
    productLayout->addStretch();
    upper->addWidget(product, 1);
    top->addLayout(upper);

    auto* info = new QGroupBox(QStringLiteral("Info"), this);
    info->setObjectName(QStringLiteral("infoBox"));
    auto* infoLayout = new QVBoxLayout(info);
    infoLayout->setSpacing(2);
    // Six lines, as the box was laid out for; the project takes the place of
    // a maker's name and address.
    const char* const lines[] = {
        "Fehlerberichte und Vorschläge", "sind herzlich willkommen!",      "",
        "Bitte senden Sie sie an das",   "Tickora-Projekt und nennen Sie", "dabei die Version 1.0.",
    };
    int n = 0;
    for (const char* line : lines) {
        auto* label = new QLabel(QString::fromUtf8(line), info);
        // Names run from contactLine1 to contactLine6; the empty string takes number 3.
        label->setObjectName(QStringLiteral("contactLine%1").arg(++n));
        infoLayout->addWidget(label);
    }
    infoLayout->addStretch();
    top->addWidget(info, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    top->addWidget(buttons);
}

AboutDialog::~AboutDialog() = default;
