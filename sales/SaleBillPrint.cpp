/*
 * Prints sale bills and keeps the settings that choose their template. A style name from the sale
 * entry's box becomes a template file through readBillStyles and styleTemplateFile; printSaleBill
 * checks that file name and hands over to outputSale. There renderSaleBill loads the template,
 * fills it with saleBillData and returns the rendered document for preview, printer or PDF.
 * printSaleBills takes the same path for a whole list, with the shop lines read once. The data and
 * rendering functions let exceptions through, and outputSale turns them into a message box or a
 * text for its caller.
 */
#include "SaleBillPrint.h"

#include "AppPaths.h"
#include "Db.h"
#include "IniFile.h"
#include "MsgBox.h"
#include "PrintOutput.h"
#include "PrintPreview.h"
#include "ProgramDb.h"
#include "Report.h"
#include "Statement.h"
#include "UnitDM.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>

namespace qv::sales {

using namespace Qt::StringLiterals;

namespace {

// The sale with its customer. Every column of the sale list's bill print is here
// (S_CustomInfo.*), the sale's own columns first so that names both tables have
// (CustomID, StrDef1 …) read the sale's. A sale whose customer is gone still prints.
const db::Statement kBillMaster{
    "salebill.master",
    u"select S_SaleMaster.*, S_CustomInfo.*, "
    u"(coalesce(S_CustomInfo.CustomCompany, '') || coalesce(S_CustomInfo.CustomName, '')) as CustomShow "
    u"from S_SaleMaster left join S_CustomInfo on S_SaleMaster.CustomID = S_CustomInfo.CustomID "
    u"where S_SaleMaster.SaleNo = ?"};
// The lines as the sale entry shows them (entry order) with their goods, the goods'
// size as GoodsModel and the row number test.
const db::Statement kBillLines{
    "salebill.lines",
    u"select S_SaleSlave.*, S_GoodsLib.*, S_GoodsLib.StrDef1 as GoodsModel, "
    u"row_number() over (order by S_SaleSlave.SaleSlaveID) as test "
    u"from S_SaleSlave join S_GoodsLib on S_SaleSlave.GoodsLibId = S_GoodsLib.GoodsLibId "
    u"where S_SaleSlave.SaleNo = ? order by S_SaleSlave.SaleSlaveID"};
const db::Statement kBillMoney{"salebill.money", u"select SaleMoney from S_SaleMaster where SaleNo = ?"};

const QString kStyleSection = u"Style%1"_s;

} // namespace

// The position in the array is the style's identity: index i belongs to section [Style i+1] of
// BillStyle.ini, readBillStyles patches index 5, and checkBillStyles has its own rule for indexes
// 6 and 7. Reordering the entries would break these.
BillStyleSlots builtInBillStyles()
{
    return {{{u"样式1"_s, u"SaleBill.rmf"_s},
             {u"样式2"_s, u"SaleBill2.rmf"_s},
             {u"样式3"_s, u"SaleBill3.rmf"_s},
             {u"样式4"_s, u"SaleBill4.rmf"_s},
             {u"小票1"_s, u"SmallBill.rmf"_s},
             {u"小票2"_s, u"SmallBill2.rmf"_s},
             {},
             {}}};
}

BillStyleList readBillStyles(const QString& folder)
{
    BillStyleList out;
    out.styles = builtInBillStyles();
    const QString path = folder + u"BillStyle.ini"_s;
    if (!QFileInfo::exists(path)) {
        // The box lists the small bills first, so a position in the box is not a slot index:
        // position 0 is "小票1", which sits in slot 4. That is why templates are looked up by name.
        out.entries = {u"小票1"_s, u"小票2"_s, u"样式1"_s, u"样式2"_s, u"样式3"_s, u"样式4"_s};
        return out;
    }
    out.fromFile = true;
    const IniFile ini(path);
    for (int i = 0; i < 8; ++i) {
        const QString section = kStyleSection.arg(i + 1);
        out.styles[size_t(i)].name = ini.readString(section, u"Text"_s);
        const QString file = ini.readString(section, u"Bill"_s);
        out.styles[size_t(i)].file = file == u"无"_s ? QString() : file;
        // Names are collected before the style 6 fallback below, so that fallback adds nothing to
        // the box; it only helps styleTemplateFile.
        if (!out.styles[size_t(i)].name.isEmpty())
            out.entries << out.styles[size_t(i)].name;
    }
    // style 6 came later than the file: an old file without it still finds its template
    if (out.styles[5].name.isEmpty())
        out.styles[5].name = u"小票2"_s;
    // Tested apart from the name: a style 6 that has a name but "无" as its file also ends up on
    // SmallBill2.rmf.
    if (out.styles[5].file.isEmpty())
        out.styles[5].file = u"SmallBill2.rmf"_s;
    return out;
}

QString styleTemplateFile(const BillStyleSlots& styles, const QString& styleName)
{
    // The first slot of that name decides. If it has no file the default is returned at once,
    // without looking for a later slot of the same name.
    for (const BillStyleSlot& s : styles)
        if (s.name == styleName)
            return s.file.isEmpty() ? u"SaleBill.rmf"_s : s.file;
    return u"SaleBill.rmf"_s;
}

QString rpStylePath(const QString& folder) { return folder + u"RPStyle.ini"_s; }

std::optional<int> readRememberedStyle(const QString& folder)
{
    // Keeps a missing file (nothing) apart from a file without the key, which reads as 0.
    if (!QFileInfo::exists(rpStylePath(folder)))
        return std::nullopt;
    return IniFile(rpStylePath(folder)).readInteger(u"RPStyleSetp"_s, u"DefaultStyle"_s, 0);
}

bool writeRememberedStyle(const QString& folder, int position)
{
    IniFile ini(rpStylePath(folder));
    return ini.writeInteger(u"RPStyleSetp"_s, u"DefaultStyle"_s, position);
}

std::optional<BillStyleFault> checkBillStyles(const QStringList& names, const QStringList& files)
{
    const QString fill = u"请填写样式名称！"_s;
    for (int i = 0; i < 6 && i < names.size(); ++i)
        if (names[i].trimmed().isEmpty())
            return BillStyleFault{fill, i};
    // Styles 7 and 8 may stay unnamed as long as they have no template. A files list shorter than
    // names counts as no file for the rest.
    for (int i = 6; i < 8 && i < names.size(); ++i) {
        const QString file = i < files.size() ? files[i].trimmed() : QString();
        if (!file.isEmpty() && file != u"无"_s && names[i].trimmed().isEmpty())
            return BillStyleFault{fill, i};
    }
    // Each name is compared with the ones before it, so the slot reported is the later of two
    // equals: "A" in slot 1 and "A " in slot 4 give slot 4. Empty names are skipped, otherwise
    // unnamed styles 7 and 8 would count as duplicates.
    for (int i = 1; i < names.size(); ++i) {
        if (names[i].trimmed().isEmpty())
            continue;
        for (int j = 0; j < i; ++j)
            if (names[j].trimmed() == names[i].trimmed())
                return BillStyleFault{u"样式名称重复！"_s, i};
    }
    return std::nullopt;
}

bool writeBillStyles(const QString& folder, const QStringList& names, const QStringList& files)
{
    IniFile ini(folder + u"BillStyle.ini"_s);
    bool ok = true;
    for (int i = 0; i < 8; ++i) {
        const QString section = kStyleSection.arg(i + 1);
        // The write stands before "&& ok" so that it runs even after an earlier one failed; turned
        // round, the first failure would skip all later keys. value(i) yields an empty text when a
        // list has fewer than eight entries.
        ok = ini.writeString(section, u"Text"_s, names.value(i).trimmed()) && ok;
        ok = ini.writeString(section, u"Bill"_s, files.value(i)) && ok;
    }
    return ok;
}

QStringList extraBillTemplates(const QString& folder)
{
    QStringList out;
    // Held in lower case because each found name is lowered before the comparison, so the spelling
    // on disk does not matter.
    const QStringList skip{u"buybill.rmf"_s, u"customsalesum.rmf"_s, u"goodssalesum.rmf"_s};
    for (const QString& f : QDir(folder).entryList({u"*.rmf"_s}, QDir::Files, QDir::Name | QDir::IgnoreCase))
        if (!skip.contains(f.toLower()))
            out << f;
    return out;
}

print::ReportData saleBillData(const QSqlDatabase& db, const QString& saleNo, const ShopLines& shop,
                               const QString& userName)
{
    print::ReportData data;
    data.setDataset(u"RMDS_Master"_s, print::DataSet::fromQuery(db, kBillMaster, {saleNo}));
    data.setDataset(u"RMDS_Detail"_s, print::DataSet::fromQuery(db, kBillLines, {saleNo}));
    data.setVariable(u"LogUserName"_s, userName);
    putShopLines(data, shop);
    // Set empty first, so the variable exists even when the sale is not found or its amount is not
    // a number.
    data.setVariable(u"HZMoney"_s, QString());
    QSqlQuery q = db::run(db, kBillMoney, {saleNo});
    if (q.next()) {
        bool ok = false;
        // Read through text, so an amount stored as text also counts. NULL gives an empty text,
        // the conversion fails and HZMoney stays empty.
        const double money = q.value(0).toString().trimmed().toDouble(&ok);
        if (ok)
            data.setVariable(u"HZMoney"_s, hzMoney(money));
    }
    return data;
}

print::Rendered renderSaleBill(const QSqlDatabase& db, const QString& saleNo, const ShopLines& shop,
                               const QString& userName, const QString& templatePath)
{
    // Loaded before the queries run, so a template that cannot be loaded fails without touching
    // the database.
    const print::PrintTemplate t = print::loadTemplate(templatePath);
    print::ReportData data = saleBillData(db, saleNo, shop, userName);
    return print::render(t, data);
}

namespace {

QString logUserName() { return DM_ADOConn ? DM_ADOConn->GetLogUserName() : QString(); }

// One sale out on an existing template; failures reported with the window's sentences,
// or only written into failure when the caller reports them itself.
bool outputSale(QWidget* parent, const QString& saleNo, const QString& path, SaleBillOutput how,
                const QString& pdfPath, const std::optional<ShopLines>& shop, QString* failure = nullptr)
{
    const QString user = logUserName();
    try {
        const QSqlDatabase db = programDb();
        // A batch passes its shop lines in; a single bill reads them here, inside the try, so a
        // failed read is reported like a failed print.
        print::Rendered doc = renderSaleBill(db, saleNo, shop ? *shop : readShopLines(db), user, path);
        switch (how) {
        case SaleBillOutput::Preview:
            // The callback renders the sale anew, reading its data and the shop lines again, so
            // changes made in the meantime appear. It captures by value and so does not depend on
            // the locals of this function, nor on doc, which has been moved away.
            print::previewReport(parent, std::move(doc), [db, saleNo, user, path] {
                return renderSaleBill(db, saleNo, readShopLines(db), user, path);
            });
            return true;
        case SaleBillOutput::Print:
            return print::printReport(doc, parent, true);
        case SaleBillOutput::PrintSilent:
            return print::printReport(doc, parent, false);
        case SaleBillOutput::Pdf:
            print::writePdf(doc, pdfPath);
            return true;
        }
    } catch (const std::exception& e) {
        qCWarning(lcSales).noquote() << "sale bill" << saleNo << "not printed:" << errorText(e);
        // With a failure pointer no box is shown here; printSaleBills relies on this to show a
        // single box that includes the count printed so far.
        if (failure)
            *failure = errorText(e);
        else
            hintWarning(print::printerFailureText() + errorText(e), parent);
    }
    return false;
}

} // namespace

bool printSaleBill(QWidget* parent, const QString& saleNo, const QString& templateFile, SaleBillOutput how,
                   const QString& pdfPath)
{
    const QString path = programFolder() + templateFile;
    // The name is checked as well as the file, because it is appended to the program folder as it
    // stands. Both failures give the same message.
    if (!print::isPlainTemplateName(templateFile) || !print::templateExists(path)) {
        showMessage(print::missingTemplateText(), parent);
        return false;
    }
    return outputSale(parent, saleNo, path, how, pdfPath, std::nullopt);
}

int printSaleBills(QWidget* parent, const QStringList& saleNos)
{
    if (saleNos.isEmpty()) {
        hintInfo(u"没有记录。"_s, parent);
        return 0;
    }
    if (!askYesNo(u"确定要打印上图所示的所有销售单吗？"_s, parent))
        return 0;
    // The batch has a fixed template; the style chosen in the sale entry plays no part here.
    const QString path = programFolder() + u"SaleBill.rmf"_s;
    if (!print::templateExists(path)) {
        showMessage(print::missingTemplateText(), parent);
        return 0;
    }
    ShopLines shop;
    try {
        shop = readShopLines(programDb()); // read once for every sale
    } catch (const std::exception& e) {
        hintWarning(print::printerFailureText() + errorText(e), parent);
        return 0;
    }
    // the first failure stops the batch: one box, not one per bill
    int printed = 0;
    for (const QString& no : saleNos) {
        QString failure;
        // The bill that fails is not counted: if the third of five fails, printed is 2, and both
        // the message and the return value say so.
        if (!outputSale(parent, no, path, SaleBillOutput::PrintSilent, {}, shop, &failure)) {
            hintWarning(print::batchFailureText(failure, printed, int(saleNos.size())), parent);
            break;
        }
        ++printed;
    }
    return printed;
}

bool saleBillPageSetup(QWidget* parent, const QString& templateFile)
{
    const QString path = programFolder() + templateFile;
    if (!print::isPlainTemplateName(templateFile) || !print::templateExists(path)) {
        showMessage(print::missingTemplateText(), parent);
        return false;
    }
    // The notice comes before the editor opens, since it explains which menu to use there and that
    // the setup must be saved.
    messageBox(parent,
               u"默认的打印纸宽度和高度分别为24厘米和14厘米（标准打印纸尺寸）。\r\n如果您使用的打印纸张的尺寸、页边距与默认的不同，可使用该功能。\r\n操作方法：文件菜单->页面设置，进行相应的调整，设置完毕后保存\r\n退出即可生效。"_s,
               u"提示"_s, MbIcon::Information);
    try {
        return print::editPageSetup(parent, path);
    } catch (const std::exception& e) {
        hintWarning(print::printerFailureText() + errorText(e), parent);
        return false;
    }
}

} // namespace qv::sales
