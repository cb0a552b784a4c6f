/*
 * Loads and saves the customer types, the labels and shown flags of the user fields, and the
 * default area. Text lengths are checked before a transaction opens, so a refused text costs no
 * database work. Updates hand the values as loaded and as edited to the loaded-row helpers, which
 * detect another user's change; without loaded values that check is switched off. The default area
 * goes to an XML file instead of the database.
 */
#include "CustomerSettings.h"

#include "Db.h"
#include "LoadedRow.h"
#include "Money.h"
#include "PrivateFiles.h"
#include "Statement.h"
#include "UnitDM.h"
#include "XmlRecords.h"

#include <algorithm>

#include <QSqlQuery>

using namespace Qt::Literals::StringLiterals;

namespace qv::customers {

namespace {
const db::Statement kTypeRows{"customerTypes.rows", u"select TypeId, CustomType, fee, remark from s_CustomType"};
const db::Statement kTypeById{"customerTypes.byId",
                              u"select TypeId, CustomType, fee, remark from s_CustomType where TypeId = ?"};
const db::Statement kInsertType{"customerTypes.insert",
                                u"insert into s_CustomType (CustomType, fee, remark) values (?, ?, ?)"};
const db::Statement kDeleteType{"customerTypes.delete", u"delete from s_CustomType where TypeId = ?"};
const db::Statement kFieldRows{"userFields.rows",
                               u"select MyFieldID, MyFieldName, MyFieldDefault, MyFieldShow, IsShow from S_MyField"};

constexpr int kTypeNameLength = 16;
constexpr int kFieldLabelLength = 100;

CustomerType typeOf(const QSqlQuery& q)
{
    return {q.value(0).toInt(), q.value(1).toString(), q.value(2).toDouble(), q.value(3).toString()};
}

// Loaded and edited texts both pass through here, so a column read as NULL and a box left empty
// give the same value and do not count as a change.
QVariant textOrNull(const QString& s) { return s.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(s); }

db::DbError tooLongSetting(const QString& what, int limit, int given)
{
    return db::DbError(what + u"太长：最多"_s + QString::number(limit) + u"个字，输入了"_s + QString::number(given) +
                   u"个字。"_s);
}
} // namespace

QList<CustomerType> loadCustomerTypeRows(const QSqlDatabase& db)
{
    QList<CustomerType> out;
    QSqlQuery q = db::run(db, kTypeRows);
    while (q.next())
        out.append(typeOf(q));
    return out;
}

std::optional<CustomerType> loadCustomerType(const QSqlDatabase& db, int id)
{
    QSqlQuery q = db::run(db, kTypeById, {id});
    if (!q.next())
        return std::nullopt;
    return typeOf(q);
}

const QString kStaleCustomerTypeText = u"该客户类型已被其他用户修改，请重新打开后再修改。"_s;
const QString kStaleUserFieldsText = u"自定义字段已被其他用户修改，请重新打开后再修改。"_s;

void saveCustomerType(const QSqlDatabase& db, CustomerType& t, const std::optional<CustomerType>& loaded)
{
    // size() counts UTF-16 units, so a character outside the basic plane counts as two towards the
    // limit of 16.
    if (t.name.size() > kTypeNameLength)
        throw tooLongSetting(u"客户类型"_s, kTypeNameLength, int(t.name.size()));
    if (t.remark.size() > 255)
        throw tooLongSetting(u"备注"_s, 255, int(t.remark.size()));
    money::refuseOutOfShownRange(t.fee, u"费用"_s);
    // a fee left as loaded is kept and compared as stored (a third decimal from an
    // import stays); a typed one is rounded to the cent
    const double fee = loaded && t.fee == loaded->fee ? t.fee : qv::money::SSWR(t.fee);
    db::Transaction tr(db);
    if (t.id < 0) {
        QSqlQuery q = db::run(db, kInsertType, {textOrNull(t.name), fee, textOrNull(t.remark)});
        const int id = q.lastInsertId().toInt();
        tr.commit();
        // The id is handed over only after the commit: when the insert or the commit throws, the
        // caller's type still has id -1 and can be saved again as new.
        t.id = id;
    } else {
        // The loaded side takes its fee unrounded. A stored 12.345 left alone is 12.345 on both
        // sides and no change; retyped as 12.346 it becomes 12.35 and is one.
        const auto values = [](const CustomerType& x, double f) {
            return QVariantList{textOrNull(x.name), f, textOrNull(x.remark)};
        };
        QList<db::LoadedColumn> cols = db::loadedColumns(
            {u"CustomType"_s, u"fee"_s, u"remark"_s}, loaded ? values(*loaded, loaded->fee) : QVariantList(),
            values(t, fee));
        // With no loaded copy there is nothing to hold the row against, so no column is checked
        // and the save overwrites what is there.
        if (!loaded)
            for (db::LoadedColumn& c : cols)
                c.checked = false;
        // The two texts keep apart a type that someone else changed and one that no longer exists.
        db::writeLoadedRow(db, u"s_CustomType"_s, u"TypeId"_s, t.id, cols, kStaleCustomerTypeText,
                           u"该客户类型已不存在！"_s);
        tr.commit();
    }
    t.fee = fee;
}

// An id without a row deletes nothing and is no error, so a type already removed by someone else
// does not stop the others.
void deleteCustomerTypes(const QSqlDatabase& db, const QList<int>& ids)
{
    db::Transaction t(db);
    for (int id : ids)
        db::run(db, kDeleteType, {id});
    t.commit();
}

QList<UserFieldRow> loadUserFieldRows(const QSqlDatabase& db)
{
    QList<UserFieldRow> out;
    QSqlQuery q = db::run(db, kFieldRows);
    // A NULL in IsShow reads as hidden, although a freshly made UserFieldRow is shown.
    while (q.next())
        out.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                    !q.value(4).isNull() && q.value(4).toInt() != 0});
    return out;
}

