/*
 * Prepares the application object, log file, name, translations and environment responder, then
 * returns quorviaMain's result as exit code.
 */
#include "AppStart.h"
#include "Application.h"
#include "MsgBox.h"
#include "Report.h"

int main(int argc, char** argv)
{
    qv::Application app(argc, argv);
    qv::installLogFile();
    QApplication::setApplicationName(QStringLiteral("quorvia"));
    qv::installChineseTranslations();
    qv::installEnvironmentResponder();
    return qv::quorviaMain(app);
}
