#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class HistoryFiller;
class QTimer;

// The window's fill of the histories with past closes: a security added to
// the list at once, and at the start and once a day every one whose history
// holds less than a year. The requests run on the filler's own threads; the
// window only hears of securities that got new points.
class BackgroundHistoryFill : public QObject {
    Q_OBJECT
public:
    explicit BackgroundHistoryFill(QObject* parent = nullptr);
    ~BackgroundHistoryFill() override;

    // The list's securities as they are now: the first call looks at all of
    // them (those with a thin history are filled), later calls fill the ones
    // added since the call before.
    void SetSymbols(const QStringList& symbols);

Q_SIGNALS:
    // On the window's thread.
    void Filled(const QString& symbol, int added);

private:
    std::unique_ptr<HistoryFiller> filler;
    // As given (shared with the caller's list and the filler's queue, not a
    // set of copies): only a later call, which is rare, looks them up.
    QStringList known;
    bool started = false;
    QTimer* daily = nullptr;
};
