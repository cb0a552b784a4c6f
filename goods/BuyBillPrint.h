#pragma once
// Printing a stock-in bill through the template BuyBill.rmf of the program folder:
// preview, print with the printer dialog, print straight to the default printer,
// or a PDF file. The bill entry window and the bill list call these.
#include "PrintRender.h"
#include "ShopLines.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class QWidget;

namespace qv::goods {

// BuyBill.rmf in the program folder.
QString buyBillTemplatePath();

// The report data of one bill: RMDS_Master (the bill with its provider), RMDS_Detail
// (its lines with their goods, in entry order), the shop lines and HZMoney.
print::ReportData buyBillData(const QSqlDatabase& db, const QString& buyNo, const ShopLines& shop);
// The bill laid out on the template. Throws print::PrintError or db::DbError.
print::Rendered renderBuyBill(const QSqlDatabase& db, const QString& buyNo, const ShopLines& shop,
                              const QString& templatePath);

enum class BillOutput { Preview, Print, PrintSilent, Pdf };

// Prints one bill of the program database. A missing template gives the message
// "不存在报表文件，请到官方网站下载完整版软件安装到原目录。"; any other failure
// "您可能没有正确安装打印机！\r\n" + its text (warning). True when output was made.
bool printBuyBill(QWidget* parent, const QString& buyNo, BillOutput how, const QString& pdfPath = {});
// Prints every listed bill in list order to the default printer, no dialog, after
// asking "确定要打印上图所示的所有入库单吗？" ("没有记录。" when none is listed).
// The first bill that fails stops the batch with one box saying how many were
// printed. Returns the number printed.
int printBuyBills(QWidget* parent, const QStringList& buyNos);
// "打印设置": the notice about the default paper, then the page setup of the template.
bool buyBillPageSetup(QWidget* parent);

} // namespace qv::goods
