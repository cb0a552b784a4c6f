/*
 * Reads a stored sale's header and lines into plain structs, works out the number a new sale would
 * show, and writes an edited header back. Each load runs a fixed SELECT and its row callback picks
 * the columns by index, so statement and callback have to agree on the order. For an edit,
 * headerEditOf cuts the changeable part out of a loaded header; such a copy and the edited one
 * then go to saveSaleHeaderEdit, which compares the two column by column. Nothing is remembered
 * between calls.
 */
#include "SaleRecord.h"

#include "Db.h"
#include "LoadedRow.h"
#include "Statement.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace qv::sales {

namespace {

// loadSaleHeader reads these by position, from 0 for SaleNo to 18 for mintDef2; a column inserted
// in the middle shifts every index after it.
const qv::db::Statement kHeader{
    "sales.header",
    u"select SaleNo, SaleDate, CustomID, HowSend, HowPay, StrDef2, StrDef3, StrDef4, StrDef1, SaleRemark, "
    u"invoiceDate, SendDate, CONTRACTNO, SaleMoney, RECIEVEMONEY, NOTRECIEVEMONEY, DecMoney, mrefDef2, mintDef2 "
    u"from S_SaleMaster where SaleNo = ?"};

// The inner join drops a line whose goods row is gone. The size comes from the goods' StrDef1, not
// from the StrDef1 stored with the line.
const qv::db::Statement kLines{
    "sales.lines",
    u"select S_SaleSlave.SaleSlaveID, S_SaleSlave.GoodsLibId, S_GoodsLib.GoodsNo, S_GoodsLib.GoodsName, "
    u"S_GoodsLib.StrDef1, S_GoodsLib.GoodsUnit, S_SaleSlave.SaleSlaveRemark, S_SaleSlave.SaleSlaveAmount, "
    u"S_SaleSlave.SaleSlavePrice, S_SaleSlave.SaleSlaveDisCount, S_SaleSlave.SaleSlaveMoney, "
    u"S_SaleSlave.SaleSlavePoint, S_SaleSlave.srefDef1, S_GoodsLib.GoodsPoint, S_GoodsLib.GoodsBar "
    u"from S_SaleSlave join S_GoodsLib on S_SaleSlave.GoodsLibId = S_GoodsLib.GoodsLibId "
    u"where S_SaleSlave.SaleNo = ? order by S_SaleSlave.SaleSlaveID"};

const qv::db::Statement kLastIssued{"sales.lastIssued",
                                    u"select SignText from S_EMailSetup where portNum = -1"};

const qv::db::Statement kDirectory{"sales.directory", u"select nodeName from S_ClassType where ClassId = ?"};

// Null gives an invalid QDateTime, which saleDateOrNull turns back into null when the header is
// written.
QDateTime saleDateOf(const QVariant& v) { return v.isNull() ? QDateTime() : db::parseDateTime(v); }

// The loaded and the edited header both pass through here, so a field that was empty and stays
// empty is null on both sides and does not look changed.
QVariant saleTextOrNull(const QString& t) { return t.isEmpty() ? QVariant() : QVariant(t); }
QVariant saleDateOrNull(const QDateTime& d) { return d.isValid() ? QVariant(db::toDbText(d)) : QVariant(); }

} // namespace

std::optional<SaleHeader> loadSaleHeader(const QSqlDatabase& db, const QString& saleNo)
{
    std::optional<SaleHeader> h;
    db::readRows(db, kHeader, {saleNo}, [&](const db::RowView& r) {
        SaleHeader s;
        s.saleNo = r.toString(0);
        s.saleDate = saleDateOf(r.value(1));
        // -1 means a sale without a customer; saveNewSale stores null for such an id.
        s.customId = r.isNull(2) ? -1 : r.toInt(2);
        s.howSend = r.toString(3);
        s.howPay = r.toString(4);
        s.salesman = r.toString(5);
        s.cardKind = r.toString(6);
        s.operatorName = r.toString(7);
        s.priceFormat = r.toString(8);
        s.remark = r.toString(9);
        s.invoiceDate = saleDateOf(r.value(10));
        s.sendDate = saleDateOf(r.value(11));
        s.contractNo = r.toString(12);
        s.saleMoney = r.toDouble(13);
        s.recieveMoney = r.toDouble(14);
        s.notRecieveMoney = r.toDouble(15);
        s.decMoney = r.toDouble(16);
        s.fees = r.toDouble(17);
        s.level = r.toInt(18);
        h = s;
    });
    return h;
}

