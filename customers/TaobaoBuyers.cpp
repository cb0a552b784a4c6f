/*
 * Matches web-shop buyers to rows of S_CustomInfo and imports them from a CSV export.
 * loadBuyerCsv() gives the titles and cells, readBuyerRow() turns one row into a BuyerRow with its
 * address split, and importBuyers() looks each one up, then either counts the known customer and
 * optionally fills its accounts, or inserts a new one. Titles are best checked with
 * missingBuyerTitle() before rows are read, because BuyerTable::cell() answers an unknown title
 * with an empty text, not an error. checkRepeatTaobao() offers the same look-up for a single
 * buyer.
 */
#include "TaobaoBuyers.h"
#include "WriteLengths.h"

#include "CityTable.h"
#include "Db.h"
#include "Savepoint.h"
#include "Spreadsheet.h"
#include "Statement.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlRecord>

using namespace Qt::StringLiterals;

namespace qv::customers {

namespace {

// The two look-ups select the same four columns in the same order, since firstRow() reads them by
// position. When several customers match, the lowest CustomID wins.
const db::Statement kBuyerByMobile{
    "taobao.byMobile",
    u"select CustomID, CustomName, CompanyAddress, ContactTel from S_CustomInfo where MobileNo = ? "
    u"order by CustomID limit 1"};
// The escape character named here has to be the one db::likeEscape() puts into the pattern.
const db::Statement kBuyerByNameTel{
    "taobao.byNameTel",
    u"select CustomID, CustomName, CompanyAddress, ContactTel from S_CustomInfo where CustomName = ? "
    u"and ContactTel like ? escape '\\' order by CustomID limit 1"};
const db::Statement kBuyerAccounts{"taobao.accounts",
                                   u"select ContactEmail, StrDef3 from S_CustomInfo where CustomId = ?"};
// Both columns are written each time, so the caller passes the stored value again for the one that
// is not to change.
const db::Statement kFillAccounts{"taobao.fillAccounts",
                                  u"update S_CustomInfo set ContactEmail = ?, StrDef3 = ? where CustomId = ?"};
// The order of the columns is the order of the values in importBuyers(); the city's area code goes
// to userDefField3 and the county to CUSTOMREGION.
const db::Statement kInsertBuyer{
    "taobao.insertBuyer",
    u"insert into S_CustomInfo (nodeId, StrDef3, ContactEmail, CustomName, MobileNo, ContactTel, CustomProvince, "
    u"CustomCity, userDefField3, CUSTOMREGION, postCode, CompanyAddress) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"};

QSqlQuery prepared(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    // The results are read once from front to back, so the driver need not keep rows for going
    // back.
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw db::DbError::fromQuery(q, sql);
    return q;
}

void exec(QSqlQuery& q, const QVariantList& params)
{
    // Binding by position replaces the values of the previous run, which lets one prepared query
    // serve many rows.
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params.at(i));
    qv::db::checkTextLengths(q); // an INSERT's texts, as run() checks them
    if (!q.exec())
        throw db::DbError::fromQuery(q, q.lastQuery());
}

std::optional<KnownBuyer> firstRow(QSqlQuery& q)
{
    std::optional<KnownBuyer> r;
    if (q.next())
        r = KnownBuyer{q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()};
    // The values are copied out before this; finish() ends the result but keeps the statement
    // prepared for the next buyer.
    q.finish();
    return r;
}

// Empty texts are stored as Null, as the record's other writers do.
QVariant textOrNull(const QString& s) { return s.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s); }

} // namespace

// Preparing happens here, so a statement the database refuses throws DbError from the constructor,
// before any buyer is looked up.
BuyerLookup::BuyerLookup(const QSqlDatabase& db)
    : m_byMobile(prepared(db, kBuyerByMobile)), m_byNameTel(prepared(db, kBuyerByNameTel))
{
}

// A mobile number decides alone: when no customer has it, the result is empty and name and
// telephone are not tried.
std::optional<KnownBuyer> BuyerLookup::find(const QString& name, const QString& mobile, const QString& tel)
{
    if (!mobile.isEmpty()) {
        exec(m_byMobile, {mobile});
        return firstRow(m_byMobile);
    }
    if (name.isEmpty() || tel.isEmpty())
        return std::nullopt;
    const qsizetype dash = tel.indexOf(u'-');
    // Drops what stands before the first dash, so a number stored without its area code is found
    // too: "021-5550100" searches for "%5550100%", and "021-5550100-12" for "%5550100-12%".
    const QString part = dash >= 0 ? tel.mid(dash + 1) : tel;
    exec(m_byNameTel, {name, u"%"_s + db::likeEscape(part) + u"%"_s});
    return firstRow(m_byNameTel);
}

