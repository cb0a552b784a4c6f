#include "AppStart.h"
#include "MsgBox.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorvia"));
    qv::installChineseTranslations();
    qv::installEnvironmentResponder();
    return qv::quorviaMain(app);
}
