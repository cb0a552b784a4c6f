#include "BatchEditRules.h"

#include "Changes.h"
#include "CustomerRecord.h"
#include "Db.h"
#include "Statement.h"

#include <cmath>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace qv::customers {

namespace {
// One statement per column a batch window writes: the cell's value by the customer's id.
#define QV_CELL_UPDATE(F)                                                                                             \
    const db::Statement kCellUpdate_##F{"customers.batchCell." #F, u"update S_CustomInfo set " #F " = ? where CustomId = ?"};
QV_CELL_UPDATE(CustomProvince)
QV_CELL_UPDATE(CustomCity)
QV_CELL_UPDATE(CUSTOMREGION)
QV_CELL_UPDATE(CustomName)
QV_CELL_UPDATE(CustomSex)
QV_CELL_UPDATE(CustomAge)
QV_CELL_UPDATE(MyField10)
QV_CELL_UPDATE(CustomNo)
QV_CELL_UPDATE(CustomCompany)
QV_CELL_UPDATE(CustomPart)
QV_CELL_UPDATE(CustomPosition)
QV_CELL_UPDATE(customType)
QV_CELL_UPDATE(mobileNo)
QV_CELL_UPDATE(ContactTel)
QV_CELL_UPDATE(MyInt1)
QV_CELL_UPDATE(NowPoint)
QV_CELL_UPDATE(totalPoint)
QV_CELL_UPDATE(ContactEmail)
QV_CELL_UPDATE(CompanyAddress)
QV_CELL_UPDATE(CustomMemo)
QV_CELL_UPDATE(beginDate)
QV_CELL_UPDATE(fee)
QV_CELL_UPDATE(PersonId)
QV_CELL_UPDATE(userDefField1)
QV_CELL_UPDATE(userDefField2)
QV_CELL_UPDATE(userDefField3)
QV_CELL_UPDATE(customweb)
QV_CELL_UPDATE(contactFax)
QV_CELL_UPDATE(CustomWork)
QV_CELL_UPDATE(postCode)
QV_CELL_UPDATE(MobileType)
QV_CELL_UPDATE(MyField1)
QV_CELL_UPDATE(MyField2)
QV_CELL_UPDATE(MyField3)
QV_CELL_UPDATE(MyField4)
QV_CELL_UPDATE(MyField5)
QV_CELL_UPDATE(MyField6)
QV_CELL_UPDATE(MyField7)
QV_CELL_UPDATE(MyField8)
QV_CELL_UPDATE(MyField9)
QV_CELL_UPDATE(StrDef3)
QV_CELL_UPDATE(userDefField4)
QV_CELL_UPDATE(userDefField5)
QV_CELL_UPDATE(CustomBirth)
QV_CELL_UPDATE(CnBirthYear)
QV_CELL_UPDATE(CnBirthMonth)
QV_CELL_UPDATE(CnBirthDay)
#undef QV_CELL_UPDATE

const QHash<QString, const db::Statement*>& cellStatements()
{
    static const QHash<QString, const db::Statement*> table = [] {
        const std::pair<QString, const db::Statement*> pairs[] = {
        {u"CustomProvince"_s, &kCellUpdate_CustomProvince},
        {u"CustomCity"_s, &kCellUpdate_CustomCity},
        {u"CUSTOMREGION"_s, &kCellUpdate_CUSTOMREGION},
        {u"CustomName"_s, &kCellUpdate_CustomName},
        {u"CustomSex"_s, &kCellUpdate_CustomSex},
        {u"CustomAge"_s, &kCellUpdate_CustomAge},
        {u"MyField10"_s, &kCellUpdate_MyField10},
        {u"CustomNo"_s, &kCellUpdate_CustomNo},
        {u"CustomCompany"_s, &kCellUpdate_CustomCompany},
        {u"CustomPart"_s, &kCellUpdate_CustomPart},
        {u"CustomPosition"_s, &kCellUpdate_CustomPosition},
        {u"customType"_s, &kCellUpdate_customType},
        {u"mobileNo"_s, &kCellUpdate_mobileNo},
        {u"ContactTel"_s, &kCellUpdate_ContactTel},
        {u"MyInt1"_s, &kCellUpdate_MyInt1},
        {u"NowPoint"_s, &kCellUpdate_NowPoint},
        {u"totalPoint"_s, &kCellUpdate_totalPoint},
        {u"ContactEmail"_s, &kCellUpdate_ContactEmail},
        {u"CompanyAddress"_s, &kCellUpdate_CompanyAddress},
        {u"CustomMemo"_s, &kCellUpdate_CustomMemo},
        {u"beginDate"_s, &kCellUpdate_beginDate},
        {u"fee"_s, &kCellUpdate_fee},
        {u"PersonId"_s, &kCellUpdate_PersonId},
        {u"userDefField1"_s, &kCellUpdate_userDefField1},
        {u"userDefField2"_s, &kCellUpdate_userDefField2},
        {u"userDefField3"_s, &kCellUpdate_userDefField3},
        {u"customweb"_s, &kCellUpdate_customweb},
        {u"contactFax"_s, &kCellUpdate_contactFax},
        {u"CustomWork"_s, &kCellUpdate_CustomWork},
        {u"postCode"_s, &kCellUpdate_postCode},
        {u"MobileType"_s, &kCellUpdate_MobileType},
        {u"MyField1"_s, &kCellUpdate_MyField1},
        {u"MyField2"_s, &kCellUpdate_MyField2},
        {u"MyField3"_s, &kCellUpdate_MyField3},
        {u"MyField4"_s, &kCellUpdate_MyField4},
        {u"MyField5"_s, &kCellUpdate_MyField5},
        {u"MyField6"_s, &kCellUpdate_MyField6},
        {u"MyField7"_s, &kCellUpdate_MyField7},
        {u"MyField8"_s, &kCellUpdate_MyField8},
        {u"MyField9"_s, &kCellUpdate_MyField9},
        {u"StrDef3"_s, &kCellUpdate_StrDef3},
        {u"userDefField4"_s, &kCellUpdate_userDefField4},
        {u"userDefField5"_s, &kCellUpdate_userDefField5},
        {u"CustomBirth"_s, &kCellUpdate_CustomBirth},
        {u"CnBirthYear"_s, &kCellUpdate_CnBirthYear},
        {u"CnBirthMonth"_s, &kCellUpdate_CnBirthMonth},
        {u"CnBirthDay"_s, &kCellUpdate_CnBirthDay},
        };
        QHash<QString, const db::Statement*> t;
        for (const auto& [f, s] : pairs)
            t.insert(f.toLower(), s);
        return t;
    }();
    return table;
}

enum class CellKind { Text, Real, Whole, Date };
CellKind cellKind(const QString& field)
{
    static const QHash<QString, CellKind> kinds{
        {u"nowpoint"_s, CellKind::Real},    {u"totalpoint"_s, CellKind::Real},   {u"fee"_s, CellKind::Real},
        {u"myint1"_s, CellKind::Whole},     {u"cnbirthyear"_s, CellKind::Whole}, {u"cnbirthmonth"_s, CellKind::Whole},
        {u"cnbirthday"_s, CellKind::Whole}, {u"begindate"_s, CellKind::Date},    {u"custombirth"_s, CellKind::Date},
    };
    return kinds.value(field.toLower(), CellKind::Text);
}

} // namespace

