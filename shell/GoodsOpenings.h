#pragma once
// The typed openings of the goods windows (see Openings.h and WindowOpeners.h); the
// goods folder registers them (registerGoodsOpeners).
#include <QString>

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

// The sale lines of one goods (TFSearchGoodsSale), no dates set.
struct OpenGoodsSaleDetail {
    static constexpr const char* window = "TFSearchGoodsSale";
    int goodsLibId = -1;
    using Result = void;
};

// The stock-in lines of one goods (TFSearchGoodsBuy).
struct OpenGoodsBuyDetail {
    static constexpr const char* window = "TFSearchGoodsBuy";
    int goodsLibId = -1;
    using Result = void;
};

} // namespace qv
