// The program's own start for the start-up's kill test: quorvia's start routine in
// the program folder and lock folder the test's environment names (QUORVIA_HOME,
// QUORVIA_RUNTIME_DIR), the login answered by its first user as soon as it shows,
// until the main window is up. The boxes go to QUORVIA_MSGBOX_LOG as the program's.
//     app_start_child         ends once the main window is up
//     app_start_child hold    says "running" when the main window is up and keeps it
//                             until a line comes on standard input
// Once the main window is up it prints "main window at step <n>" (the steps its start
// took); a run that ends prints its steps (ChildSteps.h). The exit code is the start
// routine's.
#include "AppStart.h"
#include "Application.h"
#include "ChildSteps.h"
#include "MsgBox.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    qvtest::countStepsAndDie();
    qv::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorvia"));
    qv::installEnvironmentResponder();
    const bool hold = argc > 1 && QByteArray(argv[1]) == "hold";

    QTimer login;
    login.setInterval(0);
    QObject::connect(&login, &QTimer::timeout, [&login] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d || QByteArray(d->metaObject()->className()) != "TFLogin")
            return;
        login.stop();
        QMetaObject::invokeMethod(d, "BB_OKClick");
    });
    login.start();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    input.setEnabled(false);
    QObject::connect(&input, &QSocketNotifier::activated, [] { QCoreApplication::exit(0); });
    qv::setShutdownObserver([hold, &input](const QString& stage) {
        if (stage != QLatin1String("loop"))
            return;
        std::printf("main window at step %ld\n", qvtest::stepsSoFar());
        if (hold)
            std::printf("running\n");
        std::fflush(stdout);
        if (hold)
            input.setEnabled(true);
        else
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    });
    return qv::quorviaMain(app);
}
