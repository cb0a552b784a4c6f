#include "CallDownload.h"

#include "DialUpRules.h"

#include "CallerNumber.h"
#include "Changes.h"
#include "Db.h"
#include "PhoneTcpExchange.h"
#include "Statement.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QThread>

using namespace Qt::StringLiterals;

namespace qv::calls {

namespace {

const db::Statement kStoredNear{
    "calls.storedNear",
    u"select 1 from s_telRecord where userDefField1 = ? and UserDefField10 >= ? and UserDefField10 <= ? limit 1"};
const db::Statement kAreaOfCustomer{"calls.areaOfCustomer",
                                    u"select 1 from S_CustomInfo where CustomId = ? and trim(userDefField3) = ?"};
const db::Statement kAppendDownloaded{
    "calls.appendDownloaded",
    u"insert into s_telRecord (customId, userDefField1, userDefField2, userDefField3, userDefField4, "
    u"userDefField5, userDefField6, userDefField7, UserDefField10, RecordTime, FileName) "
    u"values (?, ?, ?, ?, ?, ?, '', '1', ?, ?, '')"};

bool isArea(const qv::CityTable& cities, const QString& code) { return cities.byAreaCode(code).has_value(); }

// One candidate of 11 or 12 characters.
CallNumber classifyCandidate(const QString& c, const qv::CityTable& cities)
{
    static const QRegularExpression mobile(u"^0?1[3-9]\\d{9}$"_s);
    static const QRegularExpression desk(u"^0\\d{10,11}$"_s);
    CallNumber n;
    if (c.size() != 11 && c.size() != 12)
        return n;
    if (mobile.match(c).hasMatch()) {
        n.kind = CallNumber::Mobile;
        n.mobile = c.size() == 12 ? c.mid(1) : c;
        return n;
    }
    if (!desk.match(c).hasMatch())
        return n;
    if (isArea(cities, c.left(4))) {
        n.kind = CallNumber::Desk;
        n.area = c.left(4);
        n.desk = c.mid(4, 8);
    } else if (isArea(cities, c.left(3))) {
        n.kind = CallNumber::Desk;
        n.area = c.left(3);
        n.desk = c.mid(3, 8);
    }
    return n;
}

int firstCustomer(const QSqlDatabase& db, const QString& number)
{
    const QList<int> ids = qv::numbers::customersHoldingNumber(db, number, 1);
    return ids.isEmpty() ? -1 : ids.first();
}

} // namespace

qint64 firstMsecsOf(const QDate& day, const QTimeZone& zone)
{
    return QDateTime(day, QTime(0, 0, 0), zone).toMSecsSinceEpoch();
}

qint64 lastMsecsOf(const QDate& day, const QTimeZone& zone)
{
    return QDateTime(day, QTime(23, 59, 59), zone).toSecsSinceEpoch() * 1000;
}

QString callFilterText(const QDate& first, const QDate& last, const QTimeZone& zone)
{
    QStringList parts;
    if (first.isValid())
        parts << u"Calls.DATE >="_s + QString::number(firstMsecsOf(first, zone));
    if (last.isValid())
        parts << u"Calls.DATE <="_s + QString::number(lastMsecsOf(last, zone));
    return parts.join(u" and "_s);
}

std::optional<PhoneCall> parseCallRecord(const QString& line, QString* message)
{
    static const QRegularExpression re(u"<date=(.+)/><number=(.+)/><type=(\\d+)/><duration=(\\d*)/>"_s);
    const auto m = re.match(line);
    if (!m.hasMatch()) {
        if (message)
            *message = u"处理数据出错：记录格式不对："_s + line;
        return std::nullopt;
    }
    PhoneCall c;
    bool ok = false;
    const QString date = m.captured(1).trimmed();
    c.start = db::parseDateTime(date, &ok);
    if (!ok || !c.start.isValid()) {
        if (message)
            *message = u"处理数据出错：Error Code:401:"_s + u"日期不能转换："_s + date;
        return std::nullopt;
    }
    c.number = m.captured(2).trimmed();
    c.type = m.captured(3).trimmed();
    c.duration = m.captured(4).trimmed();
    return c;
}

QString downloadDirection(const PhoneCall& c)
{
    if (c.type == u"2"_s)
        return u"手机去电"_s;
    if (c.type == u"1"_s && c.duration != u"0"_s)
        return u"手机来电"_s;
    return u"未接手机来电"_s;
}

CallNumber classifyCallNumber(const QString& number, const qv::CityTable& cities)
{
    CallNumber n;
    if (number.size() == 11 || number.size() == 12) {
        n = classifyCandidate(number, cities);
    } else if (number.size() >= 13) {
        n = classifyCandidate(number.right(11), cities);
        if (n.kind == CallNumber::Other)
            n = classifyCandidate(number.right(12), cities);
    }
    if (n.kind == CallNumber::Other) {
        n = {};
        n.desk = number;
    }
    return n;
}

QString downloadedRecordTime(const QString& duration)
{
    bool ok = false;
    const qint64 s = duration.toLongLong(&ok);
    return !ok || s <= 0 ? u"0"_s : qv::tel::callTimeText(s);
}

bool isStoredCall(const QSqlDatabase& db, const QString& number, const QDateTime& start)
{
    const int within = kSameCallSeconds - 1; // whole seconds: less than 68 apart
    QSqlQuery q = db::run(db, kStoredNear,
                          {number, db::toDbText(start.addSecs(-within)), db::toDbText(start.addSecs(within))});
    return q.next();
}

QString customerOfCallNumber(const QSqlDatabase& db, const CallNumber& n)
{
    int id = -1;
    switch (n.kind) {
    case CallNumber::Mobile:
        id = firstCustomer(db, n.mobile);
        break;
    case CallNumber::Desk: {
        // a customer of that area first, then anyone holding the desk number
        const QList<int> ids = qv::numbers::customersHoldingNumber(db, n.desk);
        for (int c : ids) {
            if (db::run(db, kAreaOfCustomer, {c, n.area}).next()) {
                id = c;
                break;
            }
        }
        if (id < 0 && !ids.isEmpty())
            id = ids.first();
        break;
    }
    case CallNumber::Other:
        id = firstCustomer(db, n.desk);
        break;
    }
    return QString::number(id);
}

StoreResult storeDownloadedCalls(const QSqlDatabase& db, const QList<PhoneCall>& calls, const qv::CityTable& cities)
{
    StoreResult r;
    QList<int> added;
    db::Transaction tx(db);
    for (const PhoneCall& c : calls) {
        if (isStoredCall(db, c.number, c.start)) {
            ++r.skipped;
            continue;
        }
        const CallNumber n = classifyCallNumber(c.number, cities);
        const QString customId = customerOfCallNumber(db, n);
        QSqlQuery q = db::run(db, kAppendDownloaded,
                              {customId.toLongLong(), c.number, downloadDirection(c), n.area, n.desk, n.mobile,
                               db::toDbText(c.start), downloadedRecordTime(c.duration)});
        added << q.lastInsertId().toInt();
        ++r.stored;
    }
    if (!added.isEmpty())
        qv::recordChange(db, qv::Entity::Call, added, qv::ChangeKind::Added);
    tx.commit();
    return r;
}

ExchangeResult runCallExchange(phonelink::PhoneTcpExchange& x, const QString& host, quint16 port,
                               const QString& filterText, const ExchangeHooks& hooks)
{
    ExchangeResult r;
    const auto cancelled = [&] { return hooks.cancel && hooks.cancel->load(); };
    const auto transport = [&] {
        r.status = ExchangeResult::TransportError;
        r.message = x.error();
        r.calls.clear();
        x.close();
        return r;
    };
    if (!x.connectTo(host, port)) {
        r.status = ExchangeResult::ConnectFailed;
        r.message = u"连接出错：\r\n"_s + x.error();
        return r;
    }
    const std::optional<QString> reply =
        x.startJob(phonelink::jobLine(phonelink::TSCMD_GETCALLS, u"<WHERE=%1/>"_s.arg(filterText)));
    if (!reply)
        return transport();
    bool ok = false;
    r.count = reply->trimmed().toInt(&ok);
    if (!ok) {
        r.status = ExchangeResult::BadCount;
        r.message = u"返回码错误："_s + *reply;
        x.close();
        return r;
    }
    int done = 0;
    while (r.count > 0) {
        if (!cancelled()) {
            if (!x.writeLine(QStringView(phonelink::kGoOn).toLatin1()))
                return transport();
            const std::optional<QString> line = x.readDecoded();
            if (line) {
                if (*line == QStringView(phonelink::kBye))
                    break;
                QString message;
                if (std::optional<PhoneCall> c = parseCallRecord(*line, &message))
                    r.calls << *c;
                else if (hooks.recordError)
                    hooks.recordError(message);
                if (hooks.progress)
                    hooks.progress(++done, r.count);
                continue;
            }
            if (!cancelled())
                return transport();
        }
        // cancelled: the quit line, a pause, its answer read and ignored
        x.writeLine(QStringView(phonelink::kQuitLine).toLatin1());
        QThread::msleep(static_cast<unsigned long>(hooks.quitWaitMs));
        x.readLine();
        r.status = ExchangeResult::Cancelled;
        break;
    }
    x.close();
    return r;
}

} // namespace qv::calls
