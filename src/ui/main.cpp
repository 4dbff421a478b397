// Tickora's desktop program: a stock-quote and news ticker in one window.
#include "GuiMessageHandler.h"
#include "MainDialog.h"
#include "Pictures.h"
#include "TickoraApp.h"
#include "text/HugePageHeap.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int signalPipe[2] = {-1, -1};

void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// SIGTERM (a session that ends, kill) and SIGINT (Ctrl+C in the terminal) are
// close requests like the window's close button: the list is saved.
void CloseOnSignals(const TickoraApp& tickora) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [&tickora] {
        char byte;
        [[maybe_unused]] const ssize_t read = ::read(signalPipe[0], &byte, 1);
        MainDialog* window = tickora.Window();
        if (!window)
            return;
        // Dialogs open above the window end first (without their changes);
        // the window's close then runs once they are gone.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog != window && dialog->isVisible())
                dialog->reject();
        QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
    });
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}
} // namespace

int main(int argc, char** argv) {
    HugePageHeap::Reserve(); // a long list's entries and rows in 2 MiB pages
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tickora"));
    QGuiApplication::setDesktopFileName(QStringLiteral("tickora"));
    QApplication::setWindowIcon(Pictures::ProgramIcon());
    TickoraApp::InstallGermanTranslations();

    GuiMessageHandler messages; // message boxes on the GUI thread from here on
    TickoraApp tickora;
    CloseOnSignals(tickora); // handled once the window runs
    // --dir VERZ: another program directory (its Config.xml, Settings.ini and
    // scripts), as for tickora-update; the demo runs on one of its own.
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype dir = arguments.indexOf(QStringLiteral("--dir"));
    tickora.InitApplication(QCoreApplication::applicationFilePath(),
                            dir > 0 && dir + 1 < arguments.size() ? arguments[dir + 1] : QString());
    return tickora.InitInstance();
}
