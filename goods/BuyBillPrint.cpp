/*
 * Builds the printed form of one stored stock-in bill and sends it to a preview, a printer or a
 * PDF file, singly or as a batch. The bill and its lines are read as two datasets, completed with
 * the shop lines and the total, laid out on the template and handed to the chosen output. The
 * window functions check the template and read the shop lines first, then pass both on to the
 * shared output step. They turn exceptions into message boxes, while the data and layout functions
 * let them through to their caller.
 */
#include "BuyBillPrint.h"

#include "AppPaths.h"
#include "Db.h"
#include "MsgBox.h"
#include "PrintOutput.h"
#include "PrintPreview.h"
#include "ProgramDb.h"
#include "Report.h"
#include "Statement.h"

namespace qv::goods {

using namespace Qt::StringLiterals;

namespace {

// The bill with its provider; a bill whose provider is gone still prints.
const db::Statement kBillMaster{"buybill.printMaster",
                                u"select * from S_BuyMaster left join S_GoodsProvider "
                                u"on S_BuyMaster.GProviderID = S_GoodsProvider.GProviderID where S_BuyMaster.BuyNo = ?"};
// The left join keeps a line whose goods row is gone: it prints with empty goods columns instead
// of dropping out of the bill.
const db::Statement kBillLines{
    "buybill.printLines",
    u"select S_BuySlave.BuySlaveID, S_BuySlave.BuyNo, S_BuySlave.GoodsLibId, S_GoodsLib.GoodsNo, S_GoodsLib.GoodsName, "
    u"S_GoodsLib.StrDef1 as GoodsModel, S_GoodsLib.GoodsUnit, S_GoodsLib.GoodsBar, S_BuySlave.BuySlaveAmount, "
    u"S_BuySlave.BuySlavePrice, S_BuySlave.BuySlaveDisCount, S_BuySlave.BuySlaveMoney, S_BuySlave.BuySlaveRemark "
    u"from S_BuySlave left join S_GoodsLib on S_BuySlave.GoodsLibId = S_GoodsLib.GoodsLibId "
    u"where S_BuySlave.BuyNo = ? order by S_BuySlave.BuySlaveID"};
const db::Statement kBillHeader{"buybill.printHeader", u"select BuyMoney, StrDef1 from S_BuyMaster where BuyNo = ?"};

} // namespace

QString buyBillTemplatePath() { return programFolder() + u"BuyBill.rmf"_s; }

// A number that matches no bill raises nothing here: both datasets come out empty, and neither
// HZMoney nor a price format is set.
print::ReportData buyBillData(const QSqlDatabase& db, const QString& buyNo, const ShopLines& shop)
{
    print::ReportData data;
    data.setDataset(u"RMDS_Master"_s, print::DataSet::fromQuery(db, kBillMaster, {buyNo}));
    data.setDataset(u"RMDS_Detail"_s, print::DataSet::fromQuery(db, kBillLines, {buyNo}));
    putShopLines(data, shop);
    QSqlQuery q = db::run(db, kBillHeader, {buyNo});
    if (q.next()) {
        bool ok = false;
        // Read through text so that a null or non-numeric BuyMoney leaves ok false; HZMoney then
        // stays unset instead of showing an amount for 0.
        const double money = q.value(0).toString().trimmed().toDouble(&ok);
        if (ok)
            data.setVariable(u"HZMoney"_s, hzMoney(money));
        // the bill's own price decimals ("0.000" ...) for the price column
        static const QRegularExpression decimals(u"^0\\.0{2,6}$"_s);
        // "0.000" up to "0.000000" replace the format of memoPrice. "0.00" fits the pattern too
        // but is left out, and like "0.0" or an empty text it leaves the template's own format in
        // force.
        const QString fmt = q.value(1).toString();
        if (fmt != u"0.00"_s && decimals.match(fmt).hasMatch())
            data.setFormat(u"memoPrice"_s, fmt);
    }
    return data;
}

print::Rendered renderBuyBill(const QSqlDatabase& db, const QString& buyNo, const ShopLines& shop,
                              const QString& templatePath)
{
    // Loaded before the bill is read, so an unreadable template fails without a query.
    const print::PrintTemplate t = print::loadTemplate(templatePath);
    print::ReportData data = buyBillData(db, buyNo, shop);
    return print::render(t, data);
}

namespace {

// One bill out; failures reported with the window's sentences, or only written into
// failure when the caller reports them itself.
bool outputBill(QWidget* parent, const QString& buyNo, BillOutput how, const ShopLines& shop, const QString& pdfPath,
                QString* failure = nullptr)
{
    const QString path = buyBillTemplatePath();
    if (!print::templateExists(path)) {
        showMessage(print::missingTemplateText(), parent);
        return false;
    }
    try {
        const QSqlDatabase db = programDb();
        print::Rendered doc = renderBuyBill(db, buyNo, shop, path);
        switch (how) {
        case BillOutput::Preview:
            // The callback lays the bill out again from the database and reads the shop lines anew
            // instead of reusing shop, so changes made since the first rendering show up. It holds
            // copies of buyNo and path and therefore does not depend on this function's locals.
            print::previewReport(parent, std::move(doc), [db, buyNo, path] {
                return renderBuyBill(db, buyNo, readShopLines(db), path);
            });
            return true;
        case BillOutput::Print:
            // The last argument is what separates the two printer outputs: true here for Print
            // with its dialog, false below for PrintSilent.
            return print::printReport(doc, parent, true);
        case BillOutput::PrintSilent:
            return print::printReport(doc, parent, false);
        case BillOutput::Pdf:
            print::writePdf(doc, pdfPath);
            return true;
        }
    } catch (const std::exception& e) {
        // Logged in both cases, so the bill number is on record even when the caller shows a
        // single box for a whole batch.
        qCWarning(lcGoods).noquote() << "stock-in bill" << buyNo << "not printed:" << errorText(e);
        if (failure)
            *failure = errorText(e);
        else
            hintWarning(print::printerFailureText() + errorText(e), parent);
    }
    return false;
}

} // namespace

bool printBuyBill(QWidget* parent, const QString& buyNo, BillOutput how, const QString& pdfPath)
{
    if (!print::templateExists(buyBillTemplatePath())) {
        showMessage(print::missingTemplateText(), parent);
        return false;
    }
    ShopLines shop;
    try {
        // Read here and not in outputBill, which takes the shop lines ready made so that a batch
        // can share one reading.
        shop = readShopLines(programDb());
    } catch (const std::exception& e) {
        hintWarning(print::printerFailureText() + errorText(e), parent);
        return false;
    }
    return outputBill(parent, buyNo, how, shop, pdfPath);
}

// Nothing is printed until the list is not empty, the user has agreed, the template exists and the
// shop lines are read; a stop at any of these returns 0.
int printBuyBills(QWidget* parent, const QStringList& buyNos)
{
    if (buyNos.isEmpty()) {
        hintInfo(u"没有记录。"_s, parent);
        return 0;
    }
    if (!askYesNo(u"确定要打印上图所示的所有入库单吗？"_s, parent))
        return 0;
    if (!print::templateExists(buyBillTemplatePath())) {
        showMessage(print::missingTemplateText(), parent);
        return 0;
    }
    ShopLines shop;
    try {
        shop = readShopLines(programDb()); // read once for every bill
    } catch (const std::exception& e) {
        hintWarning(print::printerFailureText() + errorText(e), parent);
        return 0;
    }
    // the first failure stops the batch: one box, not one per bill
    int printed = 0;
    for (const QString& no : buyNos) {
        QString failure;
        // Passing failure keeps outputBill from showing its own box for an exception; the text
        // goes into the batch's box with the count. If the second of three bills fails, printed is
        // 1, the third is not tried and 1 is returned.
        if (!outputBill(parent, no, BillOutput::PrintSilent, shop, {}, &failure)) {
            hintWarning(print::batchFailureText(failure, printed, int(buyNos.size())), parent);
            break;
        }
        ++printed;
    }
    return printed;
}

bool buyBillPageSetup(QWidget* parent)
{
    const QString path = buyBillTemplatePath();
    if (!print::templateExists(path)) {
        showMessage(print::missingTemplateText(), parent);
        return false;
    }
    hintInfo(u"默认的打印纸宽度和高度分别为24厘米和14厘米（标准打印纸尺寸）。\r\n如果您使用的打印纸张的尺寸、页边距与默认的不同，可使用该功能。\r\n操作方法：文件菜单->页面设置，进行相应的调整，设置完毕后保存\r\n退出即可生效。"_s,
             parent);
    try {
        // Works on the same template path that the print functions load, so the setup belongs to
        // the template and not to one bill.
        return print::editPageSetup(parent, path);
    } catch (const std::exception& e) {
        hintWarning(print::printerFailureText() + errorText(e), parent);
        return false;
    }
}

} // namespace qv::goods