std::optional<KnownBuyer> checkRepeatTaobao(const QSqlDatabase& db, const QString& name, const QString& mobile,
                                            const QString& tel)
{
    // The same condition under which find() would give up, tested first to spare preparing two
    // statements for nothing.
    if (mobile.isEmpty() && (name.isEmpty() || tel.isEmpty()))
        return std::nullopt;
    BuyerLookup lookup(db);
    return lookup.find(name, mobile, tel);
}

QString composeAddress(const QString& province, const QString& city, const QString& county, const QString& street)
{
    if (street.isEmpty())
        return {};
    // "杭州市" becomes "杭州", so a street counts as holding the city whether it is written with or
    // without "市".
    const QString cityWord = QString(city).remove(u"市"_s);
    // contains() is true for an empty text, hence the separate test: an empty county must lead to
    // the joined form.
    const auto holds = [&street](const QString& part) { return !part.isEmpty() && street.contains(part); };
    if (holds(province) && holds(cityWord) && holds(county))
        return street;
    return province + city + county + street;
}

// ---- the buyer import ----

const QStringList& buyerListTitles()
{
    // The blanks at the end of some titles belong to them. Columns are found by exact comparison,
    // so trimming one here would make its column unfindable.
    static const QStringList titles{
        u"订单编号"_s,     u"买家会员名"_s,   u"买家支付宝账号"_s, u"收货人姓名"_s,   u"联系电话 "_s,
        u"联系手机"_s,     u"收货地址 "_s,    u"宝贝标题 "_s,      u"宝贝总数量"_s,   u"宝贝种类 "_s,
        u"买家实际支付金额"_s, u"订单创建时间"_s, u"订单付款时间 "_s, u"买家应付货款"_s, u"买家应付邮费"_s,
        u"买家支付积分"_s, u"总金额"_s,       u"返点积分"_s,       u"买家实际支付积分"_s, u"订单状态"_s,
        u"买家留言"_s,     u"运送方式"_s,     u"物流单号 "_s,      u"物流公司"_s,     u"订单备注"_s,
        u"店铺Id"_s,       u"店铺名称"_s,     u"订单关闭原因"_s,   u"卖家服务费"_s,   u"买家服务费"_s,
        u"发票抬头"_s,     u"是否手机订单"_s};
    return titles;
}

const QStringList& requiredBuyerTitles()
{
    // missingBuyerTitle() walks this list in order, so the order decides which of several missing
    // titles is named.
    static const QStringList titles{u"买家会员名"_s, u"买家支付宝账号"_s, u"收货地址 "_s,
                                    u"收货人姓名"_s, u"联系电话 "_s,     u"联系手机"_s};
    return titles;
}

QString BuyerTable::cell(int row, const QString& title) const
{
    const int c = columnOf(title);
    // The sign of row is tested before the cast to size_t, which would turn -1 into a huge index.
    // A row shorter than the column gives an empty text through value().
    if (c < 0 || row < 0 || size_t(row) >= rows.size())
        return {};
    return rows[size_t(row)].value(c);
}

// Both ways to nullopt need a progress callback; none is passed here, so the result can be
// dereferenced.
BuyerTable loadBuyerCsv(const QString& path) { return *loadBuyerCsv(path, {}, {}); }

std::optional<BuyerTable> loadBuyerCsv(const QString& path, const sheet::Progress& read, const sheet::Progress& build)
{
    // the reader of the imports, told the file is CSV whatever it is named
    sheet::Workbook book;
    book.path = path;
    book.kind = sheet::Kind::Csv;
    book.sheetNames = {QString()};
    const auto sheet = sheet::readSheet(book, 0, read);
    // An absent sheet means cancelled only when there was a callback to cancel it; otherwise it is
    // treated below as an empty table.
    if (!sheet && read)
        return std::nullopt; // cancelled
    BuyerTable t;
    if (!sheet || sheet->rows.empty())
        return t;
    // lastColumn counts from zero. Each row is given this many cells, whatever its own length.
    const int columns = sheet->lastColumn + 1;
    const qint64 total = qint64(sheet->rows.size());
    qint64 done = 0;
    for (const auto& r : sheet->rows) {
        // Called after every 4096 rows, the title row included: 10000 rows report 4096 and 8192,
        // with no closing call at 10000.
        if (build && ++done % 4096 == 0 && !build(done, total))
            return std::nullopt;
        QStringList cells;
        cells.reserve(columns);
        bool blank = true;
        for (int c = 0; c < columns; ++c) {
            const QString v = r.cell(c);
            blank = blank && v.trimmed().isEmpty();
            cells.append(v);
        }
        // Only the sheet's first row can supply the titles; if it is blank, the titles stay empty
        // and no later row takes its place.
        if (r.number == sheet->rows.front().number && t.titles.isEmpty()) {
            // the titles as written, a trailing blank kept; empty cells at the end dropped
            while (!cells.isEmpty() && cells.last().isEmpty())
                cells.removeLast();
            t.titles = cells;
            continue;
        }
        // Blankness is judged on trimmed text, but the cells are stored as read; readBuyerRow()
        // trims them later.
        if (!blank)
            t.rows.push_back(std::move(cells));
    }
    return t;
}

