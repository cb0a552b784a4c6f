/*
 * Holds the list of importable fields and the rules built on its order: a pairing is a list of
 * titles whose positions match the fields. presetPairing proposes one, checkImportStart demands
 * its required part, checkGoodsRows checks the cells and drops empty rows, and importGoods writes
 * the rest. importGoods has to run after checkGoodsRows on the same table and pairing, because it
 * reports no unreadable number or date itself but falls back to 0 or an empty date.
 */
#include "GoodsImportRules.h"
#include "WriteLengths.h"

#include "Db.h"
#include "JetFunctions.h"
#include "UserSettings.h"

#include <QSqlQuery>
#include <cmath>

using namespace Qt::StringLiterals;

namespace qv::goods {

// The order matters beyond display: checkImportStart takes the first four as name, number, unit
// and retail price. The list is built once and lives on, so pointers into it stay valid.
const std::vector<GoodsImportField>& goodsImportFields()
{
    static const std::vector<GoodsImportField> fields{
        {u"产品名称"_s, u"GoodsName"_s, u"字符"_s, 125},  {u"货号"_s, u"GoodsNo"_s, u"字符"_s, 40},
        {u"单位"_s, u"GoodsUnit"_s, u"字符"_s, 10},       {u"零售单价"_s, u"GoodsPrice"_s, u"数字"_s, 0},
        {u"条码"_s, u"GoodsBar"_s, u"字符"_s, 100},       {u"积分"_s, u"GoodsPoint"_s, u"数字"_s, 0},
        {u"目前库存"_s, u"GoodsStock"_s, u"数字"_s, 0},   {u"预警库存"_s, u"riskyStock"_s, u"数字"_s, 0},
        {u"上架日期"_s, u"BeginUpDate"_s, u"日期"_s, 0},  {u"备注"_s, u"GoodsRemark"_s, u"字符"_s, 250},
        {u"进货单价"_s, u"lastPrice"_s, u"数字"_s, 0},    {u"规格型号"_s, u"StrDef1"_s, u"字符"_s, 100},
        {u"成本单价"_s, u"BuyNowPrice"_s, u"数字"_s, 0},  {u"批发单价"_s, u"RealDef1"_s, u"数字"_s, 0},
    };
    return fields;
}

QString unpairedText() { return u"空"_s; }

// Titles are compared without regard to case, but the sheet's own spelling is returned, so that it
// can be found again among the titles. Of several equal titles the first wins.
GoodsPairing presetPairing(const QStringList& titles)
{
    const auto has = [&](const QString& t) { return titles.contains(t, Qt::CaseInsensitive); };
    const auto exact = [&](const QString& t) {
        for (const QString& title : titles)
            if (title.compare(t, Qt::CaseInsensitive) == 0)
                return title;
        return QString();
    };
    GoodsPairing p;
    for (const GoodsImportField& f : goodsImportFields()) {
        if (f.column == u"GoodsName")
            p.append(has(u"品名规格"_s) ? exact(u"品名规格"_s) : exact(u"产品名称"_s));
        else if (f.column == u"lastPrice")
            p.append(has(u"进货单价"_s) ? exact(u"进货单价"_s) : exact(u"库存单价"_s));
        else
            p.append(exact(f.box));
    }
    return p;
}

int pairedCount(const GoodsPairing& p)
{
    int n = 0;
    for (const QString& t : p)
        if (!t.isEmpty())
            ++n;
    return n;
}

// The first failing check decides the answer: with name and unit both unpaired, the result is
// NoName. A pairing shorter than the fields counts as unpaired at the end, since value() gives an
// empty text there.
ImportRefusal checkImportStart(const ImportStart& s, const GoodsPairing& p)
{
    if (!s.sheetLoaded)
        return ImportRefusal::NoWorkbook;
    if (s.rows <= 0 || s.columns <= 0)
        return ImportRefusal::NoData;
    if (s.typeId < 0)
        return ImportRefusal::NoType;
    const ImportRefusal required[] = {ImportRefusal::NoName, ImportRefusal::NoNumber, ImportRefusal::NoUnit,
                                      ImportRefusal::NoPrice};
    for (int i = 0; i < 4; ++i)
        if (p.value(i).isEmpty())
            return required[i];
    return ImportRefusal::None;
}

QString importRefusalText(ImportRefusal r)
{
    switch (r) {
    case ImportRefusal::None: return {};
    case ImportRefusal::NoWorkbook: return u"请选择要导入的Excel文件！"_s;
    case ImportRefusal::NoData: return sheet::noDataMessage();
    case ImportRefusal::NoType: return u"请选择要导入的目录！"_s;
    case ImportRefusal::NoName: return u"Excel文件必须有产品名称列。"_s;
    case ImportRefusal::NoNumber: return u"Excel文件必须有货号列。"_s;
    case ImportRefusal::NoUnit: return u"Excel文件必须有单位列。"_s;
    case ImportRefusal::NoPrice: return u"Excel文件必须有零售单价列。"_s;
    }
    return {};
}

QString columnCountQuestion(int columns, int paired)
{
    return u"Excel文件共"_s + QString::number(columns) + u"列，而您选择与系统对"_s + u"\r\n\r\n"_s + u"应的字段是"_s
           + QString::number(paired) + u"个，继续吗？"_s;
}

QString importQuestion(int paired, const QString& typeName)
{
    return u"确实要将Excel文件中的"_s + QString::number(paired) + u"列导入到目录\""_s + typeName + u"\"中去吗？"_s;
}

// Tries jet::cdate first and the user's own date and time formats only when that fails.
std::optional<QDateTime> readImportDate(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    if (auto d = jet::cdate(t))
        return d;
    // the user's date followed by a time in the user's format (with or without seconds)
    const QString dateFormat = regionalShortDateFormat();
    QString timeFormat = regionalTimeFormat();
    // The second pass drops the seconds, so "HH:mm:ss" becomes "HH:mm" and a text ending in
    // "14:30" is read as well.
    for (int pass = 0; pass < 2; ++pass) {
        const QDateTime dt = QDateTime::fromString(t, dateFormat + u' ' + timeFormat);
        // Date and time are carried over as written and only marked as UTC, not converted: 14:30
        // stays 14:30 in every time zone. Years outside 100 to 9999 are refused.
        if (dt.isValid() && dt.date().year() >= 100 && dt.date().year() <= 9999)
            return QDateTime(dt.date(), dt.time(), Qt::UTC);
        timeFormat.remove(u":ss"_s);
    }
    return std::nullopt;
}

namespace {

struct PairedColumn {
    const GoodsImportField* field;
    int sheetColumn; // -1: not in the sheet
    QString title;
};

// Used by the check and by the write, so both see the same cells in the same order. Unpaired
// fields are left out; a title missing from the sheet keeps its place with column -1, and its
// cells are read as empty.
std::vector<PairedColumn> pairedColumns(const sheet::SheetTable& table, const GoodsPairing& p)
{
    std::vector<PairedColumn> out;
    const auto& fields = goodsImportFields();
    for (size_t i = 0; i < fields.size(); ++i) {
        const QString title = p.value(int(i));
        if (!title.isEmpty())
            out.push_back({&fields[i], table.columnOf(title), title});
    }
    return out;
}

std::optional<double> readImportNumber(const QString& v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

} // namespace

// Rows run from last to first and each new error is put in front of the row's text, so later rows
// and later fields are reported first. The table loses its empty rows even when errors are found.
GoodsImportCheck checkGoodsRows(sheet::SheetTable& table, const GoodsPairing& p)
{
    GoodsImportCheck out;
    const std::vector<PairedColumn> cols = pairedColumns(table, p);
    // Rows are only marked in the loop and removed afterwards, so r keeps matching both the rows
    // and sheetRowNumbers.
    std::vector<bool> drop(size_t(table.rowCount()), false);
    for (int r = table.rowCount() - 1; r >= 0; --r) {
        const sheet::TableRow& row = table.rows[size_t(r)];
        QString joined, errorText;
        for (const PairedColumn& c : cols) {
            const QString v = c.sheetColumn >= 0 ? row.value(c.sheetColumn).trimmed() : QString();
            const GoodsImportField& f = *c.field;
            // Only these three decide whether a row is empty: a row with just a price is dropped,
            // and an unreadable price in it is still reported.
            if (f.column == u"GoodsName" || f.column == u"GoodsNo" || f.column == u"GoodsUnit")
                joined += v;
            if (f.type == u"字符") {
                // Measured after trimming: for a limit of 40, 40 units pass and 41 are an error.
                if (v.size() > f.len)
                    errorText.prepend(c.title + u"超过长度："_s + v + u"\r\n"_s);
            } else if (f.type == u"数字") {
                if (!v.isEmpty() && !readImportNumber(v))
                    errorText.prepend(c.title + u"不是数字:"_s + v + u"\r\n"_s);
            } else if (!v.isEmpty() && !readImportDate(v)) {
                errorText.prepend(c.title + u"日期格式错误:"_s + v + u"\r\n"_s);
            }
        }
        if (!errorText.isEmpty()) {
            out.errors.append(u"第"_s + QString::number(table.sheetRowNumbers[size_t(r)]) + u"行："_s);
            out.errors.append(errorText);
        }
        if (joined.isEmpty()) {
            drop[size_t(r)] = true;
            ++out.removed;
        }
    }
    if (out.removed > 0)
        table.removeRows(drop);
    return out;
}

int importGoods(const QSqlDatabase& db, const sheet::SheetTable& table, const GoodsPairing& p, int typeId)
{
    const std::vector<PairedColumn> cols = pairedColumns(table, p);
    // Column names come from the field list and never from the sheet. With name and number paired
    // the columns are GoodsTypeId,GoodsName,GoodsNo with three marks.
    QStringList names{u"GoodsTypeId"_s}, marks{u"?"_s};
    for (const PairedColumn& c : cols) {
        names.append(c.field->column);
        marks.append(u"?"_s);
    }
    const QString sql = u"insert into S_GoodsLib ("_s + names.join(u',') + u") values ("_s + marks.join(u',') + u")"_s;
    db::Transaction t(db);
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throw db::DbError::fromQuery(q, sql);
    const QVariant nullValue(QMetaType::fromType<QString>());
    int written = 0;
    for (const sheet::TableRow& row : table.rows) {
        q.bindValue(0, typeId);
        // Bound values outlast exec(), so every position is bound anew for each row, empty cells
        // included; otherwise the former row's value would be written again.
        for (size_t i = 0; i < cols.size(); ++i) {
            const PairedColumn& c = cols[i];
            const QString v = c.sheetColumn >= 0 ? row.value(c.sheetColumn).trimmed() : QString();
            QVariant value = nullValue; // an empty cell stays NULL
            if (v.isEmpty())
                value = nullValue;
            else if (c.field->type == u"数字")
                value = readImportNumber(v).value_or(0.0);
            else if (c.field->type == u"日期")
                value = db::toDbText(readImportDate(v).value_or(QDateTime()));
            else
                value = v;
            // Position 0 belongs to the type id, so paired column i goes to i + 1.
            q.bindValue(int(i) + 1, value);
        }
        qv::db::checkTextLengths(q); // an INSERT's texts, as run() checks them
        if (!q.exec())
            throw db::DbError::fromQuery(q, sql);
        ++written;
    }
    t.commit();
    return written;
}

} // namespace qv::goods
