#pragma once
// Registers how the sale windows that other subsystems open are opened: the sale
// entry "TFEditGoodsSale" by name, with the presets caption, customId (empty: none),
// saleNo (a saved sale shown) and returnGoods (a new return bill). It is shown
// modally; the opener returns the closed window (freed at the next turn of the
// event loop) when something was stored while it was open, else nullptr.
namespace qv::sales {
void registerSalesOpeners();
} // namespace qv::sales