QString missingBuyerTitle(const QStringList& titles)
{
    for (const QString& t : requiredBuyerTitles())
        if (!titles.contains(t))
            return t;
    return {};
}

QList<int> filterBuyerRows(const BuyerTable& table, TitleFilter filter, const QString& word)
{
    QList<int> out;
    // Without this column the index is -1 and each title counts as empty, so only TitleFilter::All
    // keeps rows.
    const int column = table.columnOf(u"宝贝标题 "_s);
    for (int r = 0; r < int(table.rows.size()); ++r) {
        if (filter == TitleFilter::All) {
            out.append(r);
            continue;
        }
        // an empty cell is Null to the text driver: neither like nor not like
        const QString title = column >= 0 ? table.rows[size_t(r)].value(column) : QString();
        if (title.isEmpty())
            continue;
        const bool has = title.contains(word, Qt::CaseInsensitive);
        // Keeps the row when the finding agrees with the filter: found for Contains, not found for
        // NotContains.
        if (has == (filter == TitleFilter::Contains))
            out.append(r);
    }
    return out;
}

void splitBuyerAddress(const QString& text, BuyerRow& row)
{
    // The first three groups are lazy and end at the first three whitespace characters; the fourth
    // is greedy and runs to the last parenthesised digits. "A省 B市 C区 D路 1号(310000)" gives "D路 1号"
    // as street and 310000 as post code. Two blanks in a row give an empty part, and "()" is
    // accepted with an empty code. The option lets a part span line breaks.
    static const QRegularExpression kAddress(u"(.*?)\\s(.*?)\\s(.*?)\\s(.*)\\((\\d*)\\)"_s,
                                             QRegularExpression::DotMatchesEverythingOption);
    const auto m = kAddress.match(text);
    // The row is left untouched, so a fresh BuyerRow keeps its address and all its parts empty.
    if (!m.hasMatch())
        return;
    row.province = m.captured(1).trimmed();
    row.city = m.captured(2).trimmed();
    row.county = m.captured(3).trimmed();
    row.street = m.captured(4).trimmed();
    row.postCode = m.captured(5).trimmed();
    row.address = composeAddress(row.province, row.city, row.county, row.street);
}

BuyerRow readBuyerRow(const BuyerTable& table, int row)
{
    BuyerRow b;
    // Trims the value, not the title, whose closing blank is needed to find the column.
    const auto cell = [&](const char16_t* title) { return table.cell(row, QString::fromUtf16(title)).trimmed(); };
    b.orderNo = cell(u"订单编号");
    b.wangwang = cell(u"买家会员名");
    b.alipay = cell(u"买家支付宝账号");
    b.receiver = cell(u"收货人姓名");
    // An account without "@" is no e-mail address; email then stays empty and is neither inserted
    // nor used for filling.
    if (b.alipay.contains(u'@'))
        b.email = b.alipay;
    splitBuyerAddress(cell(u"收货地址 "), b);
    // The mobile number is compared for equality with MobileNo, so a leading apostrophe as in
    // "'0123" would keep a known buyer from being found.
    b.mobile = cell(u"联系手机").remove(u'\'');
    b.tel = cell(u"联系电话 ").remove(u'\'');
    return b;
}

