/*
 * Reads and writes the rows of S_GoodsProvider for the provider list, the editor, the quick picker
 * and the sheet import. One field table drives both loading and saving, so columns, captions and
 * length limits stay in step. An import runs in a fixed order: providerMapping, matchTitles with
 * the sheet's titles, anyMatched, checkImportRows, then importProviders. The functions that write
 * do so inside a db::Transaction and commit as their last database step, so an exception on the
 * way leaves before the commit.
 */
#include "ProviderRules.h"
#include "WriteLengths.h"

#include "AppPaths.h"
#include "CodePage.h"
#include "Db.h"
#include "LoadedRow.h"
#include "ImportReport.h"
#include "PrivateFiles.h"
#include "Statement.h"
#include "UnitDM.h"

#include <QDir>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace Qt::StringLiterals;

namespace qv::goods {

namespace {

const db::Statement kProviderOne{"goods.provider.one", u"select * from S_GoodsProvider where GProviderID = ?"};
const db::Statement kProviderHasBills{"goods.provider.hasBills",
                                      u"select 1 from S_BuyMaster where GProviderID = ? limit 1"};
const db::Statement kProviderName{"goods.provider.name",
                                  u"select GProviderName from S_GoodsProvider where GProviderID = ?"};
const db::Statement kProviderDelete{"goods.provider.delete", u"delete from S_GoodsProvider where GProviderID = ?"};
const db::Statement kProviderQuick{"goods.provider.quick",
                                   u"select GPROVIDERID, GPROVIDERNO, GPROVIDERNAME from S_GoodsProvider"};

// The SQL receives escape '\', which makes a backslash turn the next character into plain text.
// db::likeEscape must put the same mark before a typed % or _, or these would act as wildcards.
QString likeCondition(const QString& column)
{
    return column + u" like ? escape '\\'"_s;
}

QString likeParam(const QString& t) { return u"%"_s + db::likeEscape(t) + u"%"_s; }

} // namespace

ProviderQuery providerListQuery(const ProviderFilter& f)
{
    ProviderQuery q;
    QStringList conds;
    // A box gives one condition but may need its text more than once: params must equal the number
    // of ? in cond, or the later boxes' texts are bound to the wrong columns.
    auto add = [&](const QString& text, const QString& cond, int params) {
        const QString t = text.trimmed();
        if (t.isEmpty())
            return;
        conds.append(cond);
        for (int i = 0; i < params; ++i)
            q.params.append(likeParam(t));
    };
    add(f.name, likeCondition(u"GProviderName"_s), 1);
    add(f.link, likeCondition(u"GProviderLink"_s), 1);
    // The outer brackets hold the "or" together, because "and" binds tighter in SQL. With name
    // "abc" and phone "138" the parameters are %abc%, %138%, %138%, while conditions is 2.
    add(f.phone, u"( ("_s + likeCondition(u"GMobileNo"_s) + u") or ("_s + likeCondition(u"GTel"_s) + u") )"_s, 2);
    add(f.whatSale, likeCondition(u"GWhatSale"_s), 1);
    add(f.address, likeCondition(u"GProviderAdd"_s), 1);
    add(f.remark, likeCondition(u"GRemark"_s), 1);
    q.conditions = int(conds.size());
    q.sql = u"select * from S_GoodsProvider"_s;
    if (!conds.isEmpty())
        q.sql += u" where "_s + conds.join(u" and "_s);
    return q;
}

QString providerSortText() { return u"GProviderNo ASC,GProviderName ASC"_s; }

// loadProvider and saveProvider both walk this table, so a field added here is loaded,
// length-checked and stored without further change; its column must exist in S_GoodsProvider.
const std::vector<ProviderField>& providerFields()
{
    static const std::vector<ProviderField> fields{
        {"GProviderNo", u"供应商编号", 20},   {"GProviderName", u"供应商名称", 200},
        {"GProviderAdd", u"供应商地址", 255}, {"GWhatSale", u"主营产品", 255},
        {"GProviderLink", u"联系人", 100},    {"GTel", u"联系电话", 200},
        {"GMobileNo", u"手机号码", 100},      {"GFax", u"传真", 200},
        {"GEmail", u"电子邮件", 255},         {"GWeb", u"网址", 255},
        {"StrDef2", u"公司账户", 100},        {"GOpenBank", u"开户银行", 255},
        {"GBankID", u"账号", 255},            {"GRateID", u"税号", 255},
        {"GbankName", u"账户名", 255},        {"StrDef1", u"开户银行", 100},
        {"GbankCard", u"账号", 255},          {"GRemark", u"备注", kProviderMemoMax},
    };
    return fields;
}

// When the row is gone the result keeps id -1, which saveProvider would take for a new provider,
// so the id has to be looked at first. A NULL column is read as an empty text.
Provider loadProvider(const QSqlDatabase& db, qint64 id)
{
    Provider p;
    QSqlQuery q = db::run(db, kProviderOne, {id});
    if (!q.next())
        return p;
    p.id = id;
    for (const ProviderField& f : providerFields()) {
        const QString c = QLatin1StringView(f.column);
        p.values.insert(c, q.value(c).toString());
    }
    p.loaded = p.values;
    return p;
}

const QString kStaleProviderText = u"该供应商资料已被其他用户修改，请重新打开后再修改。"_s;

// cols, vals and loaded are filled side by side and paired by position later. A column absent from
// p.values counts as an empty text and is stored as NULL, so the caller must supply the whole set
// of fields.
void saveProvider(const QSqlDatabase& db, Provider& p)
{
    QStringList cols;
    QVariantList vals, loaded;
    const auto stored = [](const QString& v) { return v.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(v); };
    for (const ProviderField& f : providerFields()) {
        const QString c = QLatin1StringView(f.column);
        const QString v = p.values.value(c);
        // Lengths count UTF-16 units, so a common Chinese character is 1. With the limit 20, a
        // number loaded with 25 characters passes while unchanged, but editing it to 22 throws.
        // The throw comes before the transaction is opened.
        if (v.size() > f.maxLength && v != p.loaded.value(c)) // a text stored so by another program is kept
            throw db::DbError(QString::fromUtf16(f.caption) + u"超过长度："_s + QString::number(f.maxLength));
        cols.append(c);
        vals.append(stored(v));
        loaded.append(stored(p.loaded.value(c)));
    }
    db::Transaction t(db);
    if (p.id < 0) {
        QStringList marks;
        for (qsizetype i = 0; i < cols.size(); ++i)
            marks.append(u"?"_s);
        QSqlQuery q = db::run(db, u"insert into S_GoodsProvider ("_s + cols.join(u',') + u") values ("_s
                                      + marks.join(u',') + u")"_s, vals);
        p.id = q.lastInsertId().toLongLong();
    } else {
        QList<db::LoadedColumn> columns = db::loadedColumns(cols, loaded, vals);
        // Without loaded values there is nothing to compare with, so the check of each column is
        // switched off.
        if (p.loaded.isEmpty()) // never loaded: every column is written
            for (db::LoadedColumn& c : columns)
                c.checked = false;
        db::writeLoadedRow(db, u"S_GoodsProvider"_s, u"GProviderID"_s, p.id, columns, kStaleProviderText,
                           u"该供应商已不存在！"_s);
    }
    t.commit();
    // Moved on only after the commit: if the save throws, loaded still describes the last known
    // row, and a second attempt compares against that.
    p.loaded = p.values;
}

QString refusedDeleteMessage(const QString& name)
{
    return u"该供应商:"_s + name + u"已经有供货记录，不能删除！"_s;
}

// A provider with bills is skipped and its name collected, while the others are still deleted. An
// id that no longer exists, or comes a second time, deletes no row and is not counted.
DeleteOutcome deleteProviders(const QSqlDatabase& db, const QList<qint64>& ids)
{
    DeleteOutcome out;
    db::Transaction t(db);
    for (qint64 id : ids) {
        QSqlQuery bills = db::run(db, kProviderHasBills, {id});
        if (bills.next()) {
            out.refusedNames.append(db::scalar(db, kProviderName, {id}).toString());
            continue;
        }
        QSqlQuery del = db::run(db, kProviderDelete, {id});
        out.deleted += del.numRowsAffected() > 0 ? 1 : 0;
    }
    t.commit();
    return out;
}

// The column numbers follow the order of the select in kProviderQuick. Number and initials are put
// in upper case here so that filterQuickProviders can compare without regard to case.
std::vector<QuickProvider> loadQuickProviders(const QSqlDatabase& db)
{
    std::vector<QuickProvider> rows;
    db::readRows(db, kProviderQuick, {}, [&rows](const db::RowView& r) {
        QuickProvider p;
        p.id = r.toInt64(0);
        p.no = r.toString(1).toUpper();
        p.name = r.toString(2);
        p.py = TDM_ADOConn::transGB2PY(p.name).trimmed().toUpper();
        rows.push_back(std::move(p));
    });
    return rows;
}

// The result holds positions in all, valid only for that same vector. For a provider with number
// "G012" and initials "ABC", both "bc" and "01" find it. The name itself is not searched.
std::vector<int> filterQuickProviders(const std::vector<QuickProvider>& all, const QString& text)
{
    const QString k = text.toUpper();
    std::vector<int> shown;
    for (size_t i = 0; i < all.size(); ++i)
        if (k.isEmpty() || all[i].py.contains(k) || all[i].no.contains(k))
            shown.push_back(int(i));
    return shown;
}

QList<MappingRow> providerMapping()
{
    struct Def {
        const char16_t* shz;
        const char* field;
        int len;
    };
    // The field names are in upper case, as MappingRow requires. Each row gets the type "字符", so
    // the number and yes/no branches further down run only for mappings that carry other types.
    static const Def defs[] = {
        {u"编号", "GPROVIDERNO", 20},         {u"供应商名称", "GPROVIDERNAME", 200},
        {u"联系人", "GPROVIDERLINK", 100},    {u"联系电话", "GTEL", 200},
        {u"手机号码", "GMOBILENO", 100},      {u"主营产品", "GWHATSALE", 255},
        {u"传真", "GFAX", 200},               {u"电子邮件", "GEMAIL", 255},
        {u"公司主页", "GWEB", 255},           {u"供应商地址", "GPROVIDERADD", 255},
        {u"备注", "GREMARK", 5000},           {u"公司账户名称", "STRDEF2", 100},
        {u"对公开户银行", "GOPENBANK", 255},  {u"对公账号", "GBANKID", 255},
        {u"税号", "GRATEID", 255},            {u"个人账户名", "GBANKNAME", 255},
        {u"个人开户银行", "STRDEF1", 100},    {u"个人账号", "GBANKCARD", 255},
    };
    QList<MappingRow> rows;
    int sno = 0;
    for (const Def& d : defs)
        rows.append(MappingRow{++sno, QString::fromUtf16(d.shz), QLatin1StringView(d.field), {}, d.len, u"字符"_s});
    return rows;
}

// Old matches are cleared first, so the call can be repeated for another sheet. With the titles
// "gtel" and "联系电话" both fit the GTEL row, and the later one, "联系电话", is kept.
void matchTitles(QList<MappingRow>& mapping, const QStringList& titles)
{
    for (MappingRow& m : mapping) {
        m.excelTitle.clear();
        for (const QString& t : titles) {
            const QString up = t.toUpper();
            if (up == m.shz || up == m.fieldName.toUpper())
                m.excelTitle = up;
        }
    }
}

bool anyMatched(const QList<MappingRow>& mapping)
{
    for (const MappingRow& m : mapping)
        if (!m.excelTitle.isEmpty())
            return true;
    return false;
}

// " true ", "1" and "是" give true; everything else, such as "2", "yes" or an empty cell, gives
// false.
bool importBool(const QString& v)
{
    const QString t = v.trimmed();
    return t.compare(u"TRUE"_s, Qt::CaseInsensitive) == 0 || t == u"1" || t == u"是";
}

// With no title matched, each row's joined text is empty and the whole table would be removed, so
// anyMatched has to be asked beforehand.
ImportCheck checkImportRows(sheet::SheetTable& table, const QList<MappingRow>& mapping)
{
    ImportCheck out;
    QList<QPair<const MappingRow*, int>> mapped;
    for (const MappingRow& m : mapping)
        if (!m.excelTitle.isEmpty())
            mapped.append({&m, table.columnOf(m.excelTitle)});
    QStringList errorsBackwards; // built from the last row, listed from the first
    // Going upwards, removing row r shifts only rows that have already been checked; going
    // downwards would skip the row after each removal.
    for (int r = table.rowCount() - 1; r >= 0; --r) {
        QString joined, errorText;
        for (const auto& [m, col] : mapped) {
            const QString v = col >= 0 ? table.rows[size_t(r)].value(col).trimmed() : QString();
            joined += v;
            if (m->type == u"字符" && v.size() > m->len) {
                errorText.prepend(m->excelTitle + u"超过长度："_s + v + u"\r\n"_s);
            } else if (m->type == u"数字" && !v.isEmpty()) {
                bool ok = false;
                v.toDouble(&ok);
                if (!ok)
                    errorText.prepend(m->excelTitle + u"不是数字:"_s + v + u"\r\n"_s);
            }
        }
        if (!errorText.isEmpty()) {
            out.errors.append(u"第"_s + QString::number(table.sheetRowNumbers[size_t(r)]) + u"行："_s);
            out.errors.append(errorText);
        }
        // Row numbers and errors are taken before the removal. An empty row has no errors, since
        // an empty text is neither too long nor tested as a number.
        if (joined.isEmpty()) {
            table.removeRow(r);
            ++out.removed;
        }
    }
    return out;
}

// cols, marks and mapped grow together, so place i in the statement belongs to mapped[i]. Without
// a mapped column there is no valid insert, and 0 is returned before a transaction is opened.
int importProviders(const QSqlDatabase& db, const sheet::SheetTable& table, const QList<MappingRow>& mapping)
{
    QStringList cols, marks;
    QList<QPair<const MappingRow*, int>> mapped;
    for (const MappingRow& m : mapping) {
        if (m.excelTitle.isEmpty())
            continue;
        mapped.append({&m, table.columnOf(m.excelTitle)});
        cols.append(m.fieldName);
        marks.append(u"?"_s);
    }
    if (mapped.isEmpty())
        return 0;
    const QString sql = u"insert into S_GoodsProvider ("_s + cols.join(u',') + u") values ("_s + marks.join(u',')
                        + u")"_s;
    db::Transaction t(db);
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throw db::DbError::fromQuery(q, sql);
    int written = 0;
    for (const sheet::TableRow& row : table.rows) {
        // Each place is bound again for every row, the empty ones with a NULL of type text;
        // otherwise the reused statement would keep the value of the row before.
        for (int i = 0; i < mapped.size(); ++i) {
            const auto& [m, col] = mapped.at(i);
            const QString v = col >= 0 ? row.value(col).trimmed() : QString();
            if (m->type == u"布尔")
                q.bindValue(i, importBool(v));
            else if (v.isEmpty())
                q.bindValue(i, QVariant(QMetaType::fromType<QString>()));
            else
                q.bindValue(i, v);
        }
        qv::db::checkTextLengths(q); // an INSERT's texts, as run() checks them
        if (!q.exec())
            throw db::DbError::fromQuery(q, sql);
        ++written;
    }
    t.commit();
    return written;
}

QString importResultText(int total, int written, int removed)
{
    return sheet::importResultText(total, written, removed);
}

} // namespace qv::goods
