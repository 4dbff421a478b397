#include "TickoraApp.h"

#include "MainDialog.h"
#include "model/Message.h"
#include "model/ProgramDirectory.h"
#include "model/StringTable.h"
#include "storage/ProgramFiles.h"
#include "storage/ProgramLock.h"
#include "text/QtTranslation.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <curl/curl.h>

#include <cstdio>

TickoraApp::TickoraApp() {
    initNetwork = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; };
}

TickoraApp::~TickoraApp() {
    if (networkReady)
        curl_global_cleanup();
}

bool TickoraApp::InstallGermanTranslations() {
    // Numbers and dates as in Germany too, so that Qt's own dialogs agree with ours.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    return QtTranslation::InstallGerman();
}

bool TickoraApp::InitApplication(const QString& executablePath, const QString& directory) {
    if (!directory.isEmpty()) {
        SetProgramDirectory(QFileInfo(directory).absoluteFilePath());
        return true;
    }
    const QString exeDir = DirectoryOfProgram(QFileInfo(executablePath).absoluteFilePath());
    SetProgramDirectory(ProgramFiles::ResolveDirectory(
        exeDir, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
    return true;
}

int TickoraApp::InitInstance() {
    if (!initNetwork || !initNetwork()) {
        ShowMessage(LoadText(IDS_SOCKETS_FAILED), MessageIcon::Stop, MessageButtons::Ok);
        return 0;
    }
    networkReady = true;
    // Two windows on one list would write each other's changes away.
    ProgramLock lock;
    if (!lock.TryLock()) {
        const QString text = lock.HeldText() + QStringLiteral("\nDieses zweite Fenster wird nicht geöffnet.");
        std::fprintf(stderr, "tickora: %s\n", text.toUtf8().constData());
        ShowMessage(text, MessageIcon::Stop, MessageButtons::Ok);
        return 1;
    }
    {
        MainDialog dialog;
        window = &dialog;
        dialog.exec(); // the result is not looked at
        window = nullptr;
    } // the window, its WatchList and every entry go here
    return 0;
}
