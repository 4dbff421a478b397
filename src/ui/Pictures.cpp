/*
 * Draws the program's SVG pictures into pixmaps, as icons of several sizes or as one banner label.
 * The icon functions hand a resource path to IconFrom, which draws every size through Render;
 * NewBanner uses Render once, at a size taken from the font. Both register the resources first,
 * because the paths lead nowhere until then; the functions that return a path do not register
 * anything. Nothing is cached, so each call reads and draws the SVG again.
 */
#include "Pictures.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// The resource file lives in a static library: nothing would pull its
// initialiser into the program, so it is registered here by hand.
static void InitPictures() {
    // A static local, so the registration runs once however often pictures are asked for.
    static const bool done = [] {
        Q_INIT_RESOURCE(tickora);
        return true;
    }();
    (void)done;
}

QString Pictures::ProgramIconResource() {
    return QStringLiteral(":/tickora/tickora.svg");
}

QString Pictures::BannerResource() {
    return QStringLiteral(":/tickora/banner.svg");
}

QString Pictures::UpdateResource() {
    return QStringLiteral(":/tickora/update.svg");
}

QString Pictures::RowIconResource() {
    return QStringLiteral(":/tickora/rowicon.svg");
}

static QPixmap Render(QSvgRenderer& renderer, QSize size, qreal ratio) {
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

QIcon Pictures::IconFrom(const QString& resource) {
    InitPictures();
    QSvgRenderer renderer(resource);
    if (!renderer.isValid())
        return {};
    const QSizeF own = renderer.defaultSize();
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QIcon icon;
    for (int side : {16, 20, 22, 24, 32, 48, 64, 128, 256}) {
        QSize size(side, side);
        // Keeps the proportions; a very flat picture could round to height 0 and give a null
        // pixmap, hence the minimum of 1.
        if (!own.isEmpty())
            size = own.scaled(QSizeF(side, side), Qt::KeepAspectRatio).toSize().expandedTo(QSize(1, 1));
        icon.addPixmap(Render(renderer, size, ratio));
        if (ratio != 1.0)
            icon.addPixmap(Render(renderer, size, 1.0));
    }
    return icon;
}

QIcon Pictures::ProgramIcon() {
    return IconFrom(ProgramIconResource());
}

QIcon Pictures::UpdateIcon() {
    return IconFrom(UpdateResource());
}

QIcon Pictures::RowIcon() {
    return IconFrom(RowIconResource());
}

QLabel* Pictures::NewBanner(QWidget* parent) {
    InitPictures();
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("banner"));
    label->setAccessibleName(QStringLiteral("Tickora"));
    QSvgRenderer renderer(BannerResource());
    if (!renderer.isValid())
        return label;
    QSizeF own = renderer.defaultSize(); // 155 by 20
    const int height = label->fontMetrics().height() + 4;
    // The huge width leaves the height as the only limit: 155 by 20 at height 40 becomes 310 by
    // 40.
    const QSize size = own.scaled(QSizeF(1e6, height), Qt::KeepAspectRatio).toSize();
    label->setPixmap(Render(renderer, size, label->devicePixelRatioF()));
    label->setFixedSize(size);
    return label;
}