std::vector<StoredSaleLine> loadSaleLines(const QSqlDatabase& db, const QString& saleNo)
{
    std::vector<StoredSaleLine> out;
    db::readRows(db, kLines, {saleNo}, [&](const db::RowView& r) {
        StoredSaleLine l;
        l.saleSlaveId = r.toInt(0);
        l.goodsLibId = r.toInt(1);
        l.goodsNo = r.toString(2);
        l.goodsName = r.toString(3);
        l.goodsSize = r.toString(4);
        l.goodsUnit = r.toString(5);
        l.remark = r.toString(6);
        // The numbers stay QVariant so that a null, such as a line without cost, can still be told
        // from a stored 0.
        l.amount = r.value(7);
        l.price = r.value(8);
        l.discount = r.value(9);
        l.money = r.value(10);
        l.point = r.value(11);
        l.cost = r.value(12);
        l.goodsPoint = r.value(13);
        l.goodsBar = r.toString(14);
        out.push_back(std::move(l));
    });
    return out;
}

QString previewSaleNo(const QSqlDatabase& db, const QDate& day)
{
    const QString d = day.toString(u"yyyyMMdd"_s);
    const QString last = db::scalar(db, kLastIssued).toString();
    // A number issued on another day, or of another length, does not count. With 202403050017 as
    // the last one, 5 March 2024 previews 202403050018 and 6 March previews 202403060001.
    // nextSaleNo also looks at the stored sales, so the saved number can differ from this one.
    if (last.size() == 12 && last.startsWith(d)) {
        bool ok = false;
        const int serial = last.right(4).toInt(&ok);
        if (ok)
            return d + u"%1"_s.arg(serial + 1, 4, 10, QLatin1Char('0'));
    }
    return d + u"0001"_s;
}

QString directoryName(const QSqlDatabase& db, int classId)
{
    // An id of 0 or below means no directory and costs no query.
    return classId > 0 ? db::scalar(db, kDirectory, {classId}).toString() : QString();
}

const QString kStaleSaleText = u"该销售单已被其他用户修改，请重新打开后再修改。"_s;

SaleHeaderEdit headerEditOf(const SaleHeader& h)
{
    SaleHeaderEdit e;
    e.saleDate = h.saleDate;
    e.howSend = h.howSend;
    e.howPay = h.howPay;
    e.salesman = h.salesman;
    e.remark = h.remark;
    e.invoiceDate = h.invoiceDate;
    e.contractNo = h.contractNo;
    e.level = h.level;
    return e;
}

bool saveSaleHeaderEdit(const QSqlDatabase& db, const QString& saleNo, const SaleHeaderEdit& loaded,
                        const SaleHeaderEdit& e)
{
    // the unlocked columns only, never the amounts, the completion date, the deduction
    // or the fees (the old window posted the whole header as it had loaded it)
    const auto values = [](const SaleHeaderEdit& h) {
        // The order must match the column names below: the two lists are paired by position.
        return QVariantList{saleDateOrNull(h.saleDate), saleTextOrNull(h.howSend), saleTextOrNull(h.howPay),
                            saleTextOrNull(h.salesman), saleTextOrNull(h.remark), saleDateOrNull(h.invoiceDate),
                            saleTextOrNull(h.contractNo), h.level};
    };
    const QStringList columns{u"SaleDate"_s, u"HowSend"_s, u"HowPay"_s, u"StrDef2"_s,
                              u"SaleRemark"_s, u"invoiceDate"_s, u"CONTRACTNO"_s, u"mintDef2"_s};
    return db::updateLoadedRow(db, u"S_SaleMaster"_s, u"SaleNo"_s, saleNo,
                               db::loadedColumns(columns, values(loaded), values(e)),
                               kStaleSaleText) != db::LoadedRowUpdate::Gone;
}

} // namespace qv::sales
