/*
 * Keeps the SMS template library in the database and turns a spreadsheet into rows for it. Classes
 * and templates are saved with one convention: a negative id inserts a row, any other id updates
 * that row against the values loaded earlier. For an import, importTable builds a table from the
 * sheet, checkImport drops blank rows and lists texts that are too long, and importTemplates
 * inserts what is left; the caller must run them in that order and stop when errors are listed.
 * Functions that write do so inside a transaction, which is committed as their last step.
 */
#include "SmsLibRules.h"
#include "WriteLengths.h"

#include "Db.h"
#include "LoadedRow.h"
#include "Statement.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace qv::smslib {

namespace {

const db::Statement kClasses{"smslib.classes", u"select ClassId, ClassName from S_SmsClass order by ClassName"};
const db::Statement kClassByName{"smslib.classByName", u"select ClassId from S_SmsClass where ClassName = ?"};
const db::Statement kClassName{"smslib.className", u"select ClassName from S_SmsClass where ClassId = ?"};
const db::Statement kClassInsert{"smslib.classInsert", u"insert into S_SmsClass (ClassName) values (?)"};
// One row is enough to show that a class is in use, hence the limit.
const db::Statement kClassHasSms{"smslib.classHasSms", u"select 1 from S_Sms where ClassId = ? limit 1"};
const db::Statement kClassDelete{"smslib.classDelete", u"delete from S_SmsClass where ClassId = ?"};
const db::Statement kClassList{"smslib.classList", u"select ClassId, ClassName from S_SmsClass"};
const db::Statement kSmsOne{"smslib.smsOne", u"select SmsID, ClassId, SmsContent from S_Sms where SmsID = ?"};
const db::Statement kSmsInsert{"smslib.smsInsert", u"insert into S_Sms (ClassId, SmsContent) values (?, ?)"};
const db::Statement kSmsDelete{"smslib.smsDelete", u"delete from S_Sms where SmsID = ?"};
const db::Statement kSmsAll{"smslib.smsAll", u"select SmsID, ClassId, SmsContent from S_Sms"};
const db::Statement kSmsOfClass{"smslib.smsOfClass", u"select SmsID, ClassId, SmsContent from S_Sms where ClassId = ?"};

// For statements executed many times with changing values: the caller binds and executes the
// returned query itself. A statement that cannot be prepared throws at once.
QSqlQuery prepared(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throw db::DbError::fromQuery(q, sql);
    return q;
}

} // namespace

QList<SmsClass> loadClasses(const QSqlDatabase& db)
{
    QList<SmsClass> out;
    QSqlQuery q = db::run(db, kClasses);
    while (q.next())
        out.append({q.value(0).toInt(), q.value(1).toString()});
    return out;
}

std::optional<int> classIdByName(const QSqlDatabase& db, const QString& name)
{
    const QVariant v = db::scalar(db, kClassByName, {name});
    // An invalid value is taken as no such class, which keeps it apart from a real id of 0.
    if (!v.isValid())
        return std::nullopt;
    return v.toInt();
}

