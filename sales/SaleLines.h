#pragma once
// The lines of a sale being entered, below the sale entry window (TFEditGoodsSale):
// the goods a line takes and its price by the bill's level, the customer's last
// prices, the look-ups of a typed goods number, name or pinyin and of a scanned
// bar code, the one amount rule of a line, points, the batch discount and the
// decimal formats. The lines live in the line grid's model (platform/LineGrid);
// SaleLines works on that model, so tests drive it without the window.
#include "GoodsOpenings.h"
#include "LineGrid.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace qv::sales {

// The grid's columns, by position.
enum SaleColumn {
    colNo = 0,
    colGoodsNo = 1,
    colGoodsName = 2,
    colSize = 3,
    colUnit = 4,
    colAmount = 5,
    colPrice = 6,
    colDiscount = 7,
    colMoney = 8,
    colPoint = 9,
    colRemark = 10,
    colLastPrice = 11,
};

// Fields of a line (shown ones and the hidden values riding with it).
namespace field {
inline const QString goodsId = QStringLiteral("GoodsLibId");
inline const QString goodsNo = QStringLiteral("GoodsNo");
inline const QString goodsBar = QStringLiteral("GoodsBar");
inline const QString goodsName = QStringLiteral("GoodsName");
inline const QString size = QStringLiteral("GoodsSize");       // S_GoodsLib.StrDef1
inline const QString unit = QStringLiteral("GoodsUnit");
inline const QString amount = QStringLiteral("SaleSlaveAmount");
inline const QString price = QStringLiteral("SaleSlavePrice");
inline const QString discount = QStringLiteral("SaleSlaveDisCount");
inline const QString money = QStringLiteral("SaleSlaveMoney");
inline const QString point = QStringLiteral("SaleSlavePoint");
inline const QString remark = QStringLiteral("SaleSlaveRemark");
inline const QString lastPrice = QStringLiteral("LastSalePrice"); // S_SaleSlave.StrDef2, shown only
inline const QString goodsPoint = QStringLiteral("GoodsPoint");   // points per unit
inline const QString cost = QStringLiteral("srefDef1");           // the goods' cost at the sale
inline const QString saleSlaveId = QStringLiteral("SaleSlaveID"); // a stored line
} // namespace field

// The twelve columns of DBGE_Slave with the quantity and price decimals.
QList<qv::grid::LineColumn> saleColumns(int quantityDecimals, int priceDecimals);

// A value at currency precision (four decimals), as quantities and prices are read.
double currency(double v);
// The number in a cell or a typed text; nothing when empty or unreadable.
std::optional<double> readNumber(const QVariant& v);
// The one amount rule of a line, for the grid, the line editor and a goods set on a
// line: SSWR(SSWR(d) × p × q), quantity and price at currency precision, the
// discount 1 when empty or unreadable.
double lineAmount(double quantity, double price, const QVariant& discount);

// A goods as a sale line takes it.
struct SaleGoods {
    int goodsLibId = -1;
    QString goodsNo, goodsBar, goodsName, goodsUnit, size, remark;
    QVariant cost;     // BuyNowPrice
    QVariant intDef1;  // price decimals
    double goodsPrice = 0, realDef1 = 0, daySale = 0; // retail, wholesale, big customer
    double goodsPoint = 0; // points per unit (empty or unreadable: 0)
};
// Throws db::DbError.
std::optional<SaleGoods> loadSaleGoods(const QSqlDatabase& db, int goodsLibId);
// The price of a new line by the bill's level: 2 DaySale, 1 RealDef1, else GoodsPrice.
double levelPrice(const SaleGoods& g, int level);

// The customer's last price per goods: the newest sale's price (SSWR) for each
// goods the customer bought. Throws db::DbError.
using LastPrices = QHash<int, double>;
LastPrices loadLastPrices(const QSqlDatabase& db, int customId);

// What a typed text or a scanned code leads to.
struct LookUp {
    enum class Kind { Set, Picker, NotFound };
    Kind kind = Kind::NotFound;
    int goodsLibId = -1;           // Set
    qv::OpenGoodsLibrary picker{}; // Picker: how it opens
    QString failText;              // NotFound, or the picker cancelled
};
// Column 1: one goods of that number is set; several open the picker on them; none
// opens the picker searching, its number box preset when some number contains the
// text. Throws db::DbError.
LookUp lookUpNumber(const QSqlDatabase& db, const QString& text);
// Column 2: the exact name; else a text with a Chinese character searches names
// containing it, any other text the pinyin initials (exact, then contained).
LookUp lookUpName(const QSqlDatabase& db, const QString& text);
// A scanned code: the goods of that bar code; several open the picker on them.
LookUp lookUpBar(const QSqlDatabase& db, const QString& code);
bool hasIdeograph(const QString& text);

// What a typed value did.
enum class Edit {
    Done,
    Unchanged,                // nothing to do (q × p is 0, an unreadable number)
    DiscountOutOfRange,       // "折扣必须是0和1之间的小数！"
    ImpliedDiscountOutOfRange // the typed amount implies a discount outside 0..1
};
QString discountRangeText();
QString impliedDiscountText();

// The lines of one sale on the grid's model.
class SaleLines {
public:
    explicit SaleLines(qv::grid::LineModel* model) : m(model) {}

    qv::grid::LineModel* model() const { return m; }

    // The bill's price level (0 retail, 1 wholesale, 2 big customer); changing it
    // does not reprice lines already entered.
    int level = 0;
    // The customer box's text and the customer's last prices.
    QString customerText;
    LastPrices lastPrices;
    // The unit price decimals: widened by goods with more price decimals, never narrowed.
    int priceDecimals = 2;

    // Sets the goods on a line with quantity q: price by level, amount, points, cost,
    // remark, the last price; widens the price decimals (true when they changed).
    bool setGoods(int row, const SaleGoods& g, double q = 1);
    bool hasGoods(int row) const;
    // The first line holding the goods, -1 when none.
    int lineOf(int goodsLibId) const;

    // The user's typing, after the value is in the cell (quantity, price) or with the
    // typed text (discount, amount).
    void quantityTyped(int row);
    void priceTyped(int row);
    Edit typeDiscount(int row, const QString& text);
    Edit typeAmount(int row, const QString& text);

    // A scanned goods: a line holding it gets one more; else it goes on the current
    // line when that has no goods, or on a new line. Returns the line.
    int scanned(const SaleGoods& g, int currentRow);
    // The multi-pick's goods with their quantities, each on a new line (the current
    // line when it has no goods). Returns the last line used, -1 when none.
    int addPicked(const std::vector<std::pair<SaleGoods, double>>& picked, int currentRow);

    // The sum of the amounts (SSWR), as the footer shows it.
    double total() const;
    // Brings the lines to a new total: each amount scaled and rounded to the cent, the
    // remainder on the last line with an amount, so the lines make the total exactly;
    // the discount follows where price × quantity is not 0. False when the lines have
    // no total.
    bool batchDiscount(double newTotal);

private:
    void recompute(int row);
    qv::grid::LineModel* m;
};

} // namespace qv::sales
