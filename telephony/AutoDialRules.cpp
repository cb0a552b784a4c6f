/*
 * Does the batch dialer's work that needs no window: it reads and writes the settings files,
 * settles the dial string and the phone for a number, and turns a finished call into stored data.
 * After a call, finishedCallRecord works out the values, filingTarget picks a directory, and
 * storeAutoDialCall writes the record and the customer's update together. The functions keep no
 * state between calls; the rotation counter belongs to the caller and is changed through a
 * reference.
 */
#include "AutoDialRules.h"

#include "CallRecording.h"

#include "AppPaths.h"
#include "CodePage.h"
#include "Db.h"
#include "IniFile.h"
#include "PrivateFiles.h"
#include "Statement.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace qv::tel {

namespace {

const qv::db::Statement kAppendCall{"autodial.appendCall",
    u"insert into s_telRecord (customId, userDefField1, userDefField2, RecordTime, userDefField10, FileName) "
    u"values (?, ?, ?, ?, ?, ?)"};
const qv::db::Statement kFileCustomer{"autodial.fileCustomer",
    u"update S_CUSTOMINFO set NODEID = ?, LastTraceDate = ?, AlarmDate = ?, MyInt2 = ? where CUSTOMID = ?"};

// json_each unfolds one bound text into ids, so the statement stays the same for any number of
// them. The join drops ids without a customer, which is how they come to be missing from the
// answer.
const qv::db::Statement kDialCustomers{"autodial.dialCustomers",
    u"select c.CustomId, c.CustomName, c.CustomSex, c.CustomPosition, c.CustomCompany, c.CompanyAddress "
    u"from json_each(?) j join S_CustomInfo c on c.CustomId = j.value"};

const QString kMore = u"MORE"_s;

// A file that cannot be opened reads as empty text, the same as an empty file.
QString wholeText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return qv::fromCodePage(f.readAll());
}

} // namespace

AutoDialFiling readAutoDialFiling(const QSqlDatabase& db, const QString& path)
{
    AutoDialFiling r;
    if (!QFile::exists(path))
        return r;
    const FilingSetup s = readFilingSetup(db, path);
    r.delay = s.delay;
    // The first occurrence keeps its place, so the default directory, the first one, is not moved
    // by a repeat.
    for (const FilingNode& n : s.nodes) {
        if (!r.nodes.contains(n))
            r.nodes.append(n);
    }
    const qv::IniFile ini(path);
    r.rotate = ini.readInteger(kMore, u"USEMULT"_s, 0) == 1;
    r.perPhone = ini.readInteger(kMore, u"NUMEVERY"_s, 2);
    return r;
}

QHash<qint64, DialCustomer> dialCustomers(const QSqlDatabase& db, const QList<qint64>& customIds)
{
    QHash<qint64, DialCustomer> out;
    if (customIds.isEmpty())
        return out;
    // Ids 3 and 8 give "[3,8]". A size above 1 means that an id already follows the bracket, so a
    // comma is due.
    QString ids = u"["_s;
    for (qint64 id : customIds) {
        if (ids.size() > 1)
            ids += u',';
        ids += QString::number(id);
    }
    ids += u']';
    qv::db::readRows(db, kDialCustomers, {ids}, [&out](const qv::db::RowView& r) {
        out.insert(r.toInt64(0), DialCustomer{r.toString(1), r.toString(2), r.toString(3), r.toString(4),
                                                 r.toString(5)});
    });
    return out;
}

bool writePhoneRotation(bool rotate, int perPhone, const QString& path)
{
    qv::IniFile ini(path);
    // The second value is tried only when the first was written, so false can also mean that
    // USEMULT is already stored and NUMEVERY is not.
    return ini.writeInteger(kMore, u"USEMULT"_s, rotate ? 1 : 0) && ini.writeInteger(kMore, u"NUMEVERY"_s, perPhone);
}

QString filingNamesText(const QList<FilingNode>& nodes)
{
    QStringList names;
    for (const FilingNode& n : nodes)
        names << n.name;
    return names.join(u"；"_s);
}

QString callIntervalFile() { return qv::programFolder() + u"CALLINTERVAL.ini"_s; }

QString readCallInterval(const QString& path)
{
    if (!QFile::exists(path))
        return u"6"_s;
    // Only an absent file gives "6"; an empty one gives empty text, which pauseSeconds counts as
    // 0.
    return wholeText(path).trimmed();
}

