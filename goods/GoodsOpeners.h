#pragma once
// Registers how the goods windows that other subsystems open are opened
// (shell/Openings.h, shell/GoodsOpenings.h): the goods editor, the goods library, the stock-in entry, the
// default-paid dialog, the provider list and
// the quick provider picker, the stock-in bill list, line search and per-goods totals.
namespace qv::goods {
void registerGoodsOpeners();
} // namespace qv::goods
