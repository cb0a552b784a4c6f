// The data module's shared operations: the logged-in user's rights, rounding money
// and writing it in capitals, automatic re-filing by received money, the number
// look-ups and the pinyin initials.
#include "UnitDM.h"

#include "Db.h"
#include "MsgBox.h"
#include "TextOps.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>
#include <cstdint>

using qv::db::DbError;

namespace {

constexpr int kRightCount = 22;

} // namespace

// ---- rights ----

bool TDM_ADOConn::getRightByL(const QString& sL) const
{
    // the exact names "L1" ... "L22"; anything else ("l1", "L01", "L23") is no right
    for (int i = 1; i <= kRightCount; ++i)
        if (sL == QLatin1Char('L') + QString::number(i))
            return L[i];
    return false;
}

void TDM_ADOConn::setRightByUserID(const QString& sUserID)
{
    L.fill(false);
    // The user number goes in as a value; a text that is no number finds no user.
    bool isNumber = false;
    const qlonglong id = sUserID.trimmed().toLongLong(&isNumber);
    QSqlQuery q = qv::db::run(ADOConn(), QStringLiteral("select * from s_user where User_id = ?"),
                              {isNumber ? QVariant(id) : QVariant(sUserID)});
    if (!q.next())
        return;
    const QSqlRecord rec = q.record();
    for (int i = 1; i <= kRightCount; ++i) {
        const int col = rec.indexOf(QStringLiteral("L%1").arg(i));
        if (col < 0)
            continue;
        const QVariant v = q.value(col);
        L[i] = !v.isNull() && v.toBool();
    }
}

// ---- money ----

double TDM_ADOConn::SSWR(double r)
{
    // Halves go away from zero. Product and sum in extended precision, the sum rounded
    // to a double, then cut to an integer number of cents.
    const long double scaled = static_cast<long double>(r) * 100.0L;
    const double sum = static_cast<double>(r >= 0 ? scaled + 0.5L : scaled - 0.5L);
    // Values that no 64-bit number of cents holds (and NaN or infinity) have no cents
    // to round.
    if (!std::isfinite(sum) || std::fabs(sum) >= 9.2e18)
        return r;
    return static_cast<double>(static_cast<std::int64_t>(sum)) / 100.0;
}

QString TDM_ADOConn::GetCmoney(double Outv)
{
    static const QString kUnits[18] = {
        QStringLiteral("毫"), QStringLiteral("厘"), QStringLiteral("分"), QStringLiteral("角"), QString(),
        QStringLiteral("圆"), QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟"), QStringLiteral("万"),
        QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟"), QStringLiteral("亿"), QStringLiteral("拾"),
        QStringLiteral("佰"), QStringLiteral("仟"), QStringLiteral("万"),
    };
    static const QString kDigits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");

    if (!std::isfinite(Outv))
        return {};
    QString s = QString::number(Outv, 'f', 4);
    if (s == QLatin1String("-0.0000")) // a tiny negative amount is no amount
        s.remove(0, 1);
    const int n = static_cast<int>(s.size());
    if (n > 18) // beyond the units of the table
        return {};

    auto at = [&](int dist) { return dist < n ? s.at(n - 1 - dist) : QChar(); };
    // From one hundred million on, a ten-thousands group of zeros gets no "万".
    bool emptyTenThousands = at(13).isDigit();
    for (int d = 9; d <= 12 && emptyTenThousands; ++d)
        emptyTenThousands = at(d) == QLatin1Char('0');

    QString result;
    bool flag = false;
    for (int dist = 0; dist < n; ++dist) {
        const QChar c = at(dist);
        const QString& unit = kUnits[dist];
        QString piece;
        if (c >= QLatin1Char('1') && c <= QLatin1Char('9')) {
            piece = kDigits.at(c.unicode() - '0') + unit;
            flag = true;
        } else if (c == QLatin1Char('0')) {
            if (flag) {
                piece = kDigits.at(0);
                flag = false;
            }
            const bool groupUnit = dist == 5 || dist == 9 || dist == 13 || dist == 17;
            if (groupUnit && !(dist == 9 && emptyTenThousands))
                piece.prepend(unit);
        } else if (c == QLatin1Char('-')) {
            piece = QStringLiteral("负");
        }
        result.prepend(piece);
    }
    if (s.endsWith(QLatin1String("000")))
        result += QStringLiteral("整");
    return result;
}

