// Desktop notifications on a private session bus with a notification service
// of the test's own.
#include "DesktopNotifier.h"
#include "PrivateSessionBus.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

// Sends alerts through DesktopNotifier to a recording service on a private D-Bus and checks both
// ends: the texts the service was given, and the Delivered or Failed signal that comes back. The
// answers arrive asynchronously, so a wait follows each call before the results are looked at. The
// first test goes from a working service to a stopped one and then to a connection without a bus;
// the second checks how many notifications a run of alerts makes.
TEST(DesktopNotifier, AlertReachesTheServiceAndAMissingServiceIsReported) {
    // Declared first so that it is destroyed last, after the notifier and the service that use it.
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.IsRunning());
    RecordingNotificationService service(bus.Connect("service"));
    ASSERT_TRUE(service.IsRegistered());

    DesktopNotifier notifier(bus.Connect("client"));
    QList<uint> delivered;
    QStringList failed;
    QObject::connect(&notifier, &DesktopNotifier::Delivered, [&](uint id) { delivered << id; });
    QObject::connect(&notifier, &DesktopNotifier::Failed,
                     [&](const QString& summary, const QString& body, const QString&) {
                         failed << DesktopNotifier::FailedText(summary, body);
                     });

    FiredAlert alert{"714300.FSE", "Auto AG", AlertRule::Above, 120, "121.25"};
    notifier.NotifyAlert(alert);
    // Waiting for either signal lets a failure show at once instead of after the ten seconds.
    ASSERT_TRUE(WaitFor([&] { return !delivered.isEmpty() || !failed.isEmpty(); }, 10000));
    EXPECT_EQ(delivered, QList<uint>{1});
    ASSERT_EQ(service.All().size(), 1);
    EXPECT_EQ(service.All()[0].appName, "Tickora");
    EXPECT_EQ(service.All()[0].summary, "Kursalarm: Auto AG (714300.FSE)");
    EXPECT_EQ(service.All()[0].body, "Kurs 121,25 – Alarm über 120,00");

    // A security without a name yet: the symbol alone.
    notifier.NotifyAlert({"MSFT", "", AlertRule::Change, 2.5, "99"});
    ASSERT_TRUE(WaitFor([&] { return delivered.size() == 2; }, 10000));
    EXPECT_EQ(service.All()[1].summary, "Kursalarm: MSFT");
    // The limit of a change alert is a percentage and keeps its one decimal, while prices are
    // filled up to two: 99 becomes 99,00.
    EXPECT_EQ(service.All()[1].body, "Kurs 99,00 – Alarm bei ±2,5 %");

    // Nobody there to show it: the failure comes back, nothing blocks.
    service.Stop();
    notifier.NotifyAlert({"BLWS.NAS", "", AlertRule::Below, 80, "79.5"});
    ASSERT_TRUE(WaitFor([&] { return !failed.isEmpty(); }, 10000));
    EXPECT_EQ(failed,
              QStringList{"Kursalarm: BLWS.NAS: Kurs 79,50 – Alarm unter 80,00 (kein Benachrichtigungsdienst "
                          "erreichbar)"});
    // Still two: the third alert did not reach the service.
    EXPECT_EQ(service.All().size(), 2);

    // No bus at all.
    DesktopNotifier unconnected(
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "none"));
    bool unconnectedFailed = false;
    QObject::connect(&unconnected, &DesktopNotifier::Failed, [&] { unconnectedFailed = true; });
    unconnected.Notify("a", "b");
    EXPECT_TRUE(WaitFor([&] { return unconnectedFailed; }, 5000));
    // Qt keeps the connection under its name until it is dropped here.
    QDBusConnection::disconnectFromBus("none");
}

// Five alerts of one run come one by one; more come as one notification that
// counts them and names the first three.
TEST(DesktopNotifier, ManyAlertsOfOneRunComeAsOneNotification) {
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.IsRunning());
    RecordingNotificationService service(bus.Connect("service"));
    ASSERT_TRUE(service.IsRegistered());
    DesktopNotifier notifier(bus.Connect("client"));
    // Both signals count, so a failed notification does not hold up the waits below; the service's
    // own list then shows what really arrived.
    int answers = 0;
    QObject::connect(&notifier, &DesktopNotifier::Delivered, [&](uint) { ++answers; });
    QObject::connect(&notifier, &DesktopNotifier::Failed, [&] { ++answers; });

    const auto alerts = [](int count) {
        QList<FiredAlert> list;
        for (int i = 0; i < count; ++i)
            list.append(
                {QStringLiteral("S%1").arg(i), QString(), AlertRule::Below, 80, QStringLiteral("79")});
        return list;
    };
    notifier.NotifyAlerts(alerts(5));
    ASSERT_TRUE(WaitFor([&] { return answers == 5; }, 10000));
    EXPECT_EQ(service.All().size(), 5);

    notifier.NotifyAlerts(alerts(3000));
    ASSERT_TRUE(WaitFor([&] { return answers == 6; }, 10000));
    // Gives a surplus notification the chance to arrive before the count is taken.
    QCoreApplication::processEvents();
    ASSERT_EQ(service.All().size(), 6) << "one for the 3000";
    EXPECT_EQ(service.All()[5].summary, "Kursalarm: 3000 Alarme");
    // Three of the 3000 are named, which leaves 2997 for the last line.
    EXPECT_EQ(service.All()[5].body,
              "S0: Kurs 79,00 – Alarm unter 80,00\nS1: Kurs 79,00 – Alarm unter 80,00\n"
              "S2: Kurs 79,00 – Alarm unter 80,00\nund 2997 weitere");
}
