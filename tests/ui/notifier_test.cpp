// Desktop notifications on a private session bus with a notification service
// of the test's own.
#include "DesktopNotifier.h"
#include "PrivateSessionBus.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

// Drives one DesktopNotifier through a delivery, a nameless security and a stopped service, then a
// second one on a connection that never opened. Its results come back as the signals Delivered and
// Failed, so the test collects both in lists and waits on those lists after a call.
TEST(DesktopNotifier, AlertReachesTheServiceAndAMissingServiceIsReported) {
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

    // Above with mark 120 and price 121.25 gives the body checked below, "Kurs 121.25 – Alarm über
    // 120": the price is passed through as text, while the mark is a number that the notifier
    // formats.
    FiredAlert alert{"714300.FSE", "Auto AG", AlertRule::Above, 120, "121.25"};
    notifier.NotifyAlert(alert);
    // Waiting for either list lets a failure end the wait early, and the comparison of the ids
    // then shows it.
    ASSERT_TRUE(WaitFor([&] { return !delivered.isEmpty() || !failed.isEmpty(); }, 10000));
    EXPECT_EQ(delivered, QList<uint>{1});
    ASSERT_EQ(service.All().size(), 1);
    EXPECT_EQ(service.All()[0].appName, "Tickora");
    EXPECT_EQ(service.All()[0].summary, "Kursalarm: Auto AG (714300.FSE)");
    EXPECT_EQ(service.All()[0].body, "Kurs 121.25 – Alarm über 120");

    // A security without a name yet: the symbol alone.
    notifier.NotifyAlert({"MSFT", "", AlertRule::Change, 2.5, "99"});
    ASSERT_TRUE(WaitFor([&] { return delivered.size() == 2; }, 10000));
    EXPECT_EQ(service.All()[1].summary, "Kursalarm: MSFT");
    EXPECT_EQ(service.All()[1].body, "Kurs 99 – Alarm bei ±2,5 %");

    // Nobody there to show it: the failure comes back, nothing blocks.
    service.Stop();
    notifier.NotifyAlert({"BLWS.NAS", "", AlertRule::Below, 80, "79.5"});
    ASSERT_TRUE(WaitFor([&] { return !failed.isEmpty(); }, 10000));
    // FailedText joins summary and body with a colon, then adds the reason in brackets.
    EXPECT_EQ(failed,
              QStringList{"Kursalarm: BLWS.NAS: Kurs 79.5 – Alarm unter 80 (kein Benachrichtigungsdienst "
                          "erreichbar)"});
    EXPECT_EQ(service.All().size(), 2);

    // No bus at all.
    DesktopNotifier unconnected(
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "none"));
    bool unconnectedFailed = false;
    QObject::connect(&unconnected, &DesktopNotifier::Failed, [&] { unconnectedFailed = true; });
    unconnected.Notify("a", "b");
    EXPECT_TRUE(WaitFor([&] { return unconnectedFailed; }, 5000));
    // The connection is registered in Qt under the name "none", so it is released by that name.
    QDBusConnection::disconnectFromBus("none");
}