// ---- automatic re-filing ----

void TDM_ADOConn::SetDirAutoOrNot()
{
    try {
        const QVariant n = qv::db::scalar(
            ADOConn(), QStringLiteral("SELECT count(*) as RECNUM from S_AUTOCLASSSETUP, S_ClassType "
                                      "where S_AUTOCLASSSETUP.CLASSID = S_ClassType.CLASSID "));
        FDirAuto = n.toLongLong() >= 1;
    } catch (const DbError& e) {
        qv::messageBox(nullptr,
                       QStringLiteral("如果使用局域网共享功能，主机电脑请使用最新的版本。\r\n\r\n") + e.text(),
                       QStringLiteral("出错提示"), qv::MbIcon::Error);
    }
}

bool TDM_ADOConn::GetDirAutoOrNot() const { return FDirAuto; }

bool TDM_ADOConn::DoAutoDir(int ACustomID, QString& AMsg)
{
    AMsg.clear();
    const QSqlDatabase db = ADOConn();

    // The receipts are sums of cent amounts; rounding the sum keeps a total that
    // reaches a rule exactly from falling short by a binary fraction.
    const double total = SSWR(
        qv::db::scalar(db, QStringLiteral("SELECT sum( RECIEVEMONEY ) as TOTALRCV from S_SaleMaster where CustomId = ?"),
                       {ACustomID})
            .toDouble());

    QSqlQuery cust = qv::db::run(db,
                                 QStringLiteral("SELECT S_CustomInfo.nodeId, S_ClassType.NodeName, S_CustomInfo.CustomName "
                                                "from S_CustomInfo left join S_ClassType "
                                                "on S_CustomInfo.NodeId = S_ClassType.ClassId "
                                                "where S_CustomInfo.CustomId = ?"),
                                 {ACustomID});
    if (!cust.next())
        return false; // no such customer: nothing to move
    const QVariant oldNode = cust.value(0);
    const QString oldNodeName = cust.value(1).toString();
    const QString customName = cust.value(2).toString();
    cust.finish();

    QSqlQuery rules = qv::db::run(db, QStringLiteral("SELECT S_AUTOCLASSSETUP.CLASSID, S_AUTOCLASSSETUP.SALEMONEY_LOW, "
                                                     "S_ClassType.NodeName from S_AUTOCLASSSETUP, S_ClassType "
                                                     "where S_AUTOCLASSSETUP.CLASSID = S_ClassType.ClassId "
                                                     "order by SALEMONEY_LOW desc "));
    bool reached = false;
    qlonglong target = 0;
    QString targetName;
    while (rules.next()) {
        if (total >= rules.value(1).toDouble()) {
            reached = true;
            target = rules.value(0).toLongLong();
            targetName = rules.value(2).toString();
            break;
        }
    }
    rules.finish();
    if (!reached || (!oldNode.isNull() && oldNode.toLongLong() == target))
        return false;

    QSqlQuery upd = qv::db::run(db, QStringLiteral("update S_CustomInfo set NodeId = ? where CustomId = ?"),
                                {target, ACustomID});
    if (upd.numRowsAffected() < 1)
        return false;
    AMsg = QStringLiteral("客户 %1 所有交易的付款金额达到 %2，自动由原目录 %3 转到新目录 %4。")
               .arg(customName, QString::number(total, 'f', 2), oldNodeName, targetName);
    return true;
}

// ---- reminders ----

void TDM_ADOConn::checkNotice() {} // the schedule window rebuilds its due reminders once it offers that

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
