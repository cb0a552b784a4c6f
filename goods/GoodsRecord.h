#pragma once
// The goods record (one row of S_GoodsLib) as every window reads and writes it,
// and the statements around its save: the new-row values, the goods-number look-up
// and the type list of the editor's drop-down tree.
//
// Nothing here shows a box: failures throw qv::db::DbError.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QHash>
#include <QString>
#include <QVariantList>
#include <optional>
#include <variant>

namespace qv::goods {

struct GoodsRecord {
    int goodsLibId = -1; // -1 while the row is not saved
    int goodsTypeId = 0;
    QString goodsNo;     // 货号
    QString goodsName;   // 产品名称
    QString goodsBar;    // 条码
    QString goodsUnit;   // 单位
    std::optional<double> goodsPrice;  // 默认零售价
    std::optional<double> realDef1;    // 默认批发价
    std::optional<double> daySale;     // 默认大客户价
    std::optional<double> goodsStock;  // 目前库存
    std::optional<double> saleAmount;  // 已销数量 (sales keep it; an update never writes it)
    std::optional<double> lastPrice;   // 进货单价
    std::optional<double> buyNowPrice; // 成本单价
    std::optional<double> riskyStock;  // 预警库存数
    std::optional<double> goodsPoint;  // 每件送积分
    QDateTime beginUpDate;             // 上架日期
    QDateTime lastSaleDate;            // set by sales; an update never writes it
    QString goodsRemark;
    QString goodsPic; // full path of the picture file
    QString strDef1;  // 规格型号
    QString strDef2;  // 销售单备注
    QString strDef3;  // 陈列位置
    std::optional<int> intDef1; // decimals of the prices, 2 to 6; empty counts as 2
    QString goodsPy;  // 拼音简称

    // The stored value of every column of goodsFields() as loaded or last saved;
    // empty for a row not read from the database. An update writes only the
    // columns that differ from it.
    QVariantList loadedValues;

    bool isNew() const { return goodsLibId < 0; }
    // The decimals of the prices: intDef1 within 2..6, else 2.
    int priceDecimals() const;
};

// One column of the record and whether an update of an existing row writes it.
struct GoodsField {
    using Member = std::variant<int GoodsRecord::*, QString GoodsRecord::*, QDateTime GoodsRecord::*,
                                std::optional<double> GoodsRecord::*, std::optional<int> GoodsRecord::*>;
    QString column;
    Member member;
    bool updated = true;
};
// Every column of the record in the order of the insert statement.
const QList<GoodsField>& goodsFields();

// The values of a new row ("新增(&A)") of that type, put on sale today.
GoodsRecord newGoods(int goodsTypeId, const QDate& today);

// The row with that id; found is false when there is none.
GoodsRecord loadGoods(const QSqlDatabase& db, int goodsLibId, bool* found = nullptr);

// The first column whose text is longer than the schema allows, as a sentence
// naming it, its limit and the length given; empty when every text fits.
QString tooLongText(const QSqlDatabase& db, const GoodsRecord& r, const QHash<QString, QString>& captions = {});

// A stock the user typed over the stock a window showed, as stored.
struct StockMove {
    int goodsLibId = -1;
    QString goodsName;
    double shown = 0;  // the stock the window showed
    double typed = 0;  // the stock the user typed
    double stored = 0; // the stock stored: the typed one, moved by what was sold or taken in meanwhile
    // True when another save (a sale, a stock-in bill) moved the stock meanwhile, so
    // the stock stored is not the one typed.
    bool moved() const { return stored != typed; }
};

// The one rule of a stock typed over a shown one (the goods editor and the batch
// grid): inside the caller's transaction the stored stock moves by typed - shown, so a
// sale or stock-in bill saved meanwhile elsewhere stays counted. A stock that would
// be no number a box can show is refused (db::RefusedValueError naming the goods),
// nothing written. nullopt when the goods is gone.
std::optional<StockMove> writeTypedStock(const QSqlDatabase& db, int goodsLibId, double shown, double typed);

// What the user is told after a save about the stocks another save moved meanwhile:
// each goods with the stock typed and the stock stored, after a blank line; empty
// when no stock was moved.
QString stockMovedText(const QList<StockMove>& moves);

// The first number of the record a save would write (a new row: every one; a loaded
// row: those changed since it was loaded) that no box can show (not finite, or beyond
// ±money::kMaxShownValue): its column and the refusal naming the editor's label.
struct GoodsNumberFault {
    QString column;
    QString text;
};
std::optional<GoodsNumberFault> goodsNumberFault(const GoodsRecord& r);

// Stores the row in one transaction: a new one (goodsLibId -1) is inserted and
// gets its GoodsLibId, an existing one updated. A number no box can show is refused
// first (db::RefusedValueError with goodsNumberFault's text), nothing written. Empty stock, points, warning level
// and sold quantity are stored as 0 (and so set in r). A text too long for its
// column is refused with a DbError naming the column.
// An update of a loaded row writes only the columns changed since it was loaded,
// each while it still holds its loaded value, and never LastSaleDate or
// SaleAmount (a sold quantity that is empty becomes 0): a sale or stock-in saved
// meanwhile elsewhere keeps its stock, sold quantity and prices. When another save
// changed one of the edited columns meanwhile, nothing is written and the DbError
// says so (kStaleGoodsText). A stock typed over the loaded one is written by
// writeTypedStock instead, and returned: a sale or stock-in saved meanwhile moves the
// stock stored (and r.goodsStock) away from the one typed.
std::optional<StockMove> saveGoods(const QSqlDatabase& db, GoodsRecord& r,
                                   const QHash<QString, QString>& captions = {});
extern const QString kStaleGoodsText;

// True when another row than exceptId has that goods number.
bool goodsNoExists(const QSqlDatabase& db, const QString& goodsNo, int exceptId = -1);

// The goods types for the drop-down tree, in GoodsTypeId order.
struct GoodsType {
    int id = 0;
    int parentId = 0;
    QString name;
};
QList<GoodsType> loadGoodsTypes(const QSqlDatabase& db);

} // namespace qv::goods