bool writeCallInterval(const QString& text, const QString& path)
{
    return qv::writePrivateFile(path, qv::toCodePage(text));
}

int pauseSeconds(const QString& text)
{
    return text.trimmed().toInt();
}

QString autoDialString(const DialSetup& setup, const QString& number, const std::optional<MobileOrigin>& origin)
{
    const QString n = number.trimmed();
    const DialStrings s = dialStrings(DialWindow::AutoDial, setup, n, {}, origin);
    return s.mobile.value_or(n);
}

PhoneTurn nextPhoneTurn(int& counter, bool rotate, int perPhone, int phoneCount, int current)
{
    PhoneTurn t;
    // A negative index, meaning no phone is chosen, counts as the first phone.
    t.index = current < 0 ? 0 : current;
    if (!rotate || phoneCount <= 1)
        return t;
    ++counter;
    // With perPhone 2, three phones and index 2, the counter goes to 1 and 2 without a switch. The
    // third number makes it 3, so dialedBefore is 2, the index becomes (2 + 1) % 3 = 0, and the
    // counter restarts at 1 because this number already counts for the new phone.
    if (counter > perPhone) {
        t.switched = true;
        t.dialedBefore = counter - 1;
        t.index = (t.index + 1) % phoneCount;
        counter = 1;
    }
    return t;
}

CallRecordValues finishedCallRecord(const FinishedCall& call, const QDateTime& now)
{
    CallRecordValues r;
    const QString format = regionalLongTimeFormat();
    // A clock set back during the call would give a negative span, so it is held at 0; a call
    // without a start also gets 0.
    const qint64 since = call.begin.isValid() ? std::max<qint64>(0, call.begin.secsTo(now)) : 0;
    std::optional<qint64> reported = call.reported;
    if (unconfirmedModemCall(call.kind, call.connected, reported))
        r.memo << u"未接通。"_s;
    // An iPhone call without a connect report is dated now with time "0". An unconnected GSM desk
    // call also gets "0" but keeps its start as the date.
    if (!call.iphone || call.connected) {
        if (call.kind == MobileDialKind::GsmDesk && !call.gsmConnected) {
            r.memo << u"未接通。"_s;
            r.recordTime = u"0"_s;
        } else {
            r.recordTime = elapsedText(since, format);
            r.seconds = since;
        }
        r.at = call.begin.isValid() ? call.begin : now;
    } else {
        r.recordTime = u"0"_s;
        r.at = now;
        r.memo << u"未接通。"_s;
    }
    // The order of these blocks sets the precedence: the recording's label replaces the elapsed
    // time, and a reported duration replaces both. For a connected iPhone call of 30 seconds with
    // 20 reported, the record time shows 20 while the seconds end as 30.
    if (call.recorded) {
        r.recordTime = call.recordingTime;
        r.fileName = call.recordingFile;
    }
    if (reported && *reported >= 0) {
        r.recordTime = elapsedText(*reported, format);
        r.seconds = *reported;
    }
    if ((call.iphone && call.connected) || (call.kind == MobileDialKind::GsmDesk && call.gsmConnected)) {
        r.memo << u"通话时长："_s + elapsedText(since, format);
        r.seconds = since;
    }
    return r;
}

std::optional<FilingNode> filingTarget(const QList<FilingNode>& nodes, int chosenIndex)
{
    if (nodes.isEmpty())
        return std::nullopt;
    // An index outside the list, such as -1 for no choice, falls back to the first entry.
    if (chosenIndex >= 0 && chosenIndex < nodes.size())
        return nodes.at(chosenIndex);
    return nodes.first();
}

qint64 storeAutoDialCall(const QSqlDatabase& db, qint64 customId, const QString& dial, const CallRecordValues& call,
                         qint64 nodeId, const QDateTime& now)
{
    qv::db::Transaction t(db);
    const qint64 id = qv::db::run(db, kAppendCall,
                                  {customId, dial, u"手机去电"_s, call.recordTime, qv::db::toDbText(call.at),
                                   call.fileName})
                          .lastInsertId()
                          .toLongLong();
    // The customer's dates take the time of filing, whereas the record above carries the call's
    // own time.
    const QString at = qv::db::toDbText(now);
    qv::db::run(db, kFileCustomer, {nodeId, at, at, call.seconds, customId});
    t.commit();
    return id;
}

} // namespace qv::tel
