/*
 * Turns the edited cells of a batch grid into updates of S_CustomInfo, one column of one customer
 * per statement. SQL cannot bind a column name as a parameter, so each writable column has two
 * fixed statements, found by its lower-cased field name. saveBatchEdit checks the text lengths and
 * converts the values first, then opens a transaction and passes the cells to a
 * CustomerCellWriter, which prepares a statement at its first use and keeps it for the next cells.
 * A cell whose shown value is known is written only while the database still holds that value, and
 * a single miss makes the save throw before its commit.
 */
#include "BatchEditRules.h"

#include "CustomerRecord.h"
#include "Db.h"
#include "Money.h"
#include "LoadedRow.h"
#include "Statement.h"

#include <cmath>
#include <optional>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace qv::customers {

namespace {
// Two statements per column a batch window writes: the cell's value by the customer's
// id, and the same only while the cell still holds the value the grid showed before
// the edit (1: the value, 2: the id, 3: the value shown, 4: 1 when that was empty, so
// a NULL, an empty text and a 0 stored all still match it).
#define QV_CELL_UPDATE(F)                                                                                             \
    const db::Statement kCellUpdate_##F{"customers.batchCell." #F, u"update S_CustomInfo set " #F " = ? where CustomId = ?"}; \
    const db::Statement kCellCheck_##F{"customers.batchCellChecked." #F,                                              \
                                       u"update S_CustomInfo set " #F " = ?1 where CustomId = ?2 and (" #F " is ?3 "  \
                                       u"or (?4 = 1 and coalesce(" #F ", '') in ('', 0)))"};
// A line here defines both statements of a column, for example kCellUpdate_fee and kCellCheck_fee;
// the table in cellStatements must name the column too, or prepared() refuses it. The list is
// wider than the batch edit grid: userDefField4, userDefField5, CustomBirth and the CnBirth
// columns have statements, yet saveBatchEdit does not let them through.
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

struct CellStatements {
    const db::Statement* plain = nullptr;
    const db::Statement* checked = nullptr;
};

// Built once, at the first call. The keys are lower-cased, so a lookup has to lower its field name
// as well: CUSTOMREGION is found as "customregion". The entries point at the constants above,
// which live as long as the program.
const QHash<QString, CellStatements>& cellStatements()
{
    static const QHash<QString, CellStatements> table = [] {
        const std::pair<QString, CellStatements> pairs[] = {
        {u"CustomProvince"_s, {&kCellUpdate_CustomProvince, &kCellCheck_CustomProvince}},
        {u"CustomCity"_s, {&kCellUpdate_CustomCity, &kCellCheck_CustomCity}},
        {u"CUSTOMREGION"_s, {&kCellUpdate_CUSTOMREGION, &kCellCheck_CUSTOMREGION}},
        {u"CustomName"_s, {&kCellUpdate_CustomName, &kCellCheck_CustomName}},
        {u"CustomSex"_s, {&kCellUpdate_CustomSex, &kCellCheck_CustomSex}},
        {u"CustomAge"_s, {&kCellUpdate_CustomAge, &kCellCheck_CustomAge}},
        {u"MyField10"_s, {&kCellUpdate_MyField10, &kCellCheck_MyField10}},
        {u"CustomNo"_s, {&kCellUpdate_CustomNo, &kCellCheck_CustomNo}},
        {u"CustomCompany"_s, {&kCellUpdate_CustomCompany, &kCellCheck_CustomCompany}},
        {u"CustomPart"_s, {&kCellUpdate_CustomPart, &kCellCheck_CustomPart}},
        {u"CustomPosition"_s, {&kCellUpdate_CustomPosition, &kCellCheck_CustomPosition}},
        {u"customType"_s, {&kCellUpdate_customType, &kCellCheck_customType}},
        {u"mobileNo"_s, {&kCellUpdate_mobileNo, &kCellCheck_mobileNo}},
        {u"ContactTel"_s, {&kCellUpdate_ContactTel, &kCellCheck_ContactTel}},
        {u"MyInt1"_s, {&kCellUpdate_MyInt1, &kCellCheck_MyInt1}},
        {u"NowPoint"_s, {&kCellUpdate_NowPoint, &kCellCheck_NowPoint}},
        {u"totalPoint"_s, {&kCellUpdate_totalPoint, &kCellCheck_totalPoint}},
        {u"ContactEmail"_s, {&kCellUpdate_ContactEmail, &kCellCheck_ContactEmail}},
        {u"CompanyAddress"_s, {&kCellUpdate_CompanyAddress, &kCellCheck_CompanyAddress}},
        {u"CustomMemo"_s, {&kCellUpdate_CustomMemo, &kCellCheck_CustomMemo}},
        {u"beginDate"_s, {&kCellUpdate_beginDate, &kCellCheck_beginDate}},
        {u"fee"_s, {&kCellUpdate_fee, &kCellCheck_fee}},
        {u"PersonId"_s, {&kCellUpdate_PersonId, &kCellCheck_PersonId}},
        {u"userDefField1"_s, {&kCellUpdate_userDefField1, &kCellCheck_userDefField1}},
        {u"userDefField2"_s, {&kCellUpdate_userDefField2, &kCellCheck_userDefField2}},
        {u"userDefField3"_s, {&kCellUpdate_userDefField3, &kCellCheck_userDefField3}},
        {u"customweb"_s, {&kCellUpdate_customweb, &kCellCheck_customweb}},
        {u"contactFax"_s, {&kCellUpdate_contactFax, &kCellCheck_contactFax}},
        {u"CustomWork"_s, {&kCellUpdate_CustomWork, &kCellCheck_CustomWork}},
        {u"postCode"_s, {&kCellUpdate_postCode, &kCellCheck_postCode}},
        {u"MobileType"_s, {&kCellUpdate_MobileType, &kCellCheck_MobileType}},
        {u"MyField1"_s, {&kCellUpdate_MyField1, &kCellCheck_MyField1}},
        {u"MyField2"_s, {&kCellUpdate_MyField2, &kCellCheck_MyField2}},
        {u"MyField3"_s, {&kCellUpdate_MyField3, &kCellCheck_MyField3}},
        {u"MyField4"_s, {&kCellUpdate_MyField4, &kCellCheck_MyField4}},
        {u"MyField5"_s, {&kCellUpdate_MyField5, &kCellCheck_MyField5}},
        {u"MyField6"_s, {&kCellUpdate_MyField6, &kCellCheck_MyField6}},
        {u"MyField7"_s, {&kCellUpdate_MyField7, &kCellCheck_MyField7}},
        {u"MyField8"_s, {&kCellUpdate_MyField8, &kCellCheck_MyField8}},
        {u"MyField9"_s, {&kCellUpdate_MyField9, &kCellCheck_MyField9}},
        {u"StrDef3"_s, {&kCellUpdate_StrDef3, &kCellCheck_StrDef3}},
        {u"userDefField4"_s, {&kCellUpdate_userDefField4, &kCellCheck_userDefField4}},
        {u"userDefField5"_s, {&kCellUpdate_userDefField5, &kCellCheck_userDefField5}},
        {u"CustomBirth"_s, {&kCellUpdate_CustomBirth, &kCellCheck_CustomBirth}},
        {u"CnBirthYear"_s, {&kCellUpdate_CnBirthYear, &kCellCheck_CnBirthYear}},
        {u"CnBirthMonth"_s, {&kCellUpdate_CnBirthMonth, &kCellCheck_CnBirthMonth}},
        {u"CnBirthDay"_s, {&kCellUpdate_CnBirthDay, &kCellCheck_CnBirthDay}},
        };
        QHash<QString, CellStatements> t;
        for (const auto& [f, s] : pairs)
            t.insert(f.toLower(), s);
        return t;
    }();
    return table;
}

// How a column's entered value is checked and stored. A field that is not listed counts as Text,
// so a new number or date column must be added to the table below, in lower case, or its input is
// stored as typed without a check. CustomAge is such a Text field.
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

// Lets a caller ask first, as prepared() throws for a field without statements.
bool CustomerCellWriter::knows(const QString& field) { return cellStatements().contains(field.toLower()); }

// Converts what was entered into the value to bind, and throws with the caption and the input when
// it does not fit the column. It touches no database, so saveBatchEdit can run it over all cells
// before it opens the transaction.
QVariant CustomerCellWriter::storedValue(const QString& field, const QVariant& entered, const QString& caption)
{
    const CellKind kind = cellKind(field);
    // Text leaves before the trimming below, so its leading and trailing spaces are kept; an empty
    // text stays an empty text and only a null becomes NULL.
    if (kind == CellKind::Text)
        return entered.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(entered.toString());
    const QString t = entered.toString().trimmed();
    // A blank number or date clears the cell: both variants made here are null, and bind() turns
    // them into NULL whatever their type. A blank number is therefore not stored as 0.
    if (entered.isNull() || t.isEmpty())
        return QVariant(kind == CellKind::Date ? QMetaType::fromType<QString>() : QMetaType::fromType<double>());
    if (kind == CellKind::Date) {
        // A real date needs no parsing; other input goes through parseDateTime and is stored with
        // the time it yields.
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
    // a number no box can show is refused with the column named
    money::refuseOutOfShownRange(d, caption);
    // The type chosen here decides the binding: qint64 is bound as an integer, double as a real.
    return kind == CellKind::Whole ? QVariant(qint64(d)) : QVariant(d);
}

// A cell's statement stepped on the connection's own handle: a save writes tens of
// thousands of cells through it.
struct CustomerCellWriter::Prepared {
    // Borrowed from the connection and not closed here; the connection must outlive the writer.
    sqlite3* handle = nullptr;
    // Owned by the writer, whose destructor finalizes it. Null until the prepare has succeeded.
    sqlite3_stmt* stmt = nullptr;
    QString sql;
    // the connection's error, the statement made ready for the next cell
    [[noreturn]] void fail() const
    {
        // The text and code belong to the connection's latest call, so they are read before the
        // reset can replace them. stmt is null when the prepare itself failed.
        const QString text = QString::fromUtf8(sqlite3_errmsg(handle));
        const int code = sqlite3_extended_errcode(handle);
        if (stmt)
            sqlite3_reset(stmt);
        throw db::DbError(text, db::DbError::Kind::Statement, code, sql);
    }
    void bind(int i, const QVariant& v) const
    {
        int rc = SQLITE_OK;
        // The variant's type picks the SQLite type: null, real and integer have their own
        // branches, and anything else is bound as its text.
        if (v.isNull() || !v.isValid()) {
            rc = sqlite3_bind_null(stmt, i);
        } else if (v.typeId() == QMetaType::Double) {
            rc = sqlite3_bind_double(stmt, i, v.toDouble());
        } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) {
            rc = sqlite3_bind_int64(stmt, i, v.toLongLong());
        } else {
            const QString t = v.toString();
            // The length is in bytes, two per UTF-16 unit, so a text of 3 units passes 6.
            // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because t is gone
            // before the statement is stepped.
            rc = sqlite3_bind_text16(stmt, i, t.utf16(), int(t.size() * 2), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            fail();
    }
};

CustomerCellWriter::CustomerCellWriter(const QSqlDatabase& db) : m_db(db) {}

// An unfinalized statement would keep the SQLite connection from closing, so the writer has to be
// destroyed before the connection is closed.
CustomerCellWriter::~CustomerCellWriter()
{
    for (Prepared* p : std::as_const(m_prepared)) {
        sqlite3_finalize(p->stmt);
        delete p;
    }
}

// Returns the field's statement reset and ready to bind, preparing it at the first request. The
// plain and checked forms have separate slots, "fee" and "fee|checked", so both can be in use
// during one save. The result stays owned by the writer; callers must not delete it.
CustomerCellWriter::Prepared* CustomerCellWriter::prepared(const QString& field, bool checked)
{
    const QString f = field.toLower();
    const auto found = cellStatements().constFind(f);
    if (found == cellStatements().cend())
        throw db::DbError(u"不能修改的字段："_s + field);
    const db::Statement* s = checked ? found->checked : found->plain;
    const QString slot = checked ? f + u"|checked"_s : f;
    Prepared* p = m_prepared.value(slot);
    if (!p) {
        sqlite3* h = db::rawHandle(m_db);
        if (!h)
            throw db::DbError(u"no SQLite connection"_s, db::DbError::Kind::Connection, 0, s->sql());
        // Held by a unique_ptr until it enters the hash, so a throw from fail() leaks nothing.
        // handle and sql are set before the prepare because fail() reads them.
        auto made = std::make_unique<Prepared>();
        made->handle = h;
        made->sql = s->sql();
        if (sqlite3_prepare16_v2(h, made->sql.utf16(), int(made->sql.size() * 2), &made->stmt, nullptr) != SQLITE_OK)
            made->fail();
        p = made.release();
        m_prepared.insert(slot, p);
    }
    // SQLite refuses to bind to a statement that was stepped and not reset. A reset keeps the old
    // bindings, so the write methods bind all their parameters again.
    sqlite3_reset(p->stmt);
    return p;
}

// Writes the cell whatever it holds now. A customer that no longer exists is not an error here:
// the update matches no row and still ends with SQLITE_DONE.
void CustomerCellWriter::write(const QString& field, const QVariant& value, const QVariant& customId)
{
    Prepared* p = prepared(field, false);
    p->bind(1, value);
    p->bind(2, customId);
    if (sqlite3_step(p->stmt) != SQLITE_DONE)
        p->fail();
    sqlite3_reset(p->stmt);
}

// Returns false when the cell has changed since it was shown or the customer is gone. With a fee
// shown as 10 and 12 stored, "fee is 10" fails, parameter 4 is 0, and no row is updated. The SQL
// compares with "is" because "=" does not match NULL with NULL.
bool CustomerCellWriter::writeIfHolds(const QString& field, const QVariant& value, const QVariant& customId,
                                      const QVariant& loaded)
{
    Prepared* p = prepared(field, true);
    // A numeric 0 counts as empty, but the text "0" does not. With the flag set, a cell shown as
    // NULL still matches a stored 0 or empty text, so a mere difference in how emptiness is stored
    // does not refuse the save.
    const bool empty = loaded.isNull() || !loaded.isValid() || loaded.toString().isEmpty() ||
                       (loaded.typeId() != QMetaType::QString && loaded.toDouble() == 0);
    p->bind(1, value);
    p->bind(2, customId);
    p->bind(3, loaded);
    p->bind(4, empty ? 1 : 0);
    if (sqlite3_step(p->stmt) != SQLITE_DONE)
        p->fail();
    // SQLite counts a matched row even when the new value equals the old one, so 0 means that the
    // where clause did not match.
    const bool written = sqlite3_changes(p->handle) == 1;
    sqlite3_reset(p->stmt);
    return written;
}

// Collects the texts whose length has to be checked, one entry per edited cell, so a field edited
// in several rows appears several times. Numbers and dates are left to storedValue, and a null has
// no length to check.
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

// The select is listStatement's own, so a change there changes the rows and fields of this grid
// too.
SqlText batchEditStatement(const CustomerFilter& f, const DirectoryTree& tree) { return listStatement(f, tree); }

// The list also decides what can be saved: saveBatchEdit takes its writable fields from here, less
// the read-only ones. A new editable column therefore needs its statements and table entry above,
// and a cellKind entry if it is no text.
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
    // Adds MyField1 to MyField9, so i = 3 gives MyField3 with the caption 自定义字段3. MyField10 is
    // already listed above under its own caption, and a longer loop would add it twice.
    for (int i = 1; i <= 9; ++i)
        cols.append({u"MyField%1"_s.arg(i), u"自定义字段%1"_s.arg(i), 80});
    cols.append({u"StrDef3"_s, u"淘宝旺旺"_s, 80});
    return cols;
}

// Compared without regard to case by saveBatchEdit. CustomBirth has statements, so this list is
// what keeps that save from writing it; curDate, AlarmDate and endDate have none, and editing them
// would end in the exception of prepared().
QStringList batchEditReadOnlyFields()
{
    return {u"curDate"_s, u"AlarmDate"_s, u"endDate"_s, u"CustomBirth"_s};
}

// The numbers are what MyInt1 stores; storedValue takes that field as Whole.
QList<grid::PickEntry> priceKindEntries() { return {{u"零售价"_s, 0}, {u"批发价"_s, 1}}; }

namespace {
const db::Statement kBatchStaleName{"customers.batchStaleName",
                                    u"select CustomName from S_CustomInfo where CustomId = ?"};
} // namespace

// Reads the customers' names by id when the refusal is reported; saveBatchEdit calls it while its
// transaction is still open.
QString staleBatchText(const QSqlDatabase& db, const QList<QVariant>& customIds)
{
    return grid::refusedRowsText(kStaleCustomerText, customIds,
                                 [&db](const QVariant& id) { return db::scalar(db, kBatchStaleName, {id}); });
}

// Returns the number of cells, not of customers: two cells of one row and one of another give 3.
// Edits of fields outside the writable list are skipped without an error.
int saveBatchEdit(const QSqlDatabase& db, const grid::GridEdits& edits)
{
    QStringList writable;
    QHash<QString, QString> captions;
    const QStringList readOnly = batchEditReadOnlyFields();
    for (const grid::Column& c : batchEditColumns())
        if (!readOnly.contains(c.field, Qt::CaseInsensitive)) {
            writable.append(c.field);
            // Lower-cased because the keys of the edits may be spelled in another case than the
            // columns; the lookup below lowers them too.
            captions.insert(c.field.toLower(), c.caption);
        }
    const QString tooLong = tooLongText(db, editedTexts(edits, writable), captions);
    if (!tooLong.isEmpty())
        throw db::DbError(tooLong, db::DbError::Kind::Statement, 18 /* SQLITE_TOOBIG */);
    // every value is converted before the first write
    struct Cell {
        QString field;
        QVariant value;
        QVariant key;
        std::optional<QVariant> loaded; // what the grid showed before the edit; none: unchecked
    };
    std::vector<Cell> cells;
    for (const auto& row : edits.changed) {
        for (auto it = row.fields.constBegin(); it != row.fields.constEnd(); ++it) {
            if (!writable.contains(it.key(), Qt::CaseInsensitive))
                continue;
            // This lookup is exact in case, unlike the writable test above: a loaded value under
            // another spelling is not found, and the cell is then written unchecked.
            const auto shown = row.loaded.constFind(it.key());
            cells.push_back({it.key(),
                             CustomerCellWriter::storedValue(it.key(), it.value(), captions.value(it.key().toLower())),
                             row.key,
                             shown == row.loaded.cend() ? std::nullopt : std::optional<QVariant>(*shown)});
        }
    }
    // Leaves before a transaction is opened for nothing.
    if (cells.empty())
        return 0;
    db::Transaction t(db);
    // Declared after the transaction and so destroyed before it: when an exception leaves this
    // function, the statements are finalized before the transaction object goes.
    CustomerCellWriter w(db);
    // a cell another counter changed since the grid read it is refused: nothing is
    // written and the rows are named
    QList<QVariant> staleRows;
    // The loop goes on after a refused cell so that the message can name all stale customers at
    // once, and contains() keeps a customer with two refused cells from being listed twice. Cells
    // written meanwhile are not committed if any row turns out stale.
    for (const Cell& c : cells) {
        if (!c.loaded)
            w.write(c.field, c.value, c.key);
        else if (!w.writeIfHolds(c.field, c.value, c.key, *c.loaded) && !staleRows.contains(c.key))
            staleRows.append(c.key);
    }
    if (!staleRows.isEmpty())
        throw db::StaleRowError(staleBatchText(db, staleRows));
    t.commit();
    return int(cells.size());
}

} // namespace qv::customers
