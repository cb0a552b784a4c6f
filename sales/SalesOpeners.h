#pragma once
// Registers the openers of the sale windows that other subsystems open, one per
// typed opening of shell/SalesOpenings.h: the sale entry (OpenSaleEntry: a new sale
// for customId, a return bill, or the saved sale saleNo; modal, its result whether a
// save was made and the sale's number), the sale detail query, the sale list, the
// sale groups and a customer's sales. Each is shown modally and freed when it closes.
namespace qv::sales {
void registerSalesOpeners();
} // namespace qv::sales
