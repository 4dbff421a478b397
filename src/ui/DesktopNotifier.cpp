/*
 * Sends notifications over D-Bus and reports the outcome by signal. NotifyAlert builds the two
 * texts of an alert and passes them to Notify, which makes the call and returns at once. Failed
 * carries the texts back, so a receiver can show them another way, for example through FailedText.
 */
#include "DesktopNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMetaObject>
#include <QVariantMap>

namespace {
const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

DesktopNotifier::DesktopNotifier(QObject* parent) : DesktopNotifier(QDBusConnection::sessionBus(), parent) {}

DesktopNotifier::DesktopNotifier(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), connection(bus) {}

void DesktopNotifier::Notify(const QString& summary, const QString& body) {
    // Queued, so that Failed comes after Notify has returned, just as with a real answer.
    if (!connection.isConnected()) {
        QMetaObject::invokeMethod(
            this,
            [this, summary, body] {
                Q_EMIT Failed(summary, body, QStringLiteral("keine Sitzungsverbindung"));
            },
            Qt::QueuedConnection);
        return;
    }
    // The service's name is also that of its interface, hence Service twice.
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Service, QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the server's)
    call << QStringLiteral("Tickora") << uint(0) << QStringLiteral("tickora") << summary << body
         << QStringList() << QVariantMap() << int(-1);
    // As a child of this object the watcher goes with it, and a late answer then emits nothing.
    auto* watcher = new QDBusPendingCallWatcher(connection.asyncCall(call, AnswerTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, summary, body](QDBusPendingCallWatcher* w) {
                const QDBusPendingReply<uint> reply = *w;
                // A timeout arrives here as an error as well.
                if (reply.isError())
                    Q_EMIT Failed(summary, body, reply.error().name());
                else
                    Q_EMIT Delivered(reply.value());
                // Not delete, as the watcher is still emitting its signal.
                w->deleteLater();
            });
}

// Name "Muster" and symbol "MUS" give "Kursalarm: Muster (MUS)"; without a name the symbol stands
// alone.
QString DesktopNotifier::AlertSummary(const FiredAlert& alert) {
    const QString who = alert.name.isEmpty()
                            ? alert.symbol
                            : alert.name + QStringLiteral(" (") + alert.symbol + QLatin1Char(')');
    return QStringLiteral("Kursalarm: ") + who;
}

QString DesktopNotifier::AlertBody(const FiredAlert& alert) {
    return QStringLiteral("Kurs ") + alert.price + QStringLiteral(" – ") +
           PriceAlert::RuleLabel(alert.rule, alert.mark);
}

QString DesktopNotifier::FailedText(const QString& summary, const QString& body) {
    return summary + QStringLiteral(": ") + body +
           QStringLiteral(" (kein Benachrichtigungsdienst erreichbar)");
}

void DesktopNotifier::NotifyAlert(const FiredAlert& alert) {
    Notify(AlertSummary(alert), AlertBody(alert));
}
