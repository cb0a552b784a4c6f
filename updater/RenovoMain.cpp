#include "RenovoMain.h"

#include "MsgBox.h"
#include "Report.h"
#include "SingleInstance.h"
#include "UpdateForm.h"
#include "UpdateSwap.h"

#include <QApplication>

int runRenovo(QApplication& app)
{
    qv::installLogFile();
    QApplication::setApplicationName(QStringLiteral("renovo"));
    qv::installChineseTranslations();
    qv::installEnvironmentResponder();
    qv::setApplicationTitle(QStringLiteral("升级程序"));
    // an update this program left half done is rolled back before anything else,
    // unless the main program holds the lock (it rolled it back when it started)
    {
        qv::NamedMutex lock(QStringLiteral("m_APP_NAME"));
        if (lock.acquire())
            qv::update::recoverInterruptedSwap(qv::update::installRoot());
    }
    TFUpdateForm w(RenovoSetup::program());
    w.show();
    w.start();
    return app.exec();
}
