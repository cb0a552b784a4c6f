// The database switch of the main window: the dialog picks and tests the file, the
// data module's connection moves to it (upgraded and its settings loaded, or left
// where it was), a user logs in against it, and the window shows what it holds.
#include "MainUnit.h"

#include "DbSwitch.h"
#include "Login.h"
#include "MsgBox.h"
#include "QuickSearch.h"
#include "Report.h"
#include "SelectDB.h"
#include "SmsState.h"
#include "UnitDM.h"
#include "WindowOpeners.h"

#include <QFileInfo>

namespace {

bool sameFile(const QString& a, const QString& b)
{
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath() ||
           (QFileInfo::exists(a) && QFileInfo(a).canonicalFilePath() == QFileInfo(b).canonicalFilePath());
}

} // namespace

void TFMainFrm::refreshAfterSwitch()
{
    // the constructor shows all of it once its switch is done; the device window,
    // made after it, reads its outbox itself
    if (m_building)
        return;
    recountAll();
    showShopName();
    if (DM_ADOConn)
        DM_ADOConn->SetDirAutoOrNot();
    // the quick search reads the customers of the database now in use
    if (m_quick)
        m_quick->refresh();
    if (FSmsState)
        FSmsState->refreshGrid();
}

void TFMainFrm::N_ChangeDBClick()
{
    if (!DM_ADOConn)
        return;
    QWidget* owner = isVisible() ? this : nullptr;
    // the dialog tests the file and hands it on
    const QString chosen = qv::openWindow(qv::OpenSelectDB{}, this);
    if (chosen.isEmpty())
        return;
    setChangedDB(chosen);

    // a send run on the old database stops between two messages first: what it
    // sent is logged in the file it came from, the next run opens the new one
    if (FSmsState && FSmsState->sendRunActive())
        FSmsState->stopSendRunAndWait();

    // the connection moves to the file, or stays where it was
    const qv::dbswitch::SwitchResult sw = qv::dbswitch::switchTo(*DM_ADOConn, m_changedDb);
    if (!sw.ok) {
        qCWarning(lcApp).noquote() << "database switch failed:" << m_changedDb << sw.error;
        qv::messageBox(owner, QStringLiteral("切换数据库失败！") + QStringLiteral("\r\n\r\n") + sw.error,
                       QStringLiteral("警告"), qv::MbIcon::Warning);
        return;
    }
    const bool shared = !sameFile(m_changedDb, qv::dbswitch::localDatabase());
    setTitleSuffix(shared ? QStringLiteral("[共享数据库]") : QString());
    // what the upgrade of the file and the reload of its settings have to say
    for (const QString& notice : sw.notices)
        qv::messageBox(owner, notice, QStringLiteral("提示"),
                       sw.noticesAreInformation ? qv::MbIcon::Information : qv::MbIcon::Error);
    // a user of that database logs in
    const bool loggedIn = m_switchLogin ? m_switchLogin()
                                        : TFLogin::execLogin(nullptr, TFLogin::sharedDbCaption()) == QDialog::Accepted;
    if (!loggedIn) {
        const qv::dbswitch::SwitchResult local = qv::dbswitch::switchTo(*DM_ADOConn, qv::dbswitch::localDatabase());
        if (!local.ok)
            qv::reportError(lcApp, owner, QStringLiteral("连接数据库出错。"), local.error);
        setTitleSuffix(QString());
        FBackSrcFileName.clear();
        refreshAfterSwitch();
        qv::hintWarning(QStringLiteral("共享数据库用户登录失败！\r\n系统将正常运行在本地数据库系统中。"), owner);
        return;
    }
    // the backups take this file from now on
    FBackSrcFileName = shared ? m_changedDb : QString();
    refreshAfterSwitch();
    qv::hintInfo(QStringLiteral("切换数据库完成。"), owner);
    // the user now logged in, with his rights
    applyUserRights();
}
