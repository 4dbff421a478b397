/*
 * Paints a band of securities that scrolls leftwards through a one-line window at a screen edge.
 * Layout turns the entries of the chosen categories into measured items with ascending left edges;
 * PaintFrame and EntryAt both search those edges, so drawing and clicking agree. Position is a
 * function of time: Phase adds the clock's elapsed seconds times the speed to a stored start,
 * while the timer merely asks for repaints. StartMoving and StopMoving switch clock and timer
 * together on show, hide, enter and leave. A change of font needs Layout and Place again, since
 * both measure with it.
 */
#include "TickerStrip.h"

#include "QuoteListView.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {
// Room between the parts of an entry and between entries, in blanks.
constexpr int PartGap = 1;
constexpr int EntryGap = 4;
} // namespace

TickerStrip::TickerStrip(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::Tool) {
    setObjectName(QStringLiteral("tickerStrip"));
    setWindowTitle(QStringLiteral("Laufband"));
    setAccessibleName(QStringLiteral("Laufband"));
    // Qt does not clear the window before an opaque paint, so PaintFrame has to fill the whole
    // rectangle itself or old text would stay visible.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves must arrive with no button down too, or the cursor could not change over the grip.
    setMouseTracking(true);
    frames = new QTimer(this);
    frames->setObjectName(QStringLiteral("tickerFrames"));
    frames->setTimerType(Qt::PreciseTimer);
    connect(frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    Place();
}

// Rounds the refresh period to whole milliseconds: 60 Hz gives 16.67, so 17; 144 Hz gives 7. A
// missing screen or a rate of 1 or below counts as 60 Hz, and the result is never under 4.
// StartMoving reads it, so a change of screen takes effect at the next start.
int TickerStrip::FrameInterval() const {
    const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    const double rate = shown && shown->refreshRate() > 1 ? shown->refreshRate() : 60.0;
    return std::max(4, int(std::lround(1000.0 / rate)));
}

void TickerStrip::SetEntries(const QList<Entry>& newEntries) {
    entries = newEntries;
    Layout();
    update();
}

void TickerStrip::SetCategories(const QStringList& categories) {
    chosen = categories;
    Layout();
    update();
}

// Measures each shown entry once, so that a frame needs no text measuring. With a blank of 4
// pixels and texts 30, 40 and 35 wide, the price stands at 34, the change at 78, the item is 113
// wide and the next one starts at 129. The phase is left alone, so new prices do not send the band
// back to its start.
void TickerStrip::Layout() {
    const QFontMetrics metrics(font());
    const int blank = metrics.horizontalAdvance(QLatin1Char(' '));
    items.clear();
    items.reserve(entries.size());
    starts.clear();
    starts.reserve(entries.size());
    int x = 0;
    for (const Entry& e : std::as_const(entries)) {
        // Once a category is chosen, entries without a heading drop out too, unless the empty name
        // is among the chosen.
        if (!chosen.isEmpty() && !chosen.contains(e.category))
            continue;
        Item item;
        item.entry = e.entry;
        item.label = QStaticText(e.label);
        item.price = QStaticText(e.price);
        item.change = QStaticText(e.change);
        // Plain text keeps a name with angle brackets from being read as markup. The texts are
        // prepared for the current font, which is why a new font needs a new Layout.
        for (QStaticText* text : {&item.label, &item.price, &item.change}) {
            text->setTextFormat(Qt::PlainText);
            text->prepare(QTransform(), font());
        }
        item.changeColour = QuoteListView::SignedColour(e.change);
        item.priceAt = metrics.horizontalAdvance(e.label) + PartGap * blank;
        item.changeAt = item.priceAt + metrics.horizontalAdvance(e.price) + PartGap * blank;
        item.width = item.changeAt + metrics.horizontalAdvance(e.change);
        starts.append(x);
        x += item.width + EntryGap * blank;
        items.append(std::move(item));
    }
    // The gap after the last item counts as well, so the next copy of the band follows at the
    // usual distance.
    bandWidth = x;
}

// Started at 100 with 60 pixels a second, the band stands at 250 after 2.5 seconds. An invalid
// clock means standing still. The value grows past the band's width; its users reduce it with
// fmod.
double TickerStrip::Phase() const {
    if (!clock.isValid())
        return phaseAtStart;
    return phaseAtStart + clock.nsecsElapsed() / 1e9 * speed;
}

bool TickerStrip::Moving() const {
    return frames->isActive();
}

void TickerStrip::StartMoving() {
    if (!isVisible() || paused || frames->isActive())
        return;
    clock.start();
    frames->start(FrameInterval());
}

// The phase has to be read while the clock is still valid, otherwise the distance since the last
// start would be lost. A second call changes nothing, because Phase then returns the stored value.
void TickerStrip::StopMoving() {
    phaseAtStart = Phase();
    clock.invalidate();
    frames->stop();
}

void TickerStrip::PaintFrame(QPainter& painter, double phase) const {
    painter.fillRect(rect(), palette().color(QPalette::Window));
    // Without items the strip stays plain, and neither fmod nor the division below meets a width
    // of zero.
    if (items.isEmpty() || bandWidth <= 0)
        return;
    // The band comes in at the right edge and repeats without end.
    const double shift = std::fmod(phase, double(bandWidth));
    const int left = int(std::floor(width() - shift));
    const int textTop = (height() - QFontMetrics(font()).height()) / 2;
    const QColor text = palette().color(QPalette::WindowText);
    // From the first item in sight: the band's copy that covers x = 0.
    int origin = left - int(std::ceil(double(std::max(0, left)) / bandWidth)) * bandWidth;
    // With a strip 800 wide, a band of 300 and phase 100, left is 700 and origin becomes 700 - 3 *
    // 300 = -200; copies are drawn at -200, 100, 400 and 700.
    for (; origin < width(); origin += bandWidth) {
        // The first item whose right edge is past the strip's left edge.
        auto first = std::upper_bound(starts.begin(), starts.end(), -origin) - starts.begin() - 1;
        // A copy that starts right of the strip's left edge makes the search give -1, so it begins
        // with item 0. Edges ascend, so the first item past the right end finishes the copy.
        for (qsizetype i = std::max<qsizetype>(0, first); i < items.size(); ++i) {
            const int x = origin + starts[i];
            if (x >= width())
                break;
            const Item& item = items[i];
            if (x + item.width < 0)
                continue;
            painter.setPen(text);
            painter.drawStaticText(x, textTop, item.label);
            painter.drawStaticText(x + item.priceAt, textTop, item.price);
            painter.setPen(item.changeColour);
            painter.drawStaticText(x + item.changeAt, textTop, item.change);
        }
    }
    // Drawn last, so that the grip covers text running beneath it.
    PaintGrip(painter);
}

void TickerStrip::PaintGrip(QPainter& painter) const {
    // Three short bars at the right end: there the strip's width can be dragged.
    const QRect grip(width() - GripWidth, 0, GripWidth, height());
    painter.fillRect(grip, palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::Mid));
    const int top = height() / 4, bottom = height() - 1 - height() / 4;
    for (int x = grip.left() + 1; x < grip.right(); x += 3)
        painter.drawLine(x, top, x, bottom);
}

