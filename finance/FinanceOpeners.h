#pragma once
// Registers how the printed-form windows are opened, by class name with their
// presets: "TFPrintCover" (the envelope queue), "TFPrintExpress" (the receiver by
// name: customName, destination, customProvince, customCity, companyAddress,
// customCompany, contactTel, mobileNo; selectCustom shows "重新选择客户"),
// "TFPrintCheck"; the payout editor "TFEditPayoutList" (saleNo, payoutListId,
// caption). Each is shown modally and frees itself when it closes.
namespace qv::finance {
void registerFinanceOpeners();
// The sales statistics (finance/SaleStatOpeners.cpp), registered by registerFinanceOpeners:
// "TFStatWin" (hub 405), "TFStatGoodsSale", "TFSateAreaSale" (runAtOnce presses
// "统计(&S)"), "TFStatSaleMonth" (edtGoodsName, edtGoodsNo, edtSize, thisYear),
// "TFStatCustomSale" (returns the closed window when a sale was entered).
void registerSaleStatOpeners();
}
