/*
 * Stores a new sale, changes the lines of a saved one, and keeps goods stock, customer points and
 * the sale header in step with them. saveNewSale does everything for a new sale in one
 * transaction: number, goods, lines, customer, receipt, header. appendSaleLine, changeSaleLine and
 * deleteSaleLine each hold one transaction over the line, the stock, applySaleChange for the
 * header differences and points, and recomputeSaleTotals. That last step sums the stored lines
 * again, so it has to run after the line itself is written or deleted. Refused values and missing
 * rows surface as db::DbError before the commit.
 */
#include "SaleSave.h"
#include "WriteLengths.h"

#include "Db.h"
#include "LoadedRow.h"
#include "Money.h"
#include "SaleCost.h"
#include "Statement.h"

#include <QSqlQuery>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using qv::money::SSWR;

namespace qv::sales {

namespace {

// The day's highest 12-character number with a 4-digit serial, by a range on the
// unique index.
const db::Statement kMaxSerial{
    "sales.maxSerial",
    u"select max(substr(SaleNo, 9, 4)) from S_SaleMaster where SaleNo >= ? and SaleNo <= ? "
    u"and length(SaleNo) = 12 and substr(SaleNo, 9, 4) glob '[0-9][0-9][0-9][0-9]'"};
const db::Statement kIssuedText{"sales.signText", u"select SignText from S_EMailSetup where portNum = -1"};
// saveNewSale asks this to choose between inserting the numbering row and updating it.
const db::Statement kNumberingRow{"sales.numberingRow", u"select count(*) from S_EMailSetup where portNum = -1"};
const db::Statement kAddNumberingRow{"sales.addNumberingRow",
                                     u"insert into S_EMailSetup (portNum, isSign, SignText) values (-1, 0, ?)"};
// The issued number only: isSign is never set (the number is taken inside the
// save's transaction, which serialises counters on every machine).
const db::Statement kNoteIssued{"sales.noteIssued", u"update S_EMailSetup set SignText = ? where portNum = -1"};

// The quantity is bound twice. A returned quantity is negative and works backwards: with -2, a
// SaleAmount of 10 becomes 8 and a stock of 5 becomes 7. Without coalesce a null column would stay
// null whatever is added.
const db::Statement kSellGoods{
    "sales.saleGoods",
    u"update S_GoodsLib set SaleAmount = coalesce(SaleAmount, 0) + ?, GoodsStock = coalesce(GoodsStock, 0) - ?, "
    u"lastSaleDate = ? where GoodsLibId = ?"};
// For changes to a saved sale: the same arithmetic as kSellGoods, but lastSaleDate stays as it is.
const db::Statement kMoveGoods{
    "sales.moveGoods",
    u"update S_GoodsLib set SaleAmount = coalesce(SaleAmount, 0) + ?, GoodsStock = coalesce(GoodsStock, 0) - ? "
    u"where GoodsLibId = ?"};
// saveNewSale and appendSaleLine both bind these ten values by position. StrDef1 takes the size
// and srefDef1 the unit cost.
const db::Statement kInsertLine{
    "sales.insertLine",
    u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, SaleSlavePoint, SaleSlaveMoney, "
    u"SaleSlaveRemark, StrDef1, srefDef1, SaleSlaveDisCount) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"};
const db::Statement kCustomerPoints{"sales.customerPoints",
                                    u"select NowPoint, TotalPoint, MyInt1 from S_CustomInfo where CustomId = ?"};
// Both columns are always written; a caller that leaves the total alone binds the value it has
// just read.
const db::Statement kWritePoints{"sales.writePoints",
                                 u"update S_CustomInfo set NowPoint = ?, TotalPoint = ? where CustomId = ?"};
const db::Statement kWriteLevel{"sales.writeLevel", u"update S_CustomInfo set MyInt1 = ? where CustomId = ?"};
const db::Statement kWriteSaleDates{"sales.writeSaleDates",
                                    u"update S_CustomInfo set alarmDate = ?, LastSaleDate = ? where CustomId = ?"};
// the receipt of a sale paid at once carries the user's name
const db::Statement kInsertReceipt{
    "sales.insertReceipt",
    u"insert into S_RECIEVELIST (SaleNo, RECIEVEDATE, RECIEVEMONEY, RECIEVEMEMO) values (?, ?, ?, ?)"};
const db::Statement kCustomerThere{"sales.customerThere", u"select 1 from S_CustomInfo where CustomId = ?"};
// DecMoney and mrefDef2 start as a literal 0, so 21 columns take only 19 bound values.
const db::Statement kInsertHeader{
    "sales.insertHeader",
    u"insert into S_SaleMaster (SaleNo, SaleDate, SaleMoney, CustomID, HowPay, HowSend, SendDate, SaleRemark, StrDef1, "
    u"StrDef2, StrDef3, StrDef4, invoiceDate, DecMoney, mrefDef1, mrefDef2, mintDef1, mintDef2, RECIEVEMONEY, "
    u"NOTRECIEVEMONEY, CONTRACTNO) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, 0, ?, ?, ?, ?, ?)"};

const db::Statement kHeaderSums{"sales.headerSums",
                                u"select SaleMoney, mrefDef1, StrDef1, CustomID from S_SaleMaster where SaleNo = ?"};
const db::Statement kWriteChange{"sales.writeChange",
                                 u"update S_SaleMaster set SaleMoney = ?, mrefDef1 = ?, StrDef1 = ? where SaleNo = ?"};
// total() gives 0 over no rows where sum() would give null, so a sale whose last line was deleted
// still gets a number.
const db::Statement kLineSum{"sales.lineSum",
                             u"select count(*), total(SaleSlaveMoney) from S_SaleSlave where SaleNo = ?"};
// Shared by recomputeSaleTotals, which reads columns 0 and 1, and checkStoredSale, which reads 2
// and 3.
const db::Statement kHeaderReceived{
    "sales.headerReceived", u"select RECIEVEMONEY, SendDate, mrefDef1, SaleMoney from S_SaleMaster where SaleNo = ?"};
const db::Statement kWriteTotals{
    "sales.writeTotals",
    u"update S_SaleMaster set SaleMoney = ?, RECIEVEMONEY = ?, NOTRECIEVEMONEY = ?, mrefDef1 = ?, SendDate = ? "
    u"where SaleNo = ?"};
const db::Statement kStoredLine{
    "sales.storedLine",
    u"select SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlaveMoney, SaleSlavePoint, srefDef1 from S_SaleSlave "
    u"where SaleSlaveID = ?"};
const db::Statement kDeleteLine{"sales.deleteLine", u"delete from S_SaleSlave where SaleSlaveID = ?"};
// The size is the one stored with the line, unlike the list in loadSaleLines, which shows the
// goods' size. A line whose goods row is gone is not found.
const db::Statement kLineView{
    "sales.lineView",
    u"select S_SaleSlave.SaleSlaveID, S_SaleSlave.SaleNo, S_SaleSlave.GoodsLibId, S_GoodsLib.GoodsNo, "
    u"S_GoodsLib.GoodsName, S_GoodsLib.GoodsBar, S_GoodsLib.GoodsUnit, S_SaleSlave.StrDef1, "
    u"S_SaleSlave.SaleSlaveRemark, S_SaleSlave.SaleSlaveAmount, S_SaleSlave.SaleSlavePrice, "
    u"S_SaleSlave.SaleSlaveDisCount, S_SaleSlave.SaleSlaveMoney, S_SaleSlave.SaleSlavePoint, S_SaleSlave.srefDef1, "
    u"S_GoodsLib.GoodsPoint, S_GoodsLib.IntDef1 from S_SaleSlave join S_GoodsLib on S_SaleSlave.GoodsLibId = "
    u"S_GoodsLib.GoodsLibId where S_SaleSlave.SaleSlaveID = ?"};

// One hook for the whole process; while it is null, step does nothing.
SaveStepHook g_stepHook = nullptr;

// A statement prepared once and run for every line of a save.
class LineStatement {
public:
    // A statement that cannot be prepared throws here, so an object that exists can be run.
    LineStatement(const QSqlDatabase& db, const db::Statement& s) : m_q(db), m_sql(s.sql())
    {
        m_q.setForwardOnly(true);
        if (!m_q.prepare(m_sql))
            throw db::DbError::fromQuery(m_q, m_sql);
    }
    // Runs with the values; the rows it changed.
    int run(const QVariantList& params)
    {
        // Binding is by position and a bound value stays until it is replaced, so each run has to
        // pass a value for every placeholder.
        for (int i = 0; i < params.size(); ++i)
            m_q.bindValue(i, params.at(i));
        qv::db::checkTextLengths(m_q); // an INSERT's texts, as run() checks them
        if (!m_q.exec())
            throw db::DbError::fromQuery(m_q, m_sql);
        // saveNewSale compares this with 1 to notice that a goods row no longer exists.
        return m_q.numRowsAffected();
    }

private:
    QSqlQuery m_q;
    QString m_sql;
};

// Called after each stage of saveNewSale, before the commit; an exception thrown by the hook
// therefore leaves the save uncommitted.
void step(const char* name)
{
    if (g_stepHook)
        g_stepHook(name);
}

QVariant textOrNull(const QString& t) { return t.isEmpty() ? QVariant() : QVariant(t); }
QVariant dateOrNull(const QDateTime& d) { return d.isValid() ? QVariant(db::toDbText(d)) : QVariant(); }
QVariant costOrNull(const std::optional<double>& c) { return c ? QVariant(*c) : QVariant(); }
// Null and text that is not a number count as 0, so sums never fail on an unfilled column.
double valueOr0(const QVariant& v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0;
}

// Raises the error for a row that should exist but does not; as it never returns, callers go on
// without an else branch.
[[noreturn]] void missing(const QString& text, const QString& statement)
{
    throw db::DbError(text, db::DbError::Kind::Statement, 0, statement);
}

// q is the change in the quantity sold: positive takes from the stock, negative puts back. For 0
// nothing is written and the goods' existence is not checked.
void moveGoods(const QSqlDatabase& db, int goodsLibId, double q)
{
    if (q == 0)
        return;
    if (db::run(db, kMoveGoods, {q, q, goodsLibId}).numRowsAffected() != 1)
        missing(u"该商品不存在！（商品编号 %1）"_s.arg(goodsLibId), kMoveGoods.sql());
}

// The customer's points a save would store: current ("目前积分") and total
// ("历史总积分") within the bounds of every other stored value.
void refusePointsOutOfRange(double nowPoint, double totalPoint)
{
    goods::refuseOutOfShownRange(nowPoint, u"客户目前积分"_s);
    goods::refuseOutOfShownRange(totalPoint, u"客户历史总积分"_s);
}

// Adds points, which may be negative, to the stored values. With 100 current and 500 total, -20
// gives 80 and 480; when total is false the second stays 500.
void movePoints(const QSqlDatabase& db, int customId, double points, bool total)
{
    QSqlQuery c = db::run(db, kCustomerPoints, {customId});
    if (!c.next())
        return; // the customer is gone: no points to move
    const double now = SSWR(valueOr0(c.value(0)) + points);
    const double tot = total ? SSWR(valueOr0(c.value(1)) + points) : valueOr0(c.value(1));
    // A total that is not being moved is not judged: 0 is passed in its place.
    refusePointsOutOfRange(now, total ? tot : 0);
    // The untouched total goes back exactly as read, so a null stays null.
    db::run(db, kWritePoints, {now, total ? QVariant(tot) : c.value(1), customId});
}

bool outOfRange(double v) { return goods::outOfShownRange(v); }
QString rangeText(const QString& field) { return goods::outOfRangeText(field); }

// Returns the first value out of range, with the line's index and the number that goes with the
// field. An empty quantity, price or cost is skipped here; checkSaleLines reports the first two
// with texts of their own.
std::optional<SaleCheckFault> rangeFaultOf(int i, const SaleLineDraft& l)
{
    if (l.amount && outOfRange(*l.amount))
        return SaleCheckFault{i, 5, rangeText(u"销售数量"_s)};
    if (l.price && outOfRange(*l.price))
        return SaleCheckFault{i, 6, rangeText(u"单价"_s)};
    if (outOfRange(l.money))
        return SaleCheckFault{i, 8, rangeText(u"销售金额"_s)};
    if (outOfRange(l.point))
        return SaleCheckFault{i, 9, rangeText(u"积分"_s)};
    if (l.cost && outOfRange(*l.cost))
        return SaleCheckFault{i, 8, rangeText(u"成本单价"_s)};
    return std::nullopt;
}

// The sale's total and points, summed over the lines.
std::optional<SaleCheckFault> totalsFaultOf(const SaleDraft& d)
{
    // Lines that are each within range can still add up to a sum that is not. The index -1 marks a
    // fault of the whole sale.
    double total = 0, points = 0;
    for (const SaleLineDraft& l : d.lines) {
        total += l.money;
        points += l.point;
    }
    if (outOfRange(total))
        return SaleCheckFault{-1, 8, rangeText(u"销售单总金额"_s)};
    if (outOfRange(points))
        return SaleCheckFault{-1, 9, rangeText(u"销售单总积分"_s)};
    return std::nullopt;
}

} // namespace

QString saleBusyText() { return db::busyText(); }
QString saleCustomerGoneText(const QString& customName)
{
    return u"客户“"_s + customName + u"”已被删除，不能保存这张销售单。请重新选择客户。"_s;
}
QString saleNumbersUsedUpText() { return u"当天的销售单号已用完，无法保存。"_s; }
QString costMissingText(const QString& goodsName, const QString& size)
{
    return goodsName + u" "_s + size + u" 的成本单价没有填写，将使利润统计不准确！"_s;
}

void setSaveStepHook(SaveStepHook hook) { g_stepHook = hook; }

// ---- the number ----

std::optional<QString> nextSaleNo(const QSqlDatabase& db, const QDate& day)
{
    const QString d = day.toString(u"yyyyMMdd"_s);
    int serial = 0;
    // For 5 March 2024 the range runs from 202403050000 to 202403059999. With no sale in it max
    // gives null, and the serial stays 0.
    const QVariant max = db::scalar(db, kMaxSerial, {d + u"0000"_s, d + u"9999"_s});
    if (!max.isNull())
        serial = max.toString().toInt();
    // the last number issued counts too: the sale that had it may have been deleted
    const QString last = db::scalar(db, kIssuedText).toString();
    // The higher of the two serials wins: 0012 stored and 0015 issued lead to 0016. A number
    // issued on another day is ignored.
    if (last.size() == 12 && last.startsWith(d)) {
        bool ok = false;
        const int c = last.right(4).toInt(&ok);
        if (ok && c > serial)
            serial = c;
    }
    // after 9999 the old numbering issued one 13-character number again and again,
    // which the unique index refused for the rest of the day
    if (serial >= 9999)
        return std::nullopt;
    return d + u"%1"_s.arg(serial + 1, 4, 10, QLatin1Char('0'));
}

// ---- a new sale ----

std::optional<SaleCheckFault> checkSaleLines(const SaleDraft& d)
{
    // Checked first, because the loop below would find nothing wrong with an empty sale.
    if (d.lines.empty())
        return SaleCheckFault{-1, 1, u"请添加销售商品！"_s};
    // The first fault ends the check. The order within a line matters: the return test
    // dereferences the quantity, so the test for a missing one has to come before it.
    for (int i = 0; i < int(d.lines.size()); ++i) {
        const SaleLineDraft& l = d.lines[size_t(i)];
        if (l.goodsLibId < 0)
            return SaleCheckFault{i, 1, u"请选择销售商品！"_s};
        if (!l.price)
            return SaleCheckFault{i, 6, u"请填写销售单价！"_s};
        if (!l.amount)
            return SaleCheckFault{i, 5, u"请填写销售数量！"_s};
        // A return takes only quantities below 0, so 0 is refused too. An ordinary sale may hold
        // negative quantities; saveNewSale treats those lines as returns.
        if (d.returnBill && *l.amount >= 0)
            return SaleCheckFault{i, 5, u"这是一张退货单，销售数量必须为负数！"_s};
        if (auto f = rangeFaultOf(i, l))
            return f;
    }
    // Reached only when each line passed on its own.
    return totalsFaultOf(d);
}

// Gives the indexes of the lines without a usable cost: a missing cost counts as 0, and so does
// one that SSWR rounds to 0.
std::vector<int> uncostedLines(const SaleDraft& d)
{
    std::vector<int> out;
    for (int i = 0; i < int(d.lines.size()); ++i)
        if (SSWR(d.lines[size_t(i)].cost.value_or(0)) == 0)
            out.push_back(i);
    return out;
}

// Repeats the range checks but not the checks for missing entries: an empty quantity or price is
// stored as 0. A file that is busy at the start and a day without free numbers come back in the
// result; other failures throw and leave the transaction uncommitted.
SaleSaveResult saveNewSale(const QSqlDatabase& db, const SaleDraft& d, const QDateTime& now)
{
    // a value no box can show is never stored, whoever calls
    for (int i = 0; i < int(d.lines.size()); ++i)
        if (const auto f = rangeFaultOf(i, d.lines[size_t(i)]))
            throw db::DbError(f->text, db::DbError::Kind::Statement);
    if (const auto f = totalsFaultOf(d))
        throw db::DbError(f->text, db::DbError::Kind::Statement);
    // Returned unchanged when the file is busy, so the default outcome of SaleSaveResult is what
    // the caller sees then.
    SaleSaveResult r;
    // Optional so that the try covers only the opening. A busy error raised by a later statement
    // is not turned into a result but goes to the caller.
    std::optional<db::Transaction> t;
    try {
        t.emplace(db);
    } catch (const db::DbError& e) {
        // another counter holds the file past the busy time-out: nothing written
        if (e.isBusy())
            return r;
        throw;
    }
    // Another counter may have deleted the customer since the window chose it: a sale
    // stored for it would show in no list (they join the customer) and could not be
    // deleted. Read inside the transaction, so no delete comes between.
    if (d.customId >= 0 && !db::scalar(db, kCustomerThere, {d.customId}).isValid())
        missing(saleCustomerGoneText(d.customName), kCustomerThere.sql());
    // The number is taken here, inside the transaction, under the unique index: the
    // old lock row (a test and a set in two statements outside the save) let two
    // machines pass at once, and a crash left it set, stopping every save everywhere.
    // A failed save now uses up no number: nothing was stored or printed under it.
    const auto no = nextSaleNo(db, now.date());
    if (!no) {
        r.outcome = SaleSaveResult::Outcome::NumbersUsedUp;
        return r; // the transaction ends unused
    }
    r.saleNo = *no;
    // Without the numbering row an UPDATE would change nothing and the issued number would go
    // unrecorded, so the row is added the first time.
    if (db::scalar(db, kNumberingRow).toInt() == 0)
        db::run(db, kAddNumberingRow, {r.saleNo});
    else
        db::run(db, kNoteIssued, {r.saleNo});

    // The goods' lastSaleDate gets the day of saving, while the customer's dates below get the
    // sale's own date.
    const QString today = db::toDbText(now.date());
    double total = 0, points = 0;
    // Set by one negative quantity; it decides below whether negative points also lower the
    // customer's total.
    bool returnLine = false;
    QList<goods::SaleLineMoney> profitLines;
    profitLines.reserve(qsizetype(d.lines.size()));
    {
        LineStatement sell(db, kSellGoods);
        for (const SaleLineDraft& l : d.lines) {
            const double q = l.amount.value_or(0);
            // Summed as they are and rounded once after the loop.
            total += l.money;
            points += l.point;
            if (q < 0)
                returnLine = true;
            // No row changed means the goods were deleted meanwhile; the exception gives up the
            // whole sale, including the stock already moved for earlier lines.
            if (sell.run({q, q, today, l.goodsLibId}) != 1)
                missing(u"该商品不存在！（商品编号 %1）"_s.arg(l.goodsLibId), kSellGoods.sql());
            profitLines.append({l.money, q, l.cost});
        }
    }
    step("goods");
    {
        // A missing quantity or price goes in as 0, but a missing cost goes in as null and can
        // still be recognised as not filled in.
        LineStatement insert(db, kInsertLine);
        for (const SaleLineDraft& l : d.lines)
            insert.run({r.saleNo, l.goodsLibId, l.amount.value_or(0), l.price.value_or(0), l.point, l.money,
                        textOrNull(l.remark), textOrNull(l.size), costOrNull(l.cost), textOrNull(l.discount)});
    }
    step("lines");
    // Worked out from the draft's lines kept above; recomputeSaleTotals later replaces it with the
    // profit of the stored lines.
    r.profit = goods::saleProfit(profitLines);
    r.fullyCosted = uncostedLines(d).empty();
    r.total = SSWR(total);
    r.points = points;

    // The customer's values from the row as stored now (the old save added to the
    // window's copy and posted it, overwriting what another counter wrote meanwhile);
    // only the changed columns are written.
    if (d.customId >= 0) {
        QSqlQuery c = db::run(db, kCustomerPoints, {d.customId});
        if (c.next()) {
            if (points != 0) {
                // Negative points without a returned line lower only the current points. With 300
                // current and 1000 total, -50 gives 250 and 1000; if a line is a return it gives
                // 250 and 950.
                const bool toTotal = points > 0 || returnLine;
                const double nowPoint = SSWR(valueOr0(c.value(0)) + points);
                const QVariant totalPoint = toTotal ? QVariant(SSWR(valueOr0(c.value(1)) + points)) : c.value(1);
                refusePointsOutOfRange(nowPoint, toTotal ? totalPoint.toDouble() : 0);
                db::run(db, kWritePoints, {nowPoint, totalPoint, d.customId});
            }
            // The null test is needed because a null reads as 0 and would pass for a stored level
            // 0.
            if (c.value(2).isNull() || c.value(2).toInt() != d.level)
                db::run(db, kWriteLevel, {d.level, d.customId});
            db::run(db, kWriteSaleDates, {dateOrNull(d.saleDate), dateOrNull(d.saleDate), d.customId});
        }
    }
    step("customer");
    // A valid completion date means paid in full at once. A sale of 120 then gets a receipt of 120
    // and stores 120 received and 0 open; otherwise it stores 0 and 120 and no receipt is written.
    const bool paid = d.sendDate.isValid();
    if (paid)
        db::run(db, kInsertReceipt, {r.saleNo, db::toDbText(now), r.total, textOrNull(d.operatorName)});
    step("receipt");
    // Must follow the placeholders of kInsertHeader one for one. The costing mark is -1 when every
    // line has a cost and 0 otherwise.
    const QVariantList header{r.saleNo, dateOrNull(d.saleDate), r.total,
                              d.customId >= 0 ? QVariant(d.customId) : QVariant(), textOrNull(d.howPay),
                              textOrNull(d.howSend), dateOrNull(d.sendDate), textOrNull(d.remark), d.priceFormat,
                              textOrNull(d.salesman), textOrNull(d.cardKind), textOrNull(d.operatorName),
                              dateOrNull(d.invoiceDate), r.profit, r.fullyCosted ? -1 : 0, d.level,
                              paid ? r.total : 0.0, paid ? 0.0 : r.total, textOrNull(d.contractNo)};
    db::run(db, kInsertHeader, header);
    step("header");
    t->commit();
    // Set only after the commit has returned; if the commit throws, no result reports the sale as
    // saved.
    r.outcome = SaleSaveResult::Outcome::Saved;
    return r;
}

// ---- a saved sale ----

void applySaleChange(const QSqlDatabase& db, const QString& saleNo, double points, double money, double profit,
                     const QString& priceFormat)
{
    // The amounts are differences, not new values: a stored total of 100 and money of -20 give 80.
    // Callers hold a transaction of their own around this one, so the change stands or falls with
    // their line.
    db::Transaction t(db);
    QSqlQuery h = db::run(db, kHeaderSums, {saleNo});
    if (!h.next())
        missing(u"该销售单不存在！"_s, kHeaderSums.sql());
    // The longer format wins: a stored 0.00 gives way to 0.0000, but never the other way round, so
    // one line with fewer decimals does not shorten the sale's prices.
    const QString format = h.value(2).toString().size() < priceFormat.size() ? priceFormat : h.value(2).toString();
    db::run(db, kWriteChange,
            {SSWR(valueOr0(h.value(0)) + money), SSWR(valueOr0(h.value(1)) + profit), textOrNull(format), saleNo});
    // A sale without a customer has nobody to credit, so its points are dropped.
    if (points != 0 && !h.value(3).isNull())
        movePoints(db, h.value(3).toInt(), points, true);
    t.commit();
}

// Makes the header agree with the stored lines: total, open amount, profit and completion date are
// derived anew, while the received amount is kept and only rounded. It replaces the sums
// applySaleChange has just adjusted.
void recomputeSaleTotals(const QSqlDatabase& db, const QString& saleNo, const QDateTime& now)
{
    db::Transaction t(db);
    QSqlQuery h = db::run(db, kHeaderReceived, {saleNo});
    if (!h.next())
        missing(u"该销售单不存在！"_s, kHeaderReceived.sql());
    QSqlQuery s = db::run(db, kLineSum, {saleNo});
    // An aggregate without grouping returns exactly one row, even for a sale without lines.
    s.next();
    const double total = SSWR(s.value(1).toDouble());
    if (outOfRange(total))
        throw db::DbError(rangeText(u"销售单总金额"_s), db::DbError::Kind::Statement);
    const double received = SSWR(valueOr0(h.value(0)));
    // A total of 100 with 60 received leaves 40 open; more received than the total gives a
    // negative amount.
    const double open = SSWR(total - received);
    // compared to the cent (the old check truncated to whole units, so up to 0.99 of
    // difference passed and 99.99 against 100.00 alarmed)
    const double profit = goods::saleProfit(goods::loadSaleLines(db, saleNo));
    // An open amount other than 0, in either direction, clears the completion date, so adding a
    // line to a paid sale opens it again. At 0 an existing date is kept, and only an empty one
    // becomes the present time.
    QVariant sendDate = h.value(1);
    if (open != 0)
        sendDate = QVariant();
    else if (sendDate.isNull() || sendDate.toString().isEmpty())
        sendDate = db::toDbText(now);
    db::run(db, kWriteTotals, {total, received, open, profit, sendDate, saleNo});
    t.commit();
}

// Tells the first value out of range as a ready text, or nothing. The cost is tested apart from
// the others because it may be empty.
std::optional<QString> saleLineEntryFault(const SaleLineEntry& e)
{
    const std::pair<double, const char16_t*> values[] = {
        {e.amount, u"销售数量"}, {e.price, u"单价"}, {e.money, u"销售金额"}, {e.point, u"积分"}};
    for (const auto& [v, field] : values)
        if (outOfRange(v))
            return rangeText(QString::fromUtf16(field));
    if (e.cost && outOfRange(*e.cost))
        return rangeText(u"成本单价"_s);
    return std::nullopt;
}

namespace {
// Called before the transaction is opened, so a refused entry never touches the database.
void refuseOutOfRange(const SaleLineEntry& e)
{
    if (const auto fault = saleLineEntryFault(e))
        throw db::DbError(*fault, db::DbError::Kind::Statement);
}
} // namespace

// Stores the line, moves the stock, then adjusts the header and points. It returns the new
// SaleSlaveID.
int appendSaleLine(const QSqlDatabase& db, const QString& saleNo, const SaleLineEntry& e, const QDateTime& now)
{
    refuseOutOfRange(e);
    db::Transaction t(db);
    QSqlQuery ins = db::run(db, kInsertLine,
                            {saleNo, e.goodsLibId, e.amount, e.price, e.point, e.money, textOrNull(e.remark),
                             textOrNull(e.size), costOrNull(e.cost), textOrNull(e.discount)});
    const int id = ins.lastInsertId().toInt();
    // Run directly instead of through moveGoods, which returns early for a quantity of 0 and would
    // then not notice that the goods are gone.
    if (db::run(db, kMoveGoods, {e.amount, e.amount, e.goodsLibId}).numRowsAffected() != 1)
        missing(u"该商品不存在！（商品编号 %1）"_s.arg(e.goodsLibId), kMoveGoods.sql());
    const double profit = goods::lineProfit({e.money, e.amount, e.cost});
    applySaleChange(db, saleNo, e.point, e.money, profit, e.priceFormat);
    // Comes after the insert, because it sums the stored lines and the new one has to be among
    // them.
    recomputeSaleTotals(db, saleNo, now);
    t.commit();
    return id;
}

const QString kStaleSaleLineText = u"该销售明细已被其他用户修改，请重新打开后再修改。"_s;

// Turns a stored line into the form changeSaleLine takes. Null numbers become 0, but a null cost
// stays empty, so that "no cost" is not mistaken for a cost of 0.
SaleLineEntry saleLineEntryOf(const SaleLineView& v)
{
    SaleLineEntry e;
    e.goodsLibId = v.goodsLibId;
    e.amount = valueOr0(v.amount);
    e.price = valueOr0(v.price);
    e.money = valueOr0(v.money);
    e.point = valueOr0(v.point);
    e.discount = v.discount.isNull() ? QString() : v.discount.toString();
    e.remark = v.remark;
    e.size = v.size;
    if (!v.cost.isNull())
        e.cost = v.cost.toDouble();
    return e;
}

// Writes the columns that differ between loaded and e, then settles stock, points and header by
// what really changed in the stored line. For that the line is read twice inside the transaction,
// before and after the update.
void changeSaleLine(const QSqlDatabase& db, int saleSlaveId, const SaleLineEntry& loaded, const SaleLineEntry& e,
                    const QDateTime& now)
{
    refuseOutOfRange(e);
    db::Transaction t(db);
    QSqlQuery l = db::run(db, kStoredLine, {saleSlaveId});
    if (!l.next())
        missing(u"该销售明细不存在！"_s, kStoredLine.sql());
    const QString saleNo = l.value(0).toString();
    // Goods and cost are taken from the stored line, not from e: the update below writes neither,
    // so both hold for the old and the new state.
    const int goodsLibId = l.value(1).toInt();
    const double q0 = valueOr0(l.value(2));
    const double m0 = valueOr0(l.value(3));
    const double p0 = valueOr0(l.value(4));
    const std::optional<double> cost = l.value(5).isNull() ? std::nullopt : std::optional(l.value(5).toDouble());
    // only what the user changed is written, each only while the stored line still holds
    // what the editor loaded; another counter's change of another column stays
    const auto values = [](const SaleLineEntry& x) {
        // Same order as the column names below, as the lists are paired by position. Empty texts
        // become null on both sides and so do not count as a change.
        return QVariantList{x.amount, x.price, x.point, x.money, textOrNull(x.remark), textOrNull(x.discount)};
    };
    QList<db::LoadedColumn> cols =
        db::loadedColumns({u"SaleSlaveAmount"_s, u"SaleSlavePrice"_s, u"SaleSlavePoint"_s, u"SaleSlaveMoney"_s,
                           u"SaleSlaveRemark"_s, u"SaleSlaveDisCount"_s},
                          values(loaded), values(e));
    // The size alone is no reason to write: it is added only when another column changed.
    if (std::any_of(cols.cbegin(), cols.cend(), [](const db::LoadedColumn& c) { return c.changed(); }))
        cols.append({u"StrDef1"_s, {}, textOrNull(e.size), false}); // the goods' size as the line is written
    if (db::updateLoadedRow(db, u"S_SaleSlave"_s, u"SaleSlaveID"_s, saleSlaveId, cols, kStaleSaleLineText) ==
        db::LoadedRowUpdate::Gone)
        missing(u"该销售明细不存在！"_s, kStoredLine.sql());
    // the differences between the line as stored before and after, whoever changed what
    QSqlQuery n = db::run(db, kStoredLine, {saleSlaveId});
    n.next();
    const double q1 = valueOr0(n.value(2));
    const double m1 = valueOr0(n.value(3));
    const double p1 = valueOr0(n.value(4));
    // Only the difference moves: from 5 to 8 the stock falls by 3, from 8 to 5 it rises by 3.
    if (q1 != q0)
        moveGoods(db, goodsLibId, q1 - q0);
    // Both sides use the same cost, so the result is the effect of the new amount and quantity
    // alone.
    const double profit = goods::lineProfit({m1, q1, cost}) - goods::lineProfit({m0, q0, cost});
    applySaleChange(db, saleNo, p1 - p0, m1 - m0, profit, e.priceFormat);
    recomputeSaleTotals(db, saleNo, now);
    t.commit();
}

// Takes back what the line had added. A line of 3 pieces for 90 with 9 points lowers the sale by
// 90 and the customer by 9 points and puts 3 back into stock.
void deleteSaleLine(const QSqlDatabase& db, int saleSlaveId, const QDateTime& now)
{
    db::Transaction t(db);
    // The values are read first, as they are needed after the line is gone.
    QSqlQuery l = db::run(db, kStoredLine, {saleSlaveId});
    if (!l.next())
        missing(u"该销售明细不存在！"_s, kStoredLine.sql());
    const QString saleNo = l.value(0).toString();
    const int goodsLibId = l.value(1).toInt();
    const double q = SSWR(valueOr0(l.value(2)));
    const double m = valueOr0(l.value(3));
    const double points = valueOr0(l.value(4));
    const std::optional<double> cost = l.value(5).isNull() ? std::nullopt : std::optional(l.value(5).toDouble());
    // The short format passed here cannot replace a longer stored one; applySaleChange keeps the
    // longer of the two.
    applySaleChange(db, saleNo, -points, -m, -goods::lineProfit({m, q, cost}), u"0.00"_s);
    moveGoods(db, goodsLibId, -q);
    db::run(db, kDeleteLine, {saleSlaveId});
    // Has to follow the delete, or the removed line would still be in the sum.
    recomputeSaleTotals(db, saleNo, now);
    t.commit();
}

// Gives nothing when the line or its goods row does not exist. The numbers stay QVariant, so nulls
// reach the caller and saleLineEntryOf decides what they become.
std::optional<SaleLineView> loadSaleLine(const QSqlDatabase& db, int saleSlaveId)
{
    std::optional<SaleLineView> out;
    db::readRows(db, kLineView, {saleSlaveId}, [&out](const db::RowView& r) {
        SaleLineView v;
        v.saleSlaveId = r.toInt(0);
        v.saleNo = r.toString(1);
        v.goodsLibId = r.toInt(2);
        v.goodsNo = r.toString(3);
        v.goodsName = r.toString(4);
        v.goodsBar = r.toString(5);
        v.goodsUnit = r.toString(6);
        v.size = r.toString(7);
        v.remark = r.toString(8);
        v.amount = r.value(9);
        v.price = r.value(10);
        v.discount = r.value(11);
        v.money = r.value(12);
        v.point = r.value(13);
        v.cost = r.value(14);
        v.goodsPoint = r.value(15);
        v.intDef1 = r.value(16);
        out = v;
    });
    return out;
}

// ---- checks ----

bool StoredSaleCheck::moneyDiffers() const { return SSWR(lineSum - saleMoney) != 0; }
// The difference is rounded before the test, so the tiny remainders of floating point arithmetic
// do not count as a mismatch.
bool StoredSaleCheck::profitDiffers() const { return SSWR(profit - storedProfit) != 0; }

// Only reads: it sets the header's stored total and profit beside those worked out from the lines
// and leaves the comparison to moneyDiffers and profitDiffers. Nothing is returned when no sale
// has the number.
std::optional<StoredSaleCheck> checkStoredSale(const QSqlDatabase& db, const QString& saleNo)
{
    QSqlQuery h = db::run(db, kHeaderReceived, {saleNo});
    if (!h.next())
        return std::nullopt;
    StoredSaleCheck c;
    c.saleMoney = valueOr0(h.value(3));
    c.storedProfit = valueOr0(h.value(2));
    const QList<goods::SaleLineMoney> lines = goods::loadSaleLines(db, saleNo);
    // Each line's amount is rounded before it is added, and the sum once more, whereas
    // recomputeSaleTotals rounds only the sum.
    double sum = 0;
    for (const auto& l : lines)
        sum += SSWR(l.money);
    c.lineSum = SSWR(sum);
    c.profit = goods::saleProfit(lines);
    return c;
}

// The computed profit comes first, the stored one second: 12.5 against 10 ends in 12.50:10.00.
QString profitMismatchText(const StoredSaleCheck& c)
{
    return u"利润计算出错，请核对："_s + QString::number(c.profit, 'f', 2) + u":"_s +
           QString::number(c.storedProfit, 'f', 2);
}

} // namespace qv::sales
