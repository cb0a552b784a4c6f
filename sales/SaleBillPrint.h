#pragma once
// Sale bills: the eight bill styles (names and template files, BillStyle.ini), the
// style remembered by the sale entry (RPStyle.ini), the report data of one sale and
// its printing through the report engine (preview, print, silent print, PDF). The
// sale entry and the sale list call these.
#include "PrintRender.h"
#include "ShopLines.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

class QWidget;

namespace qv::sales {

// One bill style: its name and its template file in the program folder (empty: none).
struct BillStyleSlot {
    QString name;
    QString file;
};
using BillStyleSlots = std::array<BillStyleSlot, 8>;

// The built-in styles: "样式1" … "样式4", "小票1", "小票2" with SaleBill.rmf …
// SmallBill2.rmf; styles 7 and 8 empty.
BillStyleSlots builtInBillStyles();

// The styles and the entries of the sale entry's style box. Without BillStyle.ini the
// styles are the built-in ones and the box lists "小票1", "小票2", "样式1" … "样式4";
// with it every slot takes [Style i] Text and Bill ("无" read as none), the box lists
// the names that are not empty as the file holds them, and an empty style 6 is then
// named "小票2" on SmallBill2.rmf for the template look-up.
struct BillStyleList {
    BillStyleSlots styles;
    QStringList entries;
    bool fromFile = false;
};
BillStyleList readBillStyles(const QString& folder);

// The template file of the style shown in the box: the file of the first slot of that
// name, "SaleBill.rmf" when none matches or it has no file.
QString styleTemplateFile(const BillStyleSlots& styles, const QString& styleName);

// RPStyle.ini [RPStyleSetp] DefaultStyle: the position last chosen (0 without it).
QString rpStylePath(const QString& folder);
std::optional<int> readRememberedStyle(const QString& folder); // nothing when the file is missing
bool writeRememberedStyle(const QString& folder, int position);

// The bill style dialog's checks, in order: a name of styles 1 to 6 empty, a style 7
// or 8 with a file but no name, two equal names (the later one). Nothing when the
// styles can be written. files[i] is the file box's text ("无" for none).
struct BillStyleFault {
    QString text; // "请填写样式名称！" or "样式名称重复！"
    int slot = 0; // 0-based slot whose name takes the focus
};
std::optional<BillStyleFault> checkBillStyles(const QStringList& names, const QStringList& files);
// Writes [Style1] … [Style8] Text and Bill. False when a key could not be written.
bool writeBillStyles(const QString& folder, const QStringList& names, const QStringList& files);
// The templates styles 7 and 8 may use: "*.rmf" of the program folder, sorted, except
// BuyBill.rmf, CustomSaleSum.rmf and GoodsSaleSum.rmf.
QStringList extraBillTemplates(const QString& folder);

// The report data of one sale: RMDS_Master (the sale with its customer and
// CustomShow), RMDS_Detail (its lines with their goods in entry order, row number
// test), LogUserName, the shop lines and HZMoney of the rounded sale amount.
print::ReportData saleBillData(const QSqlDatabase& db, const QString& saleNo, const ShopLines& shop,
                               const QString& userName);
// The sale laid out on a template. Throws print::PrintError or db::DbError.
print::Rendered renderSaleBill(const QSqlDatabase& db, const QString& saleNo, const ShopLines& shop,
                               const QString& userName, const QString& templatePath);

enum class SaleBillOutput { Preview, Print, PrintSilent, Pdf };

// Prints one sale of the program database on the template file (a name in the program
// folder). A missing template gives "不存在报表文件，请到官方网站下载完整版软件安装到原目录。";
// any other failure "您可能没有正确安装打印机！\r\n" + its text (warning). The sale is not
// touched. True when output was made.
bool printSaleBill(QWidget* parent, const QString& saleNo, const QString& templateFile, SaleBillOutput how,
                   const QString& pdfPath = {});
// The sale list's "打印上图送货单": every listed sale in list order on SaleBill.rmf to
// the default printer, no dialog, after "确定要打印上图所示的所有销售单吗？" ("没有记录。"
// when none is listed). The first sale that fails stops the batch with one box saying
// how many were printed. Returns the number printed.
int printSaleBills(QWidget* parent, const QStringList& saleNos);
// "打印设置": the template must exist, then the notice about the default paper and the
// page setup of the template (paper and margins; objects stay where they are).
bool saleBillPageSetup(QWidget* parent, const QString& templateFile);

} // namespace qv::sales
