/*
 * Sends desktop notifications over D-Bus without waiting for the answer, and reports the outcome
 * by the signals Delivered or Failed. Fired alerts are turned into a summary and a body first: a
 * short list gives one notification each, a longer one a single combined notification. All of them
 * go through Notify.
 */
#include "DesktopNotifier.h"

#include "model/Holdings.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMetaObject>
#include <QVariantMap>

namespace {
const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");

// The security's name with its symbol, or the symbol alone.
QString Who(const FiredAlert& alert) {
    return alert.name.isEmpty() ? alert.symbol
                                : alert.name + QStringLiteral(" (") + alert.symbol + QLatin1Char(')');
}
} // namespace

DesktopNotifier::DesktopNotifier(QObject* parent) : DesktopNotifier(QDBusConnection::sessionBus(), parent) {}

DesktopNotifier::DesktopNotifier(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), connection(bus) {}

// Without a connection, Failed is queued rather than emitted at once, so callers get the result
// after Notify has returned in either case.
void DesktopNotifier::Notify(const QString& summary, const QString& body) {
    if (!connection.isConnected()) {
        QMetaObject::invokeMethod(
            this,
            [this, summary, body] {
                Q_EMIT Failed(summary, body, QStringLiteral("keine Sitzungsverbindung"));
            },
            Qt::QueuedConnection);
        return;
    }
    // Service appears twice because the destination and the interface share one name. The D-Bus
    // signature follows from the C++ types of the arguments, so the casts to uint and int matter;
    // a replaces_id of 0 asks for a new notification.
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Service, QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the server's)
    call << QStringLiteral("Tickora") << uint(0) << QStringLiteral("tickora") << summary << body
         << QStringList() << QVariantMap() << int(-1);
    // As a child the watcher goes with the notifier; otherwise it removes itself after the answer,
    // by deleteLater because it is still emitting its signal. A timeout or a reply that is not a
    // uint also arrives as an error.
    auto* watcher = new QDBusPendingCallWatcher(connection.asyncCall(call, AnswerTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, summary, body](QDBusPendingCallWatcher* w) {
                const QDBusPendingReply<uint> reply = *w;
                if (reply.isError())
                    Q_EMIT Failed(summary, body, reply.error().name());
                else
                    Q_EMIT Delivered(reply.value());
                w->deleteLater();
            });
}

QString DesktopNotifier::AlertSummary(const FiredAlert& alert) {
    return QStringLiteral("Kursalarm: ") + Who(alert);
}

QString DesktopNotifier::AlertBody(const FiredAlert& alert) {
    return QStringLiteral("Kurs ") + Holdings::GermanPriceText(alert.price) + QStringLiteral(" – ") +
           PriceAlert::RuleLabel(alert.rule, alert.mark);
}

QString DesktopNotifier::FailedText(const QString& summary, const QString& body) {
    return summary + QStringLiteral(": ") + body +
           QStringLiteral(" (kein Benachrichtigungsdienst erreichbar)");
}

void DesktopNotifier::NotifyAlert(const FiredAlert& alert) {
    Notify(AlertSummary(alert), AlertBody(alert));
}

// An empty list sends nothing, and exactly MostSingleAlerts alerts are still sent one by one.
void DesktopNotifier::NotifyAlerts(const QList<FiredAlert>& alerts) {
    // A run that sets off hundreds of alerts must not bury the desktop in bubbles.
    if (alerts.size() > MostSingleAlerts) {
        Notify(ManyAlertsSummary(alerts), ManyAlertsBody(alerts));
        return;
    }
    for (const FiredAlert& alert : alerts)
        NotifyAlert(alert);
}

QString DesktopNotifier::ManyAlertsSummary(const QList<FiredAlert>& alerts) {
    return QStringLiteral("Kursalarm: %1 Alarme").arg(alerts.size());
}

// Expects more than NamedOfMany alerts, since the last line counts the rest. If NamedOfMany were
// 3, 20 alerts would give three named lines and "und 17 weitere".
QString DesktopNotifier::ManyAlertsBody(const QList<FiredAlert>& alerts) {
    QStringList lines;
    for (qsizetype i = 0; i < alerts.size() && i < NamedOfMany; ++i)
        lines.append(Who(alerts[i]) + QStringLiteral(": ") + AlertBody(alerts[i]));
    lines.append(QStringLiteral("und %1 weitere").arg(alerts.size() - NamedOfMany));
    return lines.join(QLatin1Char('\n'));
}
