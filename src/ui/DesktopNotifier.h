#pragma once
#include "model/PriceAlert.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus). Sending never blocks the
// window: the answer comes later, as Delivered or Failed.
class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    // On the session bus of the desktop.
    explicit DesktopNotifier(QObject* parent = nullptr);
    // On another bus (a test's own).
    DesktopNotifier(const QDBusConnection& bus, QObject* parent = nullptr);

    void SetConnection(const QDBusConnection& bus) { connection = bus; }

    // Asks the service to show the notification. Failed follows (queued) when
    // there is no bus or the service does not answer.
    void Notify(const QString& summary, const QString& body);
    // The notification of a fired alert: its name (or symbol), the price and the mark.
    void NotifyAlert(const FiredAlert& alert);
    // The alerts of one run: one notification each, or, for more than
    // MostSingleAlerts, one that counts them and names the first few.
    void NotifyAlerts(const QList<FiredAlert>& alerts);
    static QString ManyAlertsSummary(const QList<FiredAlert>& alerts);
    static QString ManyAlertsBody(const QList<FiredAlert>& alerts);
    static constexpr int MostSingleAlerts = 5;
    static constexpr int NamedOfMany = 3;

    static QString AlertSummary(const FiredAlert& alert);
    static QString AlertBody(const FiredAlert& alert);
    // The status line's text when a notification could not be shown.
    static QString FailedText(const QString& summary, const QString& body);

    static constexpr int AnswerTimeoutMs = 5000;

Q_SIGNALS:
    void Delivered(uint id);
    // reason: the D-Bus error's name, for the details.
    void Failed(const QString& summary, const QString& body, const QString& reason);

private:
    QDBusConnection connection;
};