// Goes by the order of the list, not by the ids, so the caller must pass the rows in the order
// they are displayed. Shown, shown, hidden passes; shown, hidden, shown fails at the middle row.
// An empty list and one with no shown row pass too.
bool shownRunIsUnbroken(const QList<UserFieldRow>& rows)
{
    // from the last row up: once a shown row was met, every row above it is shown
    bool metShown = false;
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        if (it->shown)
            metShown = true;
        else if (metShown)
            return false;
    }
    return true;
}

void saveUserFieldRows(const QSqlDatabase& db, const QList<UserFieldRow>& rows, const QList<UserFieldRow>& loaded)
{
    // Every label is checked before the first write.
    for (const UserFieldRow& r : rows)
        if (r.label.size() > kFieldLabelLength)
            throw tooLongSetting(u"界面显示的标签"_s, kFieldLabelLength, int(r.label.size()));
    db::Transaction t(db);
    for (const UserFieldRow& r : rows) {
        // Rows are matched by id, so the two lists may differ in order. A row missing from loaded
        // is written without the check for other users' changes.
        const auto was = std::find_if(loaded.cbegin(), loaded.cend(), [&](const UserFieldRow& l) { return l.id == r.id; });
        QList<db::LoadedColumn> cols = db::loadedColumns(
            {u"MyFieldShow"_s, u"IsShow"_s},
            was != loaded.cend() ? QVariantList{textOrNull(was->label), was->shown} : QVariantList(),
            {textOrNull(r.label), r.shown});
        if (was == loaded.cend())
            for (db::LoadedColumn& c : cols)
                c.checked = false;
        // A vanished row gets the same text as a changed one, since the window has to be reopened
        // either way. A throw here leaves the loop before the commit, so the rows already written
        // are not kept.
        db::writeLoadedRow(db, u"S_MyField"_s, u"MyFieldID"_s, r.id, cols, kStaleUserFieldsText,
                           kStaleUserFieldsText);
    }
    t.commit();
}

// The file name is appended directly, so the application path has to end with its separator.
// Without DM_ADOConn the result is a bare file name, which resolves against the working directory.
QString defaultAreaFile()
{
    return (DM_ADOConn ? DM_ADOConn->getApplicationPath() : QString()) + u"DefaultArea.xml"_s;
}

QByteArray defaultAreaDocument(const DefaultPlace& p)
{
    return xmlRecordDocument(u"默认地区设置"_s, u"MyNode"_s,
                             {{u"城市"_s, p.city.trimmed()},
                              {u"省份"_s, p.province.trimmed()},
                              {u"区号"_s, p.areaCode.trimmed()},
                              {u"邮编"_s, p.postCode.trimmed()},
                              {u"地址"_s, p.address.trimmed()},
                              {u"县区"_s, p.region.trimmed()}});
}

bool writeDefaultArea(const QString& path, const DefaultPlace& p, QString* error)
{
    return writePrivateFile(path, defaultAreaDocument(p), error);
}

} // namespace qv::customers
