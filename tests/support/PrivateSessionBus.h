/*
 * Lets a test send and receive real D-Bus messages without touching the desktop's own bus. The bus
 * object starts the daemon and reads its address, and Connect opens named connections to that
 * address. The service is built on such a connection, answers Notify calls in handleMessage and
 * hands out copies of what it recorded through All. Declare the service after the bus, so that it
 * unregisters while the daemon still runs.
 */
#pragma once
// A session bus of the test's own (dbus-daemon --session, started and ended
// by the test) and a notification service on it that records what it is
// asked to show. Header only: the UI tests link Qt DBus, the core tests do not.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QProcess>
#include <QStringList>

class PrivateSessionBus {
public:
    PrivateSessionBus() {
        daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                     QStringLiteral("--print-address")});
        if (!daemon.waitForStarted(5000))
            return;
        // The daemon prints its address once it listens; up to 50 waits of 100 ms allow it about 5
        // seconds. Without a line the address stays empty and IsRunning is false.
        for (int i = 0; i < 50 && !daemon.canReadLine(); ++i)
            daemon.waitForReadyRead(100);
        address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~PrivateSessionBus() {
        // Qt keeps a named connection until it is disconnected by name, so the connections are
        // closed here, before their daemon ends.
        for (const QString& name : names)
            QDBusConnection::disconnectFromBus(name);
        daemon.terminate();
        if (!daemon.waitForFinished(3000)) {
            daemon.kill();
            daemon.waitForFinished();
        }
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool IsRunning() const { return !address.isEmpty(); }
    QString Address() const { return address; }
    // A new connection of its own to the bus.
    QDBusConnection Connect(const QString& name) {
        // Each name should be used once: for a name already in use Qt returns the existing
        // connection instead of opening another.
        names << name;
        return QDBusConnection::connectToBus(address, name);
    }

private:
    QProcess daemon;
    QString address;
    QStringList names;
};

// org.freedesktop.Notifications on a bus: records summary and body of every
// Notify and answers with a running number.
class RecordingNotificationService : public QDBusVirtualObject {
public:
    struct Shown {
        QString appName, summary, body;
    };

    explicit RecordingNotificationService(QDBusConnection bus) : connection(bus) {
        // The object comes first, so a client that sees the service name also finds the object
        // behind it. If the object cannot be registered, the name is not requested.
        registered =
            connection.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), this) &&
            connection.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    ~RecordingNotificationService() override { Stop(); }
    void Stop() {
        if (!registered)
            return;
        // The reverse of the registration: the name goes before the object. The flag makes a later
        // call, such as the destructor's, do nothing.
        connection.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        connection.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        registered = false;
    }
    bool IsRegistered() const { return registered; }

    QList<Shown> All() const {
        QMutexLocker lock(&mutex);
        return shown;
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override {
        // Notify carries eight arguments; application name, summary and body are at 0, 3 and 4.
        // Returning false leaves other messages unhandled.
        if (message.interface() != QLatin1String("org.freedesktop.Notifications") ||
            message.member() != QLatin1String("Notify") || message.arguments().size() != 8)
            return false;
        const QList<QVariant> a = message.arguments();
        uint id;
        {
            QMutexLocker lock(&mutex);
            shown.append({a[0].toString(), a[3].toString(), a[4].toString()});
            // The size after the append is the id, so the first message gets 1 and the third 3. It
            // is taken under the lock, together with the append.
            id = uint(shown.size());
        }
        bus.send(message.createReply(QVariant::fromValue(id)));
        return true;
    }
    QString introspect(const QString&) const override {
        // Must match what handleMessage accepts and returns: eight arguments in, one unsigned
        // number out.
        return QStringLiteral("<interface name=\"org.freedesktop.Notifications\"><method name=\"Notify\">"
                              "<arg type=\"s\" direction=\"in\"/><arg type=\"u\" direction=\"in\"/>"
                              "<arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
                              "<arg type=\"s\" direction=\"in\"/><arg type=\"as\" direction=\"in\"/>"
                              "<arg type=\"a{sv}\" direction=\"in\"/><arg type=\"i\" direction=\"in\"/>"
                              "<arg type=\"u\" direction=\"out\"/></method></interface>");
    }

private:
    QDBusConnection connection;
    bool registered = false;
    mutable QMutex mutex;
    QList<Shown> shown;
};