// Each row ends in exactly one of imported, repeated or failed, so after a normal return the three
// add up to rows.
BuyerImportResult importBuyers(const QSqlDatabase& db, const std::vector<BuyerRow>& rows, int nodeId,
                               bool fillRepeated, const qv::CityTable& cities)
{
    BuyerImportResult r;
    r.rows = int(rows.size());
    db::Transaction t(db);
    // The look-up runs on the same connection as the inserts, so it sees rows added earlier in
    // this run: a second order with the same mobile number counts as repeated.
    BuyerLookup lookup(db);
    QSqlQuery accounts = prepared(db, kBuyerAccounts);
    QSqlQuery fill = prepared(db, kFillAccounts);
    QSqlQuery insert = prepared(db, kInsertBuyer);
    for (const BuyerRow& b : rows) {
        if (const auto known = lookup.find(b.receiver, b.mobile, b.tel)) {
            // Counted before any filling, so a known buyer whose fill fails is still a repeated
            // row, not a failed one.
            ++r.repeated;
            if (!fillRepeated)
                continue;
            db::Savepoint part(db);
            try {
                exec(accounts, {known->customId});
                if (!accounts.next())
                    continue;
                const QVariant email = accounts.value(0);
                const QVariant wangwang = accounts.value(1);
                accounts.finish();
                // A stored value of blanks only counts as missing; a stored value with text is not
                // overwritten.
                const bool takeEmail = email.toString().trimmed().isEmpty() && !b.email.isEmpty();
                const bool takeWangwang = wangwang.toString().trimmed().isEmpty() && !b.wangwang.isEmpty();
                if (!takeEmail && !takeWangwang)
                    continue;
                exec(fill, {takeEmail ? QVariant(b.email) : email, takeWangwang ? QVariant(b.wangwang) : wangwang,
                            known->customId});
                part.release();
                // Counted only after the savepoint is released, so a fill that failed does not
                // show in the totals.
                r.emailsFilled += takeEmail ? 1 : 0;
                r.wangwangsFilled += takeWangwang ? 1 : 0;
            } catch (const db::DbError& e) {
                // Ends a result that may still be open, so the query can be run again for the next
                // known buyer.
                accounts.finish();
                r.fillErrors.append(e.text());
            }
            continue;
        }
        QString areaCode;
        if (!b.city.isEmpty()) {
            auto row = cities.byCity(b.city);
            // city.xml names the cities without "市", as the export never does
            if (!row)
                row = cities.byCity(QString(b.city).remove(u"市"_s));
            // A city that is not found costs only the area code, which is then stored as Null; the
            // buyer is still inserted.
            if (row)
                areaCode = row->areaCode;
        }
        db::Savepoint part(db);
        try {
            // The values follow the column order of kInsertBuyer; a change in one needs the same
            // change in the other.
            exec(insert, {nodeId, textOrNull(b.wangwang), textOrNull(b.email), textOrNull(b.receiver),
                          textOrNull(b.mobile), textOrNull(b.tel), textOrNull(b.province), textOrNull(b.city),
                          textOrNull(areaCode), textOrNull(b.county), textOrNull(b.postCode), textOrNull(b.address)});
            part.release();
            ++r.imported;
        } catch (const db::DbError& e) {
            // saveErrors and failures grow together, so entries with the same index describe the
            // same row.
            ++r.failed;
            r.saveErrors.append(e.text());
            r.failures.append(u"订单编号："_s + b.orderNo + u"，会员名："_s + b.wangwang + u"，姓名："_s + b.receiver +
                              u"，手机："_s + b.mobile);
        }
    }
    // A DbError from the look-up is caught by neither block above; it leaves the function before
    // this commit and ends the whole import.
    t.commit();
    return r;
}

QString buyerFailureHeading() { return u"以下记录导出失败："_s; }

QString buyerImportSummary(const BuyerImportResult& r)
{
    QString s = u"CSV文件共有记录 "_s + QString::number(r.rows) + u" 条。"_s;
    s += u"\r\n\r\n"_s + u"导入的有效记录 "_s + QString::number(r.imported) + u" 条。"_s;
    // Fills happen only on repeated rows, so their lines sit inside this branch. The first two
    // lines appear even at zero, the others only above it: 10 rows with 7 imported and 3 repeated,
    // none filled, give three lines.
    if (r.repeated > 0) {
        s += u"\r\n\r\n"_s + u"未导入的重复记录 "_s + QString::number(r.repeated) + u" 条。"_s;
        if (r.emailsFilled > 0)
            s += u"\r\n\r\n"_s + u"重复记录中填充的Email "_s + QString::number(r.emailsFilled) + u" 条。"_s;
        if (r.wangwangsFilled > 0)
            s += u"\r\n\r\n"_s + u"重复记录中填充的旺旺账户 "_s + QString::number(r.wangwangsFilled) + u" 条。"_s;
    }
    if (r.failed > 0)
        s += u"\r\n\r\n"_s + u"导入不成功的记录 "_s + QString::number(r.failed) + u" 条。"_s;
    return s;
}

} // namespace qv::customers
