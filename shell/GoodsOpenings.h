#pragma once
// The typed openings of the goods windows (see Openings.h and WindowOpeners.h); the
// goods folder registers them (registerGoodsOpeners).
#include <QDate>
#include <QString>
#include <optional>

namespace qv {

// The goods editor "编辑商品资料", modal: an existing goods, or a new one of a type.
struct OpenGoodsEditor {
    static constexpr const char* window = "TFEditGoodsLib";
    int goodsLibId = -1;    // an existing goods; -1: a new one
    int typeId = 0;         // a new one: its goods type
    bool profitChk = false; // no question about a cost price of 0
    struct Result {
        bool saved = false;   // at least one save succeeded
        int goodsLibId = -1;  // the goods as last saved or shown
    };
};

// Which stock-in bills and lines the bill list, the line search and the per-goods
// totals show (an empty part adds no condition). The goods folder turns it into
// statements with bound values (goods/BuyListRules); windows hand each other this.
struct BuyFilter {
    QDate from{}, to{};         // BuyDate from the first second of from to the last of to
    int providerId = -1;        // one provider (the list's limit)
    QString providerText{};     // the provider's name contains it
    QString remarkText{};       // the bill's remark contains it
    bool onlyUnpaid = false;    // "只显示未付款记录": no paid date
    QString goodsName{};        // a line's goods name contains it
    QString goodsNo{};          // a line's goods number contains it
    int goodsLibId = -1;        // a line's goods
    bool operator==(const BuyFilter&) const = default;
};

// The stock-in line search "商品入库明细查询", modal: the lines of one goods, or the
// lines of a filter (then "汇总" hands that filter on). The result: a bill was changed
// from it.
struct OpenGoodsBuyDetail {
    static constexpr const char* window = "TFSearchGoodsBuy";
    int goodsLibId = -1;
    std::optional<BuyFilter> filter{};
    using Result = bool;
};

// The stock-in bill list "商品入库管理(所有供应商)", modal; limited to one provider
// with its caption. The result: a bill was added, changed or deleted.
struct OpenBuyBillList {
    static constexpr const char* window = "TFManGoodsBuy";
    int providerId = -1;
    QString caption{};
    using Result = bool;
};

// The per-goods totals "商品入库汇总" over a filter, modal.
struct OpenBuyGroup {
    static constexpr const char* window = "TFShowBuyGroup";
    BuyFilter filter{};
    using Result = void;
};

// Which goods a goods list shows: the library's boxes (each trimmed; an empty box
// adds no condition), a goods type, and the exact look-ups of the stock-in and sale
// lines. The goods folder turns it into a statement with bound values
// (goods/GoodsFilter); windows hand each other this, never SQL.
struct GoodsFilter {
    QString name{};       // the name contains it
    QString goodsNo{};    // the goods number contains it
    QString py{};         // the pinyin initials contain it
    QString size{};       // the size or model (StrDef1) contains it
    QString barSuffix{};  // the bar code ends with it
    bool onlyRisky = false;    // stock at or below a warning level above 0
    bool onlyInStock = false;  // stock above 0
    bool onlyNoCost = false;   // no cost price (0 or empty)
    int typeId = -1;           // a goods type with its child types; -1: every type
    // exact look-ups (empty: none)
    QString exactNo{}, exactName{}, exactPy{}, exactBar{};
};

// The goods library "商品库管理", modal; also the goods picker of the stock-in and sale
// windows, their line editors, the split rules and the month statistics. As a picker
// a pick (double click, Enter, a scan matching one row) closes it with the goods in
// the result; otherwise a double click opens the goods editor.
struct OpenGoodsLibrary {
    static constexpr const char* window = "TFManGoodsLib";
    std::optional<GoodsFilter> filter{}; // a list to start with (ignores the boxes)
    bool singleRow = false;              // one row selectable
    QString locate{};                    // a goods number made current
    bool showStockGroup = false;         // the sum footer shown
    bool search = false;                 // search with the boxes at once
    // presets of the boxes (before search)
    QString name{}, goodsNo{}, py{};
    bool picker = false;                 // a pick closes it with the goods
    struct Result {
        bool picked = false;   // a goods was picked
        int goodsLibId = -1;
        QString goodsName{}, goodsNo{}, size{}; // the picked goods' name, number and size (StrDef1)
    };
};

// The stock-in bill entry "商品入库登记", modal: a new bill (append), with a provider
// preset, or a saved bill "查看入库登记单" (append false, buyNo). The result: whether
// anything was stored while it was open (reload then).
struct OpenBuyBillEntry {
    static constexpr const char* window = "TFEditGoodsBuy";
    bool append = true;     // a new bill
    int providerId = -1;    // a provider preset in the new bill's header
    QString caption{};      // else "商品入库登记"
    QString buyNo{};        // a saved bill to show (append false)
    using Result = bool;
};

// "收款设置": whether new bills start paid; buyOrPay 0 for the sales (DefaultPay.ini),
// 1 for the stock-in bills (DefaultBuy.ini). Modal; the opener ignores its result.
struct OpenSaveConfirm {
    static constexpr const char* window = "TFSaveConfirm";
    int buyOrPay = 0;
    using Result = void;
};

// The goods import "导入商品资料", modal. The result: goods were imported.
struct OpenGoodsImport {
    static constexpr const char* window = "TFGoodsImport";
    using Result = bool;
};

// The batch edit "批量修改商品信息", modal, on the goods of one type (not its child
// types) or, with -1, all goods. The result: a batch was saved.
struct OpenBatchGoodsLib {
    static constexpr const char* window = "TFBatchGoodsLib";
    int typeId = -1;
    using Result = bool;
};

// The split rules "商品拆分与设置", modal. The result: at least one split was done.
struct OpenGoodsSplitSetup {
    static constexpr const char* window = "TFGoodsSplitSetup";
    using Result = bool;
};

} // namespace qv