bool CustomerCellWriter::knows(const QString& field) { return cellStatements().contains(field.toLower()); }

QVariant CustomerCellWriter::storedValue(const QString& field, const QVariant& entered, const QString& caption)
{
    const CellKind kind = cellKind(field);
    if (kind == CellKind::Text)
        return entered.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(entered.toString());
    const QString t = entered.toString().trimmed();
    if (entered.isNull() || t.isEmpty())
        return QVariant(kind == CellKind::Date ? QMetaType::fromType<QString>() : QMetaType::fromType<double>());
    if (kind == CellKind::Date) {
        if (entered.typeId() == QMetaType::QDate)
            return db::toDbText(entered.toDate());
        bool ok = false;
        const QDateTime dt = db::parseDateTime(entered, &ok);
        if (!ok || !dt.isValid())
            throw db::DbError(caption + u"不是有效的日期："_s + t);
        return db::toDbText(dt);
    }
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d) || (kind == CellKind::Whole && (d != std::floor(d) || std::abs(d) > 2e9)))
        throw db::DbError(caption + u"不是数字："_s + t);
    return kind == CellKind::Whole ? QVariant(qint64(d)) : QVariant(d);
}

// A cell's statement stepped on the connection's own handle: a save writes tens of
// thousands of cells through it.
struct CustomerCellWriter::Prepared {
    sqlite3* handle = nullptr;
    sqlite3_stmt* stmt = nullptr;
    QString sql;
    // the connection's error, the statement made ready for the next cell
    [[noreturn]] void fail() const
    {
        const QString text = QString::fromUtf8(sqlite3_errmsg(handle));
        const int code = sqlite3_extended_errcode(handle);
        if (stmt)
            sqlite3_reset(stmt);
        throw db::DbError(text, db::DbError::Kind::Statement, code, sql);
    }
    void bind(int i, const QVariant& v) const
    {
        int rc = SQLITE_OK;
        if (v.isNull() || !v.isValid()) {
            rc = sqlite3_bind_null(stmt, i);
        } else if (v.typeId() == QMetaType::Double) {
            rc = sqlite3_bind_double(stmt, i, v.toDouble());
        } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) {
            rc = sqlite3_bind_int64(stmt, i, v.toLongLong());
        } else {
            const QString t = v.toString();
            rc = sqlite3_bind_text16(stmt, i, t.utf16(), int(t.size() * 2), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            fail();
    }
};

CustomerCellWriter::CustomerCellWriter(const QSqlDatabase& db) : m_db(db) {}

CustomerCellWriter::~CustomerCellWriter()
{
    for (Prepared* p : std::as_const(m_prepared)) {
        sqlite3_finalize(p->stmt);
        delete p;
    }
}

void CustomerCellWriter::write(const QString& field, const QVariant& value, const QVariant& customId)
{
    const QString f = field.toLower();
    const db::Statement* s = cellStatements().value(f);
    if (!s)
        throw db::DbError(u"不能修改的字段："_s + field);
    Prepared* p = m_prepared.value(f);
    if (!p) {
        sqlite3* h = db::rawHandle(m_db);
        if (!h)
            throw db::DbError(u"no SQLite connection"_s, db::DbError::Kind::Connection, 0, s->sql());
        auto made = std::make_unique<Prepared>();
        made->handle = h;
        made->sql = s->sql();
        if (sqlite3_prepare16_v2(h, made->sql.utf16(), int(made->sql.size() * 2), &made->stmt, nullptr) != SQLITE_OK)
            made->fail();
        p = made.release();
        m_prepared.insert(f, p);
    }
    sqlite3_reset(p->stmt);
    p->bind(1, value);
    p->bind(2, customId);
    if (sqlite3_step(p->stmt) != SQLITE_DONE)
        p->fail();
    sqlite3_reset(p->stmt);
}

QList<std::pair<QString, QVariant>> editedTexts(const grid::GridEdits& edits, const QStringList& writable)
{
    QList<std::pair<QString, QVariant>> texts;
    for (const auto& row : edits.changed)
        for (auto it = row.fields.constBegin(); it != row.fields.constEnd(); ++it)
            if (writable.contains(it.key(), Qt::CaseInsensitive) && cellKind(it.key()) == CellKind::Text
                && !it.value().isNull())
                texts.append({it.key(), it.value().toString()});
    return texts;
}

SqlText batchEditStatement(const CustomerFilter& f, const DirectoryTree& tree) { return listStatement(f, tree); }

QList<grid::Column> batchEditColumns()
{
    const auto num = [](const QString& f, const QString& caption) {
        return grid::Column{f, caption, 70, Qt::AlignRight | Qt::AlignVCenter, 2};
    };
    QList<grid::Column> cols{
        {u"CustomProvince"_s, u"省份"_s, 60},
        {u"CustomCity"_s, u"城市"_s, 60},
        {u"CUSTOMREGION"_s, u"区县"_s, 60},
        {u"CustomName"_s, u"姓名"_s, 80},
        {u"CustomSex"_s, u"性别"_s, 40},
        {u"CustomAge"_s, u"年龄"_s, 40},
        {u"MyField10"_s, u"昵称"_s, 70},
        {u"CustomNo"_s, u"客户编号"_s, 80},
        {u"CustomCompany"_s, u"公司名称"_s, 140},
        {u"CustomPart"_s, u"所在部门"_s, 70},
        {u"CustomPosition"_s, u"职务"_s, 70},
        {u"customType"_s, u"客户类型"_s, 70},
        {u"mobileNo"_s, u"手机号码"_s, 100},
        {u"ContactTel"_s, u"联系电话"_s, 100},
        {u"curDate"_s, u"登记日期"_s, 80},
        {u"MyInt1"_s, u"销售价类型"_s, 70},
        num(u"NowPoint"_s, u"当前积分"_s),
        num(u"totalPoint"_s, u"历史总积分"_s),
        {u"ContactEmail"_s, u"E-mail"_s, 120},
        {u"CompanyAddress"_s, u"公司地址"_s, 160},
        {u"CustomMemo"_s, u"备注"_s, 140},
        {u"AlarmDate"_s, u"最后交流日期"_s, 90},
        {u"beginDate"_s, u"入会开始日期"_s, 90},
        {u"endDate"_s, u"入会结束日期"_s, 90},
        num(u"fee"_s, u"费用"_s),
        {u"CustomBirth"_s, u"客户生日"_s, 80},
        {u"PersonId"_s, u"身份证号码"_s, 130},
        {u"userDefField1"_s, u"OICQ"_s, 80},
        {u"userDefField2"_s, u"MSN"_s, 80},
        {u"userDefField3"_s, u"电话区号"_s, 60},
        {u"customweb"_s, u"网址"_s, 100},
        {u"contactFax"_s, u"公司传真"_s, 90},
        {u"CustomWork"_s, u"归属业务员"_s, 70},
        {u"postCode"_s, u"邮政编码"_s, 60},
        {u"MobileType"_s, u"号码类型"_s, 60},
    };
    for (int i = 1; i <= 9; ++i)
        cols.append({u"MyField%1"_s.arg(i), u"自定义字段%1"_s.arg(i), 80});
    cols.append({u"StrDef3"_s, u"淘宝旺旺"_s, 80});
    return cols;
}

QStringList batchEditReadOnlyFields()
{
    return {u"curDate"_s, u"AlarmDate"_s, u"endDate"_s, u"CustomBirth"_s};
}

QList<grid::PickEntry> priceKindEntries() { return {{u"零售价"_s, 0}, {u"批发价"_s, 1}}; }

int saveBatchEdit(const QSqlDatabase& db, const grid::GridEdits& edits)
{
    QStringList writable;
    QHash<QString, QString> captions;
    const QStringList readOnly = batchEditReadOnlyFields();
    for (const grid::Column& c : batchEditColumns())
        if (!readOnly.contains(c.field, Qt::CaseInsensitive)) {
            writable.append(c.field);
            captions.insert(c.field.toLower(), c.caption);
        }
    const QString tooLong = tooLongText(db, editedTexts(edits, writable));
    if (!tooLong.isEmpty())
        throw db::DbError(tooLong, db::DbError::Kind::Statement, 18 /* SQLITE_TOOBIG */);
    // every value is converted before the first write
    struct Cell {
        QString field;
        QVariant value;
        QVariant key;
    };
    std::vector<Cell> cells;
    QList<int> ids;
    for (const auto& row : edits.changed) {
        bool any = false;
        for (auto it = row.fields.constBegin(); it != row.fields.constEnd(); ++it) {
            if (!writable.contains(it.key(), Qt::CaseInsensitive))
                continue;
            cells.push_back({it.key(), CustomerCellWriter::storedValue(it.key(), it.value(),
                                                                       captions.value(it.key().toLower())),
                             row.key});
            any = true;
        }
        if (any)
            ids.append(row.key.toInt());
    }
    if (cells.empty())
        return 0;
    db::Transaction t(db);
    CustomerCellWriter w(db);
    for (const Cell& c : cells)
        w.write(c.field, c.value, c.key);
    qv::recordChange(db, qv::Entity::Customer, ids, qv::ChangeKind::Changed);
    t.commit();
    return int(cells.size());
}

} // namespace qv::customers
