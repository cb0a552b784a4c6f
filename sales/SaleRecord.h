#pragma once
// A sale's header and stored lines as the sale entry window shows them, the number
// a new sale previews, and the change of a saved sale's header ("保存修改").
#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

namespace qv::sales {

struct SaleHeader {
    QString saleNo;
    QDateTime saleDate;
    int customId = -1;
    QString howSend, howPay, salesman /* StrDef2 */, cardKind /* StrDef3 */, operatorName /* StrDef4 */;
    QString priceFormat; // StrDef1
    QString remark;
    QDateTime invoiceDate, sendDate;
    QString contractNo;
    double saleMoney = 0, recieveMoney = 0, notRecieveMoney = 0, decMoney = 0, fees = 0;
    int level = 0; // mintDef2
};
// Throws db::DbError.
std::optional<SaleHeader> loadSaleHeader(const QSqlDatabase& db, const QString& saleNo);

struct StoredSaleLine {
    int saleSlaveId = -1;
    int goodsLibId = -1;
    QString goodsNo, goodsName, goodsSize, goodsUnit, remark;
    QString goodsBar;
    QVariant amount, price, discount, money, point, cost, goodsPoint;
};
// The lines of a sale with their goods, in the order they were stored.
std::vector<StoredSaleLine> loadSaleLines(const QSqlDatabase& db, const QString& saleNo);

// The number a new sale shows before its save takes the real one: the day's date
// followed by the serial after the last number issued that day (the numbering row
// of S_EMailSetup), "0001" when none. Reads only.
QString previewSaleNo(const QSqlDatabase& db, const QDate& day);

// What "修改" unlocks in a saved sale's header.
struct SaleHeaderEdit {
    QDateTime saleDate;
    QString howSend, howPay, salesman, remark;
    QDateTime invoiceDate;
    QString contractNo;
    int level = 0;
};
// The name of a customer's directory (S_ClassType), empty for none.
QString directoryName(const QSqlDatabase& db, int classId);

// The unlocked part of a loaded header.
SaleHeaderEdit headerEditOf(const SaleHeader& h);

// Writes those columns of the sale, by its number, that differ from loaded (the
// header as the window loaded it), each only while it still holds its loaded value:
// the received and unpaid amounts, the completion date, the deduction and the fees
// that receipts, fees and deductions wrote meanwhile stay as stored, and so do the
// columns another counter changed. When another save changed one of the same
// columns, nothing is written and the DbError says kStaleSaleText. False when no
// sale has the number. Throws db::DbError.
bool saveSaleHeaderEdit(const QSqlDatabase& db, const QString& saleNo, const SaleHeaderEdit& loaded,
                        const SaleHeaderEdit& e);
extern const QString kStaleSaleText;

} // namespace qv::sales
