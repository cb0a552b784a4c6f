// The data module's shared operations, each a thin call of the plain function that
// holds the rule (Rights, Money, Refiling, TextOps), so that worker threads and
// tests use the same rules on their own connections.
#include "UnitDM.h"

#include "Db.h"
#include "Money.h"
#include "Refiling.h"
#include "Report.h"
#include "Rights.h"
#include "TextOps.h"
#include "WinMessages.h"
#include "WindowSeats.h"

using qv::db::DbError;

// ---- rights ----

bool TDM_ADOConn::getRightByL(const QString& sL) const { return qv::rights::has(L, sL); }

void TDM_ADOConn::setRightByUserID(const QString& sUserID)
{
    L.fill(false); // no rights when the user cannot be read
    L = qv::rights::load(ADOConn(), sUserID);
}

// ---- money ----

double TDM_ADOConn::SSWR(double r) { return qv::money::SSWR(r); }
QString TDM_ADOConn::GetCmoney(double Outv) { return qv::money::GetCmoney(Outv); }

// ---- automatic re-filing ----

bool TDM_ADOConn::SetDirAutoOrNot()
{
    try {
        FDirAuto = qv::refiling::hasRules(ADOConn());
        return true;
    } catch (const DbError& e) {
        qCWarning(lcDb).noquote() << "re-filing rules:" << e.text();
        m_lastError = QStringLiteral("如果使用局域网共享功能，主机电脑请使用最新的版本。\r\n\r\n") + e.text();
        return false;
    }
}

bool TDM_ADOConn::GetDirAutoOrNot() const { return FDirAuto; }

bool TDM_ADOConn::DoAutoDir(int ACustomID, QString& AMsg)
{
    AMsg.clear();
    const auto moved = qv::refiling::refile(ADOConn(), ACustomID);
    if (!moved)
        return false;
    AMsg = moved->message();
    return true;
}

// ---- reminders ----

void TDM_ADOConn::checkNotice()
{
    // the schedule window, when it is there, rebuilds its due reminders
    qv::postMessage(qv::seats::schedule().window(), qv::WM_QV_CHECK_NOTICE);
}

// ---- number look-ups ----

bool TDM_ADOConn::GetMobileWhere(const QString&, QString&, QString&, QString&, QString&) const
{
    // The number-origin database is not opened by this program: nothing is found and
    // the outputs stay as they are.
    return false;
}

QString TDM_ADOConn::GetNoType(const QString& APreStr)
{
    static constexpr QLatin1StringView kMobile(
        "134,135,136,137,138,139,147,150,151,152,157,158,159,178,182,183,184,187,188,198");
    static constexpr QLatin1StringView kUnicom("130,131,132,145,155,156,175,176,185,186,166,146");
    static constexpr QLatin1StringView kTelecom("133,153,149,173,177,180,181,189,199");
    if (APreStr.isEmpty())
        return {};
    if (kMobile.contains(APreStr))
        return QStringLiteral("移动");
    if (kUnicom.contains(APreStr))
        return QStringLiteral("联通");
    if (kTelecom.contains(APreStr))
        return QStringLiteral("电信");
    return {};
}

// ---- pinyin ----

QString TDM_ADOConn::transGB2PY(const QString& text)
{
    QString s = PinyinInitialsOfText(text);
    QChar* d = s.data();
    for (qsizetype i = 0, n = s.size(); i < n; ++i)
        if (d[i] >= QLatin1Char('a') && d[i] <= QLatin1Char('z'))
            d[i] = QChar(d[i].unicode() - 'a' + 'A');
    return s;
}