// The inverse of PaintFrame's placing. With width 800, band 300 and phase 100, x = 50 gives 50 -
// 700 = -650, which wraps to 250: the same place as in the copy drawn at -200. The result is the
// entry's position in the caller's list, which differs from the item's index when categories are
// filtered out.
int TickerStrip::EntryAt(int x) const {
    if (items.isEmpty() || bandWidth <= 0)
        return -1;
    const double shift = std::fmod(Phase(), double(bandWidth));
    int at = int(std::floor(x - (width() - shift)));
    // The remainder of a negative number is negative in C++, hence the added width and the second
    // remainder.
    at = ((at % bandWidth) + bandWidth) % bandWidth;
    const auto i = std::upper_bound(starts.begin(), starts.end(), at) - starts.begin() - 1;
    if (i < 0 || at > starts[i] + items[i].width)
        return -1;
    return items[i].entry;
}

void TickerStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintFrame(painter, Phase());
}

void TickerStrip::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    StartMoving();
}

void TickerStrip::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    StopMoving();
}

void TickerStrip::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    paused = true;
    StopMoving();
}

void TickerStrip::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // Cleared first, because StartMoving refuses while the strip is paused.
    paused = false;
    StartMoving();
}

void TickerStrip::mousePressEvent(QMouseEvent* event) {
    const int x = event->position().toPoint().x();
    // The grip is tested before the entries, so taking it never asks for a chart. Global
    // coordinates give the drag a base that does not depend on the window.
    if (event->button() == Qt::LeftButton && InGrip(x)) {
        dragFrom = event->globalPosition().toPoint().x();
        widthAtDrag = width();
        return;
    }
    if (event->button() == Qt::LeftButton)
        if (const int entry = EntryAt(x); entry >= 0)
            Q_EMIT ChartRequested(entry);
    QWidget::mousePressEvent(event);
}