std::optional<QString> className(const QSqlDatabase& db, int id)
{
    const QVariant v = db::scalar(db, kClassName, {id});
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

const QString kStaleSmsClassText = u"该短信类别已被其他用户修改，请重新打开后再修改。"_s;
const QString kStaleSmsTemplateText = u"该短信模板已被其他用户修改，请重新打开后再修改。"_s;

// Returns the id of the saved row: the new key after an insert for a negative id, otherwise the id
// passed in.
int saveClass(const QSqlDatabase& db, int id, const QString& name, const std::optional<QString>& loadedName)
{
    db::Transaction t(db);
    if (id < 0) {
        id = db::run(db, kClassInsert, {name}).lastInsertId().toInt();
    } else {
        // The last field tells whether a loaded name was given. Without one, the empty string is
        // only a filler and the column is marked unchecked.
        db::LoadedColumn c{u"ClassName"_s, loadedName.value_or(QString()), name, loadedName.has_value()};
        db::writeLoadedRow(db, u"S_SmsClass"_s, u"ClassId"_s, id, {c}, kStaleSmsClassText, u"该短信类别已不存在！"_s);
    }
    t.commit();
    return id;
}

bool classHasTemplates(const QSqlDatabase& db, int id) { return db::scalar(db, kClassHasSms, {id}).isValid(); }

ClassDelete deleteClass(const QSqlDatabase& db, int id)
{
    // The test and the delete share one transaction. Returning early leaves it uncommitted, which
    // loses nothing because only a read has run.
    db::Transaction t(db);
    if (classHasTemplates(db, id))
        return ClassDelete::HoldsTemplates;
    db::run(db, kClassDelete, {id});
    t.commit();
    return ClassDelete::Deleted;
}

std::optional<SmsTemplate> loadTemplate(const QSqlDatabase& db, int id)
{
    QSqlQuery q = db::run(db, kSmsOne, {id});
    if (!q.next())
        return std::nullopt;
    return SmsTemplate{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString()};
}

int saveTemplate(const QSqlDatabase& db, const SmsTemplate& s, const std::optional<SmsTemplate>& loaded)
{
    db::Transaction t(db);
    int id = s.id;
    if (id < 0) {
        id = db::run(db, kSmsInsert, {s.classId, s.content}).lastInsertId().toInt();
    } else {
        QList<db::LoadedColumn> cols =
            db::loadedColumns({u"ClassId"_s, u"SmsContent"_s},
                              loaded ? QVariantList{loaded->classId, loaded->content} : QVariantList(),
                              {s.classId, s.content});
        // Without a loaded template there are no old values to compare, so the check is switched
        // off for both columns.
        if (!loaded)
            for (db::LoadedColumn& c : cols)
                c.checked = false;
        db::writeLoadedRow(db, u"S_Sms"_s, u"SmsID"_s, id, cols, kStaleSmsTemplateText, u"该短信模板已不存在！"_s);
    }
    t.commit();
    return id;
}

void deleteTemplates(const QSqlDatabase& db, const QList<int>& ids)
{
    db::Transaction t(db);
    // Prepared once and bound again for each id. A failure throws before the commit, so the
    // deletions stand or fall together; an id without a row deletes nothing and is no error.
    QSqlQuery q = prepared(db, kSmsDelete);
    for (int id : ids) {
        q.bindValue(0, id);
        if (!q.exec())
            throw db::DbError::fromQuery(q, kSmsDelete);
    }
    t.commit();
}

ListQuery templateList(int classId)
{
    // A negative class id stands for all classes, so that query takes no parameters. The caller
    // runs the returned SQL.
    if (classId < 0)
        return {kSmsAll.sql(), {}};
    return {kSmsOfClass.sql(), {classId}};
}

QString classListSql() { return kClassList.sql(); }

QString exportPath(const QString& chosen, int filterIndex)
{
    // Only the file name is searched, so a dot in a folder name does not count as an extension.
    // "list" becomes "list.xls" for filter 0 and "list.txt" for any other; "list.csv" and an empty
    // path stay as they are.
    if (chosen.isEmpty() || QFileInfo(chosen).fileName().contains(u'.'))
        return chosen;
    return chosen + (filterIndex == 0 ? u".xls"_s : u".txt"_s);
}

// The dereference holds because nullopt is returned only when a progress function answers false,
// and none is passed here.
sheet::SheetTable importTable(const sheet::Sheet& s) { return *importTable(s, {}); }

std::optional<sheet::SheetTable> importTable(const sheet::Sheet& s, const sheet::Progress& progress)
{
    sheet::SheetTable t;
    // A sheet without columns gives a table without titles or rows, which is a valid result and
    // not a cancellation.
    if (s.lastColumn < 0)
        return t;
    qint64 cellsInAll = 0;
    if (progress)
        for (const sheet::SheetRow& r : s.rows)
            cellsInAll += r.size();
    // cellsDone is what the progress reports, while untold only decides when to report and starts
    // again from 0 each time.
    qint64 cellsDone = 0, untold = 0;
    // Only the columns holding a cell (a title or a value) are taken, each keeping its
    // name: a sheet with one cell far to the right costs two columns, not thousands.
    std::vector<int> place(size_t(s.lastColumn) + 1, -1);
    // First pass: 0 merely marks a column as used, and -1 stays for the others. Every cell's
    // column must lie within lastColumn, since that sizes the vector.
    for (const sheet::SheetRow& r : s.rows)
        for (int k = 0; k < r.size(); ++k)
            place[size_t(r.columnAt(k))] = 0;
    for (int c = 0; c <= s.lastColumn; ++c) {
        if (place[size_t(c)] < 0)
            continue;
        // Second pass: the mark becomes the position in the table. With cells only in sheet
        // columns 0 and 5, place[0] is 0 and place[5] is 1; if the latter has a blank title it is
        // named "F6".
        place[size_t(c)] = int(t.titles.size());
        const QString title = s.cell(0, c).trimmed();
        t.titles.append(title.isEmpty() ? u"F"_s + QString::number(c + 1) : title);
    }
    // the sheet's rows hold cells only: the blank rows between them are filled in
    auto it = s.rows.begin();
    // Row 0 holds the titles, which were taken above, so the data starts at row 1.
    while (it != s.rows.end() && it->number < 1)
        ++it;
    for (int r = 1; r <= s.lastRow; ++r) {
        // a row reaches as far as its last cell (a blank row holds none)
        sheet::TableRow cells;
        // The iterator moves on only when its row number is reached, so the sheet's rows must be
        // in ascending order. A number without a stored row yields an empty table row.
        if (it != s.rows.end() && it->number == r) {
            for (int k = 0; k < it->size(); ++k)
                cells.append(place[size_t(it->columnAt(k))], it->texts[size_t(k)]);
            cellsDone += it->size();
            untold += it->size();
            ++it;
        }
        // every few thousand cells (or rows) the progress hears of the cells taken
        if (progress && ++untold >= 4096) {
            untold = 0;
            // Blank rows raise untold but not cellsDone, so a long blank stretch still reports and
            // can be cancelled. The total is at least 1, even for a sheet without cells. An answer
            // of false gives up the table.
            if (!progress(std::min(cellsDone, cellsInAll), std::max<qint64>(cellsInAll, 1)))
                return std::nullopt;
        }
        t.rows.push_back(std::move(cells));
        // The loop counts from 0 and the sheet from 1, so the first data row, r = 1, is recorded
        // as row 2.
        t.sheetRowNumbers.push_back(r + 1);
    }
    return t;
}

// Needs an exact title; -1 when there is none.
int presetColumn(const QStringList& titles) { return int(titles.indexOf(u"短信内容"_s)); }

ImportCheck checkImport(sheet::SheetTable& table, int column)
{
    ImportCheck out;
    const QString title = table.titles.value(column);
    // Kept rows are gathered from the last one and turned round at the end, so that
    // dropping rows costs one pass however many there are.
    std::vector<sheet::TableRow> keptRows;
    // Runs parallel to keptRows: both are filled, reversed and moved together, or the row numbers
    // in error messages would no longer fit their rows.
    std::vector<int> keptNumbers;
    for (int r = table.rowCount() - 1; r >= 0; --r) {
        const QString v = table.rows[size_t(r)].value(column).trimmed();
        // Measures the trimmed text, the same form that importTemplates stores. A row that is too
        // long is still kept, so the caller has to look at errors before importing.
        if (v.size() > kImportMaxLength) {
            // each row is named by its own number in the sheet (the title row is row 1),
            // not by its place in this pass
            out.errors.append(u"第"_s + QString::number(table.sheetRowNumbers[size_t(r)]) + u"行："_s);
            // Each fault adds two entries, this one and the row heading, so the size of the list
            // is not the number of faulty rows. The faults are listed from the bottom of the sheet
            // upwards.
            out.errors.append(title + u"超过长度："_s + v + u"\r\n"_s);
        }
        if (v.isEmpty()) {
            // A row counts as blank by the chosen column alone, even if its other columns hold
            // text.
            ++out.removed;
            continue;
        }
        // Moving is fine here because v is a copy of its own and the emptied table.rows is
        // replaced after the loop.
        keptRows.push_back(std::move(table.rows[size_t(r)]));
        keptNumbers.push_back(table.sheetRowNumbers[size_t(r)]);
    }
    std::reverse(keptRows.begin(), keptRows.end());
    std::reverse(keptNumbers.begin(), keptNumbers.end());
    table.rows = std::move(keptRows);
    table.sheetRowNumbers = std::move(keptNumbers);
    return out;
}

int importTemplates(const QSqlDatabase& db, const sheet::SheetTable& table, int column, int classId)
{
    // one transaction for every row: a failure part-way imports nothing
    db::Transaction t(db);
    QSqlQuery q = prepared(db, kSmsInsert);
    int written = 0;
    for (const sheet::TableRow& row : table.rows) {
        q.bindValue(0, classId);
        // Trimmed as in checkImport, which changed only which rows are kept and not their texts.
        q.bindValue(1, row.value(column).trimmed());
        // Has to stand between binding and executing, because it examines the bound values.
        qv::db::checkTextLengths(q); // an INSERT's texts, as run() checks them
        if (!q.exec())
            throw db::DbError::fromQuery(q, kSmsInsert);
        ++written;
    }
    // Reached only when every row was inserted; an exception before this leaves the transaction
    // uncommitted.
    t.commit();
    return written;
}

QString columnsQuestion(int columns)
{
    // The second number is fixed at 1 because an import maps a single column, however many the
    // sheet has.
    return u"Excel文件共"_s + QString::number(columns) + u"列，而您选择与系统对\r\n\r\n应的字段是"_s + u"1"_s
           + u"个，继续吗？"_s;
}

QString importQuestion(const QString& className)
{
    return u"确实要将Excel文件中的"_s + u"1"_s + u"列导入到目录"_s + u"\""_s + className + u"\""_s + u"中去吗？"_s;
}

} // namespace qv::smslib
