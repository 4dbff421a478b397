// Test main for the desktop program's tests: a QApplication (offscreen in
// the test runs) and curl's one-time global set-up.
#include "TickoraApp.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <curl/curl.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // Nothing a test does reaches the user's own settings.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QApplication app(argc, argv);
    // German as in the program itself.
    TickoraApp::InstallGermanTranslations();
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    curl_global_cleanup();
    return result;
}