void TickerStrip::mouseMoveEvent(QMouseEvent* event) {
    if (dragFrom >= 0 && (event->buttons() & Qt::LeftButton)) {
        // Never down to 0, which would mean the screen's width.
        SetStripWidth(std::max(MinWidth, widthAtDrag + event->globalPosition().toPoint().x() - dragFrom));
        return;
    }
    // A move without the left button ends a drag whose release did not arrive here.
    dragFrom = -1;
    setCursor(InGrip(event->position().toPoint().x()) ? Qt::SizeHorCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void TickerStrip::mouseReleaseEvent(QMouseEvent* event) {
    dragFrom = -1;
    QWidget::mouseReleaseEvent(event);
}

void TickerStrip::SetStripWidth(int pixels) {
    stripWidth = pixels > 0 ? std::max(pixels, MinWidth) : 0;
    Place();
    // Dragged out to the screen's edge: the screen's width again, also on another screen.
    if (stripWidth > 0 && stripWidth >= AvailableArea().width())
        stripWidth = 0;
    update();
}

void TickerStrip::SetSpeed(int pixelsPerSecond) {
    // The distance so far is settled at the old speed and the clock starts afresh. Otherwise ten
    // seconds at 60, switched to 120, would jump from 600 to 1200.
    phaseAtStart = Phase();
    if (clock.isValid())
        clock.restart();
    speed = std::clamp(pixelsPerSecond, 10, 400);
}

void TickerStrip::SetFontSize(int points) {
    fontSize = points;
    QFont f = QGuiApplication::font();
    if (points > 0)
        f.setPointSize(points);
    setFont(f);
    Layout();
    Place();
}

void TickerStrip::SetAtTop(bool top) {
    atTop = top;
    Place();
}

void TickerStrip::SetAlwaysOnTop(bool on) {
    onTop = on;
    const bool shown = isVisible();
    // Changing a window flag hides the window in Qt, so its visibility is read beforehand and
    // restored afterwards.
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (shown)
        show();
}

QRect TickerStrip::AvailableArea() const {
    const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    return shown ? shown->availableGeometry() : QRect(0, 0, 800, 600);
}

void TickerStrip::Place() {
    // From the screen's left edge, the screen's width or the one dragged, one
    // line of text high, at its top or bottom edge.
    const QRect area = AvailableArea();
    const int height = QFontMetrics(font()).height() + 6;
    const int wide = stripWidth > 0 ? std::min(stripWidth, area.width()) : area.width();
    // QRect::bottom is the last row inside, hence the + 1: an area of rows 0 to 1039 and a height
    // of 24 put the top at 1016.
    setGeometry(area.left(), atTop ? area.top() : area.bottom() + 1 - height, wide, height);
}

// The menu is built anew each time, so its ticks show the current state. A restored speed or font
// size that matches no choice leaves that submenu unticked.
void TickerStrip::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("tickerMenu"));
    QMenu* speeds = menu.addMenu(QStringLiteral("&Tempo"));
    for (const auto& [text, value] : {std::pair{"&Langsam", 30}, {"&Mittel", 60}, {"&Schnell", 120}}) {
        QAction* a =
            speeds->addAction(QString::fromUtf8(text), this, [this, value = value] { SetSpeed(value); });
        a->setCheckable(true);
        a->setChecked(speed == value);
    }
    QMenu* sizes = menu.addMenu(QStringLiteral("&Schriftgröße"));
    for (const auto& [text, value] : {std::pair{"&Normal", 0}, {"&Groß", 14}, {"Sehr g&roß", 20}}) {
        QAction* a =
            sizes->addAction(QString::fromUtf8(text), this, [this, value = value] { SetFontSize(value); });
        a->setCheckable(true);
        a->setChecked(fontSize == value);
    }
    // The categories it shows: all, or the ones checked.
    QMenu* categories = menu.addMenu(QStringLiteral("&Kategorien"));
    QAction* all = categories->addAction(QStringLiteral("&Alle"), this, [this] { SetCategories({}); });
    all->setCheckable(true);
    all->setChecked(chosen.isEmpty());
    categories->addSeparator();
    // Collected from all entries, not from the items shown, so a category that is switched off can
    // be switched on again.
    QStringList names;
    for (const Entry& e : std::as_const(entries))
        if (!e.category.isEmpty() && !names.contains(e.category))
            names << e.category;
    for (const QString& name : std::as_const(names)) {
        // Works on a copy of the choice. Unticking the last category leaves it empty, which shows
        // all of them again.
        QAction* a = categories->addAction(name, this, [this, name] {
            QStringList next = chosen;
            if (next.contains(name))
                next.removeAll(name);
            else
                next << name;
            SetCategories(next);
        });
        a->setCheckable(true);
        a->setChecked(chosen.contains(name));
    }
    QAction* top = menu.addAction(QStringLiteral("Am &oberen Rand"), this, [this] { SetAtTop(!atTop); });
    top->setCheckable(true);
    top->setChecked(atTop);
    QAction* front =
        menu.addAction(QStringLiteral("Immer im &Vordergrund"), this, [this] { SetAlwaysOnTop(!onTop); });
    front->setCheckable(true);
    front->setChecked(onTop);
    QAction* full =
        menu.addAction(QStringLiteral("&Ganze Bildschirmbreite"), this, [this] { SetStripWidth(0); });
    full->setCheckable(true);
    full->setChecked(stripWidth == 0);
    menu.addSeparator();
    menu.addAction(QStringLiteral("Laufband s&chließen"), this, &QWidget::hide);
    menu.exec(event->globalPos());
}

