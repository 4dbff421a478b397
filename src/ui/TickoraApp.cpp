#include "TickoraApp.h"

#include "MainDialog.h"
#include "model/Message.h"
#include "model/ProgramDirectory.h"
#include "model/StringTable.h"
#include "storage/ProgramFiles.h"
#include "text/QtTranslation.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <curl/curl.h>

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

bool TickoraApp::InitApplication(const QString& executablePath) {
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
    {
        MainDialog dialog;
        window = &dialog;
        dialog.exec(); // the result is not looked at
        window = nullptr;
    } // the window, its WatchList and every entry go here
    return 0;
}
