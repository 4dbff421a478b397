#pragma once
#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QStaticText>
#include <QString>
#include <QStringList>
#include <QWidget>

class QTimer;
class QSettings;

// "Laufband": a slim frameless window, one line of text high, that moves the
// securities of the list from right to left: symbol, price, and the change
// in the list's red or green. The motion follows the clock, not the frames,
// and the frames come at the screen's rate, so a late frame never makes the
// strip jump back or stall; only the entries in sight are drawn. A pointer
// on the strip stops it; a click on an entry asks for its chart. Hidden, it
// does no work at all (no timer runs). Speed, font size, edge and "Immer im
// Vordergrund" are in its context menu and kept with the window's state
// (Laufband/...).
class TickerStrip : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        int entry = -1; // position in the list
        QString label;  // the symbol (or a name)
        QString price;
        QString change;
        QString category; // the heading it stands under ("" none)
    };

    explicit TickerStrip(QWidget* parent = nullptr);

    void SetEntries(const QList<Entry>& entries);
    // The entries in sight: those of the chosen categories (all when none is chosen).
    int EntryCount() const { return int(items.size()); }
    void SetCategories(const QStringList& chosen);
    QStringList Categories() const { return chosen; }
    // The list position of the entry at x (in the strip), -1 between entries.
    int EntryAt(int x) const;
    // Where the entries stand now: pixels moved since the start.
    double Phase() const;
    bool Moving() const;
    bool Paused() const { return paused; }
    // Pixels a second, and the font's point size.
    void SetSpeed(int pixelsPerSecond);
    int Speed() const { return speed; }
    void SetFontSize(int points);
    void SetAtTop(bool top);
    void SetAlwaysOnTop(bool on);
    // The width the user dragged with the grip at the right end; 0: the
    // screen's width (also the default). Never wider than the screen.
    void SetStripWidth(int pixels);
    int StripWidth() const { return stripWidth; }
    // The grip: this many pixels at the right end.
    static constexpr int GripWidth = 8;
    static constexpr int MinWidth = 160;
    // The time between two frames: the screen's refresh.
    int FrameInterval() const;

    // One frame with the entries moved by phase (painting and the benchmark).
    void PaintFrame(QPainter& painter, double phase) const;

    void Restore(const QSettings& settings);
    void Save(QSettings& settings) const;

Q_SIGNALS:
    void ChartRequested(int entry);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct Item {
        int entry;
        QStaticText label, price, change;
        QColor changeColour;
        int priceAt = 0, changeAt = 0, width = 0; // offsets inside the item
    };
    void Layout();
    void Place();
    QRect AvailableArea() const;
    void StartMoving();
    void StopMoving();
    bool InGrip(int x) const { return x >= width() - GripWidth; }
    void PaintGrip(QPainter& painter) const;

    QList<Entry> entries;
    QStringList chosen; // categories shown; empty: all
    QList<Item> items;
    QList<int> starts; // each item's left edge in the endless band
    int bandWidth = 0; // all items and their gaps
    int speed = 60;
    int fontSize = 0; // 0: the desktop's
    bool atTop = true;
    bool onTop = false;
    int stripWidth = 0; // 0: the screen's width
    int dragFrom = -1;  // the pointer's global x when the grip was taken, -1 none
    int widthAtDrag = 0;
    bool paused = false;
    double phaseAtStart = 0; // phase when the clock was started
    QElapsedTimer clock;
    QTimer* frames = nullptr;
};