// Stored values pass through the setters, and the speed through the same clamp as in SetSpeed, so
// values out of range in the settings are brought back. Visibility is not changed here.
void TickerStrip::Restore(const QSettings& settings) {
    speed = std::clamp(settings.value(QStringLiteral("Laufband/Speed"), 60).toInt(), 10, 400);
    SetFontSize(settings.value(QStringLiteral("Laufband/FontSize"), 0).toInt());
    SetAtTop(settings.value(QStringLiteral("Laufband/Top"), true).toBool());
    SetCategories(settings.value(QStringLiteral("Laufband/Categories")).toStringList());
    SetAlwaysOnTop(settings.value(QStringLiteral("Laufband/OnTop"), false).toBool());
    SetStripWidth(settings.value(QStringLiteral("Laufband/Width"), 0).toInt());
}

void TickerStrip::Save(QSettings& settings) const {
    settings.setValue(QStringLiteral("Laufband/Speed"), speed);
    settings.setValue(QStringLiteral("Laufband/FontSize"), fontSize);
    settings.setValue(QStringLiteral("Laufband/Top"), atTop);
    settings.setValue(QStringLiteral("Laufband/Categories"), chosen);
    settings.setValue(QStringLiteral("Laufband/OnTop"), onTop);
    settings.setValue(QStringLiteral("Laufband/Width"), stripWidth);
    settings.setValue(QStringLiteral("Laufband/Shown"), isVisible());
}
