#pragma once
// Registers the openers of finance's windows that other subsystems open, one per
// typed opening of shell/FinanceOpenings.h: the printed forms (OpenPrintCover,
// OpenPrintExpress with its receiver preset, OpenPrintCheck), the payout editor
// (OpenPayoutEditor: the payout's id when one was saved), the payout items, list
// and statistics, the income list, the gain statistics, the member-card top-up
// and log. Each is shown modally and freed when it closes.
namespace qv::finance {
void registerFinanceOpeners();
// The openers of the sales statistics (finance/SaleStatOpeners.cpp), registered by
// registerFinanceOpeners, one per typed opening of shell/SalesOpenings.h:
// OpenSaleStatistics, OpenGoodsSaleStat, OpenAreaSaleStat (runAtOnce presses
// "统计(&S)"), OpenMonthSaleStat (a goods preset, thisYear) and OpenCustomerSaleStat
// (true when a sale was entered from it).
void registerSaleStatOpeners();
}
