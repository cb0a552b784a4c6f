/*
 * Runs the sale window in two states told apart by m_new: a new sale whose lines are typed,
 * scanned or picked, and a stored sale whose lines are read-only here and changed through separate
 * dialogs. SaleAppend or EditState fills the window first. Typed cells go through typedValue and
 * lineEdited into m_lines, and a changed sum comes back through totalsChanged to the header
 * amounts. saveSale gathers header and grid into a draft, stores it and switches state through
 * showSaved; from then on reloadSavedSale brings the figures from the database. m_stored records
 * that something was written and decides the dialog's result.
 */
#include "EditGoodsSale.h"

#include "BoxColumns.h"
#include "GridEdit.h"
#include "FinanceOpenings.h"
#include "SmsOpenings.h"

#include "AppPaths.h"
#include "BillStyle.h"
#include "BarcodeScanner.h"
#include "Browser.h"
#include "Clock.h"
#include "CustomerRecord.h"
#include "DateBox.h"
#include "Db.h"
#include "GoodsBuyRules.h"
#include "GoodsOpenings.h"
#include "HowSendList.h"
#include "InputBox.h"
#include "LineGrid.h"
#include "ListFile.h"
#include "MainFrameHooks.h"
#include "ModiSaleDetail.h"
#include "MakerSite.h"
#include "Money.h"
#include "MsgBox.h"
#include "Openings.h"
#include "PasswordHash.h"
#include "ProgramDb.h"
#include "RecieveList.h"
#include "Report.h"
#include "RetailConfig.h"
#include "RetailSetup.h"
#include "SaleBillPrint.h"
#include "SaleCopySms.h"
#include "SaleDec.h"
#include "SaleLines.h"
#include "SaleList.h"
#include "SaleMoney.h"
#include "SalePay.h"
#include "SaleRecord.h"
#include "SaleSave.h"
#include "UnitDM.h"
#include "UserSettings.h"
#include "WinMessages.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace qv::sales;

// The sale window constructed last. The constructor sets it without looking at an earlier value,
// so with two windows alive it names the newer one.
TFEditGoodsSale* FEditGoodsSale = nullptr;

namespace {

QString saleMoneyText(double v) { return QString::number(qv::money::SSWR(v), 'f', 2); }

// A true answer from getRightByL counts as a denial here, not as a permission. Without DM_ADOConn
// nothing is denied.
bool rightDenied(const char* right) { return DM_ADOConn && DM_ADOConn->getRightByL(QLatin1StringView(right)); }

// Shows a locked field in the window's button colour and gives it the normal base colour again
// when it is unlocked. Only the Base role of the widget's own palette changes; its other colours
// stay.
void greyBase(QWidget* w, bool grey, const QPalette& window)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, grey ? window.color(QPalette::Button) : window.color(QPalette::Base));
    w->setPalette(pal);
}

} // namespace

// The widgets of the window, filled in by buildControls and buildGrid. The pointers are plain and
// this struct deletes none of them. They are null until those two methods have run, so nothing may
// use them earlier in the constructor.
struct TFEditGoodsSale::Controls {
    QLineEdit* DBE_SaleNo = nullptr;
    qv::ui::DateBox* DTP_SaleDate = nullptr;
    QGroupBox* Dbrg_retail = nullptr;
    QRadioButton* RB_level[3] = {};
    QButtonGroup* levels = nullptr;
    QPushButton* BB_custom = nullptr;
    QLineEdit* DBCB_PID = nullptr;
    QPushButton* BB_selectCustom = nullptr;
    QPushButton* BB_quick = nullptr;
    QPushButton* BB_newCustom = nullptr;
    QLineEdit* DBE_className = nullptr;
    QPushButton* BB_howSend = nullptr;
    QComboBox* DBCB_HowSend = nullptr;
    QPushButton* BB_howPay = nullptr;
    QComboBox* DBCB_HowPay = nullptr;
    QPushButton* BB_whoSale = nullptr;
    QComboBox* DBCB_whoSale = nullptr;
    QLineEdit* DBEdit2 = nullptr;
    QLabel* lblInvoiceDate = nullptr;
    qv::ui::DateBox* DTP_invoiceDate = nullptr;
    QLabel* lblContractNo = nullptr;
    QLineEdit* DBE_contractNo = nullptr;
    QLineEdit* DBE_operator = nullptr;
    QLineEdit* DBE_SaleMoney = nullptr;
    QLineEdit* DBE_RecieveMoney = nullptr;
    QLabel* lblnotrcv = nullptr;
    QLineEdit* DBE_NotRecieveMoney = nullptr;
    QPushButton* BB_sendDate = nullptr;
    qv::ui::DateBox* DTP_SendDate = nullptr;
    QLabel* lblIsPay = nullptr;
    QWidget* p_card = nullptr;
    QLineEdit* DBE_cardKind = nullptr;
    QLineEdit* DBE_remainMoney = nullptr;
    QLineEdit* DBE_decMoney = nullptr;
    QPushButton* BB_dec = nullptr;
    QComboBox* cbbRPStyle = nullptr;
    QPushButton* BB_modify = nullptr;
    QPushButton* BB_saveModify = nullptr;
    QPushButton* BB_recieveList = nullptr;
    QPushButton* BB_fee = nullptr;
    QPushButton* BB_setup = nullptr;
    QPushButton* BB_tools = nullptr;
    QMenu* PM_tools = nullptr;
    QAction* N_express = nullptr;
    QAction* N_track = nullptr;
    QAction* N_sms = nullptr;
    QPushButton* BB_help = nullptr;
    QPushButton* BB_batch = nullptr;
    QPushButton* BB_history = nullptr;
    qv::grid::LineGrid* DBGE_Slave = nullptr;
    QLabel* lblGridHint = nullptr;
    QMenu* PM_new = nullptr;
    QAction* N_add = nullptr;
    QAction* N_delete = nullptr;
    QAction* N_multi = nullptr;
    QMenu* PM_saved = nullptr;
    QAction* N_addSaled = nullptr;
    QAction* N_modiSaled = nullptr;
    QAction* N_delSaled = nullptr;
    QPushButton* BB_save = nullptr;
    QPushButton* BB_preview = nullptr;
    QPushButton* BB_print = nullptr;
    QPushButton* BB_savePrint = nullptr;
    QPushButton* BB_printSetup = nullptr;
    QLabel* lblDefaultRP = nullptr;
    // Starts with the built-in styles, so styleTemplate has a table to search even before
    // loadBillStyles replaces it.
    qv::sales::BillStyleSlots styles = qv::sales::builtInBillStyles();
    QPushButton* BB_close = nullptr;
    qv::customers::CustomerRecord customer; // the loaded one while customId() >= 0
};

// Leaves a window that has its controls and lists but no sale yet; SaleAppend or EditState has to
// follow. The controls come first, because the scan filter, the pick lists and the style list all
// work on widgets that buildControls creates.
TFEditGoodsSale::TFEditGoodsSale(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    setObjectName(u"FEditGoodsSale"_s);
    setWindowTitle(u"商品销售登记"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    FEditGoodsSale = this;
    buildControls();
    // The filter reports a scanned code as a WM_SALE_BARCODE message to this window; event() takes
    // it from there and hands the code to scanned().
    m_scan = new qv::scan::ScanFilter(this, qv::WM_SALE_BARCODE, qv::scan::billRules());
    m_scan->setSkipDateBoxes(true);
    m_scan->exclude(d->DBEdit2);
    // the remark column takes free text: a scanner's code typed there stays there
    m_scan->setSkipWhen([this](QWidget* w) {
        auto* view = d->DBGE_Slave->view();
        // The editor of an open cell is a child widget of the view and has the focus itself while
        // text is typed, so the view alone would not be enough to recognise typing in the remark
        // column.
        return (w == view || view->isAncestorOf(w)) && d->DBGE_Slave->currentColumn() == colRemark;
    });
    const QString folder = qv::programFolder();
    qv::picklist::reloadCombo(d->DBCB_HowSend, folder + u"saleSend.ini"_s);
    qv::picklist::reloadCombo(d->DBCB_HowPay, folder + u"salePay.ini"_s);
    qv::picklist::reloadCombo(d->DBCB_whoSale, TFSaleList::listPath());
    // Sorts the entries in the combo's model only; the list file keeps its own order.
    d->DBCB_whoSale->model()->sort(0);
    loadBillStyles();
    // Uses the remembered position only if the list has it: with five styles 0 to 4 are taken and
    // 7 leaves nothing selected. Without a remembered value the choice made by loadBillStyles
    // stays. The handler is connected after this, so restoring the style does not write it back.
    if (const auto remembered = qv::sales::readRememberedStyle(folder))
        d->cbbRPStyle->setCurrentIndex(*remembered >= 0 && *remembered < d->cbbRPStyle->count() ? *remembered : -1);
    // a style chosen while the window is shown is the next window's first
    connect(d->cbbRPStyle, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Changes made before the window is shown, such as the defaults SaleAppend applies, are
        // not remembered. A style that applyLevelDefaults sets after a click on a price level is,
        // because the window is visible by then.
        if (isVisible() && index >= 0)
            qv::sales::writeRememberedStyle(qv::programFolder(), index);
    });
    resize(1100, 720);
}

TFEditGoodsSale::~TFEditGoodsSale()
{
    // A newer window may have taken the pointer over; then it must keep pointing there.
    if (FEditGoodsSale == this)
        FEditGoodsSale = nullptr;
}

qv::grid::LineGrid* TFEditGoodsSale::lineGrid() const { return d->DBGE_Slave; }
QString TFEditGoodsSale::saleNo() const { return d->DBE_SaleNo->text(); }
// checkedId() is -1 while no button is checked; that counts as level 0, retail.
int TFEditGoodsSale::level() const { return qMax(0, d->levels->checkedId()); }

// Creates the widgets first and lays them out at the end, so the order of creation is free except
// where one block uses what an earlier one made. The buttons are connected here; which of them can
// be used is decided later by SaleAppend and showSaved.
void TFEditGoodsSale::buildControls()
{
    using qv::ui::make;
    auto label = [this](const QString& text) { return new QLabel(text, this); };
    // Makes an amount field. It is read-only because its text is derived: from the lines and the
    // completion date in a new sale, from the stored header in a saved one.
    auto money = [this](const char* name) {
        auto* e = make<QLineEdit>(this, name);
        e->setReadOnly(true);
        e->setAlignment(Qt::AlignRight);
        return e;
    };
    d->DBE_SaleNo = make<QLineEdit>(this, "DBE_SaleNo");
    d->DBE_SaleNo->setReadOnly(true);
    d->DTP_SaleDate = qv::ui::makeDateBox(this, "DTP_SaleDate", u"销售日期"_s, qv::ui::DateBox::Kind::DateTime);
    d->Dbrg_retail = make<QGroupBox>(this, "Dbrg_retail", u"价格"_s);
    d->levels = new QButtonGroup(this);
    auto* levelRow = new QHBoxLayout(d->Dbrg_retail);
    const char* levelNames[] = {"RB_retail", "RB_whole", "RB_big"};
    const QString levelCaptions[] = {u"零售"_s, u"批发"_s, u"大客户"_s};
    for (int i = 0; i < 3; ++i) {
        d->RB_level[i] = make<QRadioButton>(d->Dbrg_retail, levelNames[i], levelCaptions[i]);
        // The button ids are the price levels used throughout: 0 retail, 1 wholesale, 2 big
        // customer. level() returns this id and the draft stores it, so the order of the three
        // names must not change.
        d->levels->addButton(d->RB_level[i], i);
        levelRow->addWidget(d->RB_level[i]);
    }
    // idClicked comes from a user's click, not from setChecked. A level set by code therefore
    // brings no defaults with it: SaleAppend and SetCustomId call applyLevelDefaults themselves,
    // and EditState leaves it out so the stored sale's texts stay.
    connect(d->levels, &QButtonGroup::idClicked, this, [this](int id) {
        setLevel(id);
        applyLevelDefaults(id);
    });

    d->BB_custom = make<QPushButton>(this, "BB_custom", u"客户"_s);
    d->DBCB_PID = make<QLineEdit>(this, "DBCB_PID");
    d->DBCB_PID->setReadOnly(true);
    d->BB_selectCustom = make<QPushButton>(this, "BB_selectCustom", u"选择客户"_s);
    d->BB_quick = make<QPushButton>(this, "BB_quick", u"快选&K"_s);
    d->BB_newCustom = make<QPushButton>(this, "BB_newCustom", u"录入新客户"_s);
    d->BB_newCustom->setToolTip(
        u"录入新客户按钮用于快速录入新客户主要信息，如果需要录入新客户详细信息，请在客户管\r\n理或者销售登记窗口中点选择客户按钮后弹出的客户列表中右键点新增。修改和保存修改按\r\n钮用于修改已保存的销售单的主表数据（销售商品明细列表之上的部分），如果要修改商品\r\n明细，请在销售商品明细列表中（该窗口的下半部分）右键进行修改。"_s);
    d->DBE_className = make<QLineEdit>(this, "DBE_className");
    d->DBE_className->setReadOnly(true);
    connect(d->BB_custom, &QPushButton::clicked, this, &TFEditGoodsSale::BB_customClick);
    connect(d->BB_selectCustom, &QPushButton::clicked, this, &TFEditGoodsSale::BB_customClick);

    // Makes a button and the editable combo beside it in one call. The button is returned, while
    // the combo goes into the Controls member passed by reference.
    auto pick = [this](const char* button, const QString& caption, const char* combo, QComboBox*& box) {
        auto* b = make<QPushButton>(this, button, caption);
        box = make<QComboBox>(this, combo);
        box->setEditable(true);
        box->setMinimumWidth(130);
        return b;
    };
    d->BB_howSend = pick("BB_howSend", u"送货方式"_s, "DBCB_HowSend", d->DBCB_HowSend);
    d->BB_howPay = pick("BB_howPay", u"付款方式"_s, "DBCB_HowPay", d->DBCB_HowPay);
    d->BB_whoSale = pick("BB_whoSale", u"业务归属"_s, "DBCB_whoSale", d->DBCB_whoSale);
    qv::ui::bindColumn(d->DBCB_HowSend, u"S_SaleMaster"_s, u"HowSend"_s, u"送货方式"_s);
    qv::ui::bindColumn(d->DBCB_HowPay, u"S_SaleMaster"_s, u"HowPay"_s, u"付款方式"_s);
    qv::ui::bindColumn(d->DBCB_whoSale, u"S_SaleMaster"_s, u"StrDef2"_s, u"业务归属"_s);
    connect(d->BB_howSend, &QPushButton::clicked, this, &TFEditGoodsSale::BB_howSendClick);
    connect(d->BB_howPay, &QPushButton::clicked, this, &TFEditGoodsSale::BB_howPayClick);
    connect(d->BB_whoSale, &QPushButton::clicked, this, &TFEditGoodsSale::BB_whoSaleClick);

    d->DBEdit2 = make<QLineEdit>(this, "DBEdit2");
    qv::ui::bindColumn(d->DBEdit2, u"S_SaleMaster"_s, u"SaleRemark"_s, u"备注"_s);
    d->lblInvoiceDate = make<QLabel>(this, "lblInvoiceDate", u"开票日期"_s);
    d->DTP_invoiceDate = qv::ui::makeDateBox(this, "DTP_invoiceDate", u"开票日期"_s);
    d->lblContractNo = make<QLabel>(this, "lblContractNo", u"合同编号"_s);
    d->DBE_contractNo = make<QLineEdit>(this, "DBE_contractNo");
    qv::ui::bindColumn(d->DBE_contractNo, u"S_SaleMaster"_s, u"CONTRACTNO"_s, u"合同编号"_s);
    d->DBE_operator = make<QLineEdit>(this, "DBE_operator");
    d->DBE_operator->setReadOnly(true);
    d->DBE_SaleMoney = money("DBE_SaleMoney");
    d->DBE_RecieveMoney = money("DBE_RecieveMoney");
    d->DBE_NotRecieveMoney = money("DBE_NotRecieveMoney");
    d->lblnotrcv = make<QLabel>(this, "lblnotrcv", u"未收金额"_s);
    // Only a change while the window is visible counts, so filling in a stored sale before it is
    // shown leaves the flag alone. done() reads the flag to decide whether the customer's
    // directory is worked out again.
    connect(d->DBE_RecieveMoney, &QLineEdit::textChanged, this, [this] {
        if (isVisible())
            m_rcvMoneyChanged = true;
    });
    d->BB_sendDate = make<QPushButton>(this, "BB_sendDate", u"完成收款日期"_s);
    d->DTP_SendDate = qv::ui::makeDateBox(this, "DTP_SendDate", u"完成收款日期"_s, qv::ui::DateBox::Kind::DateTime);
    connect(d->DTP_SendDate, &qv::ui::DateBox::dateEdited, this, &TFEditGoodsSale::sendDateChanged);
    connect(d->BB_sendDate, &QPushButton::clicked, this, &TFEditGoodsSale::BB_sendDateClick);
    d->lblIsPay = make<QLabel>(this, "lblIsPay", u"已完成"_s);

    d->p_card = make<QWidget>(this, "p_card");
    auto* card = new QHBoxLayout(d->p_card);
    card->setContentsMargins(0, 0, 0, 0);
    d->DBE_cardKind = make<QLineEdit>(d->p_card, "DBE_cardKind");
    d->DBE_remainMoney = make<QLineEdit>(d->p_card, "DBE_remainMoney");
    d->DBE_decMoney = make<QLineEdit>(d->p_card, "DBE_decMoney");
    for (QLineEdit* e : {d->DBE_cardKind, d->DBE_remainMoney, d->DBE_decMoney})
        e->setReadOnly(true);
    d->BB_dec = make<QPushButton>(d->p_card, "BB_dec", u"扣款"_s);
    card->addWidget(new QLabel(u"会员卡类型"_s, d->p_card));
    card->addWidget(d->DBE_cardKind);
    card->addWidget(new QLabel(u"储值余额"_s, d->p_card));
    card->addWidget(d->DBE_remainMoney);
    card->addWidget(new QLabel(u"本单扣款"_s, d->p_card));
    card->addWidget(d->DBE_decMoney);
    card->addWidget(d->BB_dec);
    // textChanged also follows setText from code, so loading a customer or a sale shows or hides
    // the card panel without a further call. The text has to match exactly; BB_decClick tests for
    // the same one.
    connect(d->DBE_cardKind, &QLineEdit::textChanged, this,
            [this](const QString& t) { d->p_card->setVisible(t == u"充值扣款"_s); });

    d->cbbRPStyle = make<QComboBox>(this, "cbbRPStyle");
    d->lblDefaultRP = make<QLabel>(this, "lblDefaultRP", u"<a href=\"#\">默认报表</a>"_s);
    connect(d->lblDefaultRP, &QLabel::linkActivated, this, &TFEditGoodsSale::lblDefaultRPClick);
    d->BB_modify = make<QPushButton>(this, "BB_modify", u"修改"_s);
    d->BB_saveModify = make<QPushButton>(this, "BB_saveModify", u"保存修改"_s);
    d->BB_recieveList = make<QPushButton>(this, "BB_recieveList", u"收款明细"_s);
    d->BB_fee = make<QPushButton>(this, "BB_fee", u"费用"_s);
    d->BB_setup = make<QPushButton>(this, "BB_setup", u"设置"_s);
    d->BB_tools = make<QPushButton>(this, "BB_tools", u"小工具"_s);
    d->PM_tools = new QMenu(this);
    d->N_express = qv::ui::action(d->PM_tools, "N_express", u"打印快递单"_s, this, &TFEditGoodsSale::N_expressClick);
    d->N_track = qv::ui::action(d->PM_tools, "N_track", u"跟踪提醒"_s, this, &TFEditGoodsSale::N_trackClick);
    d->N_sms = qv::ui::action(d->PM_tools, "N_sms", u"发短信"_s, this, &TFEditGoodsSale::N_smsClick);
    d->BB_tools->setMenu(d->PM_tools);
    d->BB_help = make<QPushButton>(this, "BB_help", u"如何快速录入销售商品"_s);
    d->BB_batch = make<QPushButton>(this, "BB_batch", u"批量折扣"_s);
    d->BB_history = make<QPushButton>(this, "BB_history", u"历销"_s);
    connect(d->BB_modify, &QPushButton::clicked, this, &TFEditGoodsSale::BB_modifyClick);
    connect(d->BB_saveModify, &QPushButton::clicked, this, &TFEditGoodsSale::BB_saveModifyClick);
    connect(d->BB_setup, &QPushButton::clicked, this, &TFEditGoodsSale::BB_setupClick);
    connect(d->BB_help, &QPushButton::clicked, this, &TFEditGoodsSale::BB_helpClick);

    d->BB_save = make<QPushButton>(this, "BB_save", u"保存(&S)"_s);
    d->BB_preview = make<QPushButton>(this, "BB_preview", u"打印预览"_s);
    d->BB_print = make<QPushButton>(this, "BB_print", u"打印(&P)"_s);
    d->BB_savePrint = make<QPushButton>(this, "BB_savePrint", u"保存并打印F9"_s);
    d->BB_printSetup = make<QPushButton>(this, "BB_printSetup", u"打印设置"_s);
    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(d->BB_save, &QPushButton::clicked, this, &TFEditGoodsSale::BB_saveClick);
    connect(d->BB_preview, &QPushButton::clicked, this, &TFEditGoodsSale::BB_previewClick);
    connect(d->BB_print, &QPushButton::clicked, this, &TFEditGoodsSale::BB_printClick);
    connect(d->BB_savePrint, &QPushButton::clicked, this, &TFEditGoodsSale::BB_savePrintClick);
    connect(d->BB_printSetup, &QPushButton::clicked, this, &TFEditGoodsSale::BB_printSetupClick);
    // F9 anywhere in the window saves and prints; Ctrl+1 copies a saved sale's lines
    auto* f9 = new QShortcut(QKeySequence(Qt::Key_F9), this);
    f9->setContext(Qt::WindowShortcut);
    connect(f9, &QShortcut::activated, this, &TFEditGoodsSale::BB_savePrintClick);
    auto* copy = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_1), this);
    copy->setContext(Qt::WindowShortcut);
    // The shortcut exists in both states of the window; copySaleLines itself turns a new sale
    // away.
    connect(copy, &QShortcut::activated, this, &TFEditGoodsSale::copySaleLines);
    connect(d->BB_recieveList, &QPushButton::clicked, this, &TFEditGoodsSale::BB_recieveListClick);
    connect(d->BB_fee, &QPushButton::clicked, this, &TFEditGoodsSale::BB_feeClick);
    connect(d->BB_dec, &QPushButton::clicked, this, &TFEditGoodsSale::BB_decClick);
    connect(d->BB_quick, &QPushButton::clicked, this, &TFEditGoodsSale::BB_quickClick);
    connect(d->BB_newCustom, &QPushButton::clicked, this, &TFEditGoodsSale::BB_newCustomClick);
    connect(d->BB_batch, &QPushButton::clicked, this, &TFEditGoodsSale::BB_batchClick);
    connect(d->BB_history, &QPushButton::clicked, this, &TFEditGoodsSale::BB_historyClick);

    // Has to run before the layouts below, which place both the grid and the hint label that
    // buildGrid creates.
    buildGrid();

    auto* header = new QGridLayout;
    header->addWidget(label(u"销售单号"_s), 0, 0);
    header->addWidget(d->DBE_SaleNo, 0, 1);
    header->addWidget(label(u"销售日期"_s), 0, 2);
    header->addWidget(d->DTP_SaleDate, 0, 3);
    header->addWidget(d->Dbrg_retail, 0, 4, 1, 2);
    header->addWidget(label(u"单据样式"_s), 0, 6);
    auto* styleRow = new QHBoxLayout;
    styleRow->addWidget(d->cbbRPStyle, 1);
    styleRow->addWidget(d->lblDefaultRP);
    header->addLayout(styleRow, 0, 7);
    header->addWidget(d->BB_custom, 1, 0);
    auto* customRow = new QHBoxLayout;
    customRow->addWidget(d->DBCB_PID, 1);
    customRow->addWidget(d->BB_selectCustom);
    customRow->addWidget(d->BB_quick);
    customRow->addWidget(d->BB_newCustom);
    header->addLayout(customRow, 1, 1, 1, 3);
    header->addWidget(label(u"所属目录"_s), 1, 4);
    header->addWidget(d->DBE_className, 1, 5);
    header->addWidget(label(u"录入员"_s), 1, 6);
    header->addWidget(d->DBE_operator, 1, 7);
    header->addWidget(d->BB_howSend, 2, 0);
    header->addWidget(d->DBCB_HowSend, 2, 1);
    header->addWidget(d->BB_howPay, 2, 2);
    header->addWidget(d->DBCB_HowPay, 2, 3);
    header->addWidget(d->BB_whoSale, 2, 4);
    header->addWidget(d->DBCB_whoSale, 2, 5);
    header->addWidget(d->lblContractNo, 2, 6);
    header->addWidget(d->DBE_contractNo, 2, 7);
    header->addWidget(label(u"备注"_s), 3, 0);
    header->addWidget(d->DBEdit2, 3, 1, 1, 3);
    header->addWidget(d->lblInvoiceDate, 3, 4);
    header->addWidget(d->DTP_invoiceDate, 3, 5);
    header->addWidget(label(u"销售金额"_s), 4, 0);
    header->addWidget(d->DBE_SaleMoney, 4, 1);
    header->addWidget(label(u"已收金额"_s), 4, 2);
    header->addWidget(d->DBE_RecieveMoney, 4, 3);
    header->addWidget(d->lblnotrcv, 4, 4);
    header->addWidget(d->DBE_NotRecieveMoney, 4, 5);
    header->addWidget(d->BB_recieveList, 4, 6);
    header->addWidget(d->BB_fee, 4, 7);
    header->addWidget(d->BB_sendDate, 5, 0);
    auto* payRow = new QHBoxLayout;
    payRow->addWidget(d->DTP_SendDate, 1);
    payRow->addWidget(d->lblIsPay);
    header->addLayout(payRow, 5, 1, 1, 2);
    auto* payHint = make<QLabel>(
        this, "lblPayHint",
        u"小提示：“完成收款日期”是判断是否完成收款的标识，为空，即为未收款。保存后不可修改。后期收款时，点“收款明细”按钮，录入收款金额即可，当销售金额等于已收金额时，“完成收款日期”自动填充为当前日期。"_s);
    payHint->setWordWrap(true);
    header->addWidget(payHint, 5, 3, 1, 5);

    auto* tools = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{d->BB_modify, d->BB_saveModify, d->BB_setup, d->BB_tools,
                                                      d->BB_batch, d->BB_history, d->BB_help})
        tools->addWidget(w);
    tools->addStretch();

    auto* gridTitle = new QHBoxLayout;
    gridTitle->addWidget(make<QLabel>(this, "lblGridTitle", u"销售商品明细表："_s));
    gridTitle->addWidget(make<QLabel>(this, "lblScanHint", u"【小提示：支持条码扫描】"_s));
    gridTitle->addStretch();
    gridTitle->addWidget(d->lblGridHint);

    auto* hints = new QVBoxLayout;
    hints->addWidget(make<QLabel>(
        this, "lblHint1",
        u"小提示：在销售商品明细表中按回车键，焦点移到下一单元格。最后一单元格按回车，插入一新记录。"_s));
    hints->addWidget(make<QLabel>(
        this, "lblHint2",
        u"下箭头也可插入一新记录。或者在上面的销售明细表中，按右键，在弹出菜单中选择删除或新增记录。"_s));

    auto* buttons = new QHBoxLayout;
    buttons->addLayout(hints, 1);
    buttons->addWidget(d->BB_printSetup);
    for (QPushButton* b : {d->BB_save, d->BB_savePrint, d->BB_preview, d->BB_print, d->BB_close})
        buttons->addWidget(b);

    // The row of buttons must stay the last item of this layout, and the layout a QVBoxLayout:
    // showStoredChecks inserts the change panel just before the last item.
    auto* v = new QVBoxLayout(this);
    v->addLayout(header);
    v->addWidget(d->p_card);
    v->addLayout(tools);
    v->addLayout(gridTitle);
    v->addWidget(d->DBGE_Slave, 1);
    v->addLayout(buttons);
}

void TFEditGoodsSale::buildGrid()
{
    d->DBGE_Slave = new qv::grid::LineGrid(this, "DBGE_Slave");
    d->lblGridHint = qv::ui::make<QLabel>(this, "lblGridHint", u"输入拼音简称的一部分按回车，可以快速选择商品。"_s);
    d->lblGridHint->setVisible(false);
    auto* m = d->DBGE_Slave->model();
    // The number of quantity decimals is a setting read from the program folder. Prices start with
    // two decimals and get more when goods or a stored sale call for it, through
    // m_lines->priceDecimals.
    const int quantityDec = qv::goods::quantityDecimals(qv::goods::readAmountDec(qv::programFolder()));
    m->setColumns(saleColumns(quantityDec, 2));
    d->DBGE_Slave->applyColumns();
    // m_lines is given the same model the grid shows, and saveSale reads the lines from that model
    // too. The columns are set before it is handed over.
    m_lines = std::make_unique<SaleLines>(m);
    // The hook sees a typed text before the grid deals with it. True from typedValue means the
    // text is taken care of, false leaves it to the grid.
    m->setEditHook([this](int row, int column, const QString& text) { return typedValue(row, column, text); });
    connect(m, &qv::grid::LineModel::lineEdited, this, &TFEditGoodsSale::lineEdited);
    connect(m, &qv::grid::LineModel::sumsChanged, this, &TFEditGoodsSale::totalsChanged);
    connect(d->DBGE_Slave, &qv::grid::LineGrid::ellipsisClicked, this, &TFEditGoodsSale::ellipsis);
    connect(d->DBGE_Slave, &qv::grid::LineGrid::currentCellChanged, this, [this](int row, int column) {
        d->lblGridHint->setVisible(column == colGoodsName);
        // The flag says that a typed goods number was just found and the name cell need not be
        // visited. Landing on any other column than number or name makes it pointless, so it is
        // dropped.
        if (column != colGoodsName && column != colGoodsNo)
            m_goodsNoFound = false;
        // The flag is cleared before the cursor moves, because setCurrentCell raises this same
        // signal again; the inner call then finds nothing left to do.
        if (column == colGoodsName && m_goodsNoFound) {
            m_goodsNoFound = false;
            d->DBGE_Slave->setCurrentCell(row, colAmount);
        }
    });
    d->PM_new = new QMenu(this);
    d->N_add = qv::ui::action(d->PM_new, "N_add", u"新增"_s, this, &TFEditGoodsSale::N_addClick);
    d->N_delete = qv::ui::action(d->PM_new, "N_delete", u"删除"_s, this, &TFEditGoodsSale::N_deleteClick);
    d->N_multi = qv::ui::action(d->PM_new, "N_multi", u"多选"_s, this, &TFEditGoodsSale::N_multiClick);
    d->PM_saved = new QMenu(this);
    d->N_addSaled = qv::ui::action(d->PM_saved, "N_addSaled", u"追加销售商品"_s, this, &TFEditGoodsSale::N_addSaledClick);
    d->N_modiSaled =
        qv::ui::action(d->PM_saved, "N_modiSaled", u"修改已销售商品"_s, this, &TFEditGoodsSale::N_modiSaledClick);
    d->N_delSaled =
        qv::ui::action(d->PM_saved, "N_delSaled", u"删除已销售商品"_s, this, &TFEditGoodsSale::N_delSaledClick);
    // A new sale starts with this menu; showSaved replaces it with PM_saved, whose actions work on
    // stored lines.
    d->DBGE_Slave->setContextMenu(d->PM_new);
    connect(d->DBGE_Slave, &qv::grid::LineGrid::contextMenuAboutToShow, this, [this] {
        d->N_add->setEnabled(m_new);
        d->N_delete->setEnabled(m_new && d->DBGE_Slave->model()->lineCount() > 0);
    });
}

// ---- settings ----

qv::goods::RetailConfig TFEditGoodsSale::readConfig()
{
    // The settings are read from the program folder on each call, so a change made in the setup
    // dialog is seen without reopening the window. Every call also brings the quantity column to
    // the decimals configured now.
    qv::goods::RetailConfig c = qv::goods::readRetailConfig(qv::programFolder());
    d->DBGE_Slave->model()->setDecimals(colAmount, qv::goods::quantityDecimals(c.amountDec));
    return c;
}

// Puts the configured sending way, payment way and bill style of a price level into the header.
// Level 2 has no such settings and changes none of the three, though readConfig has already
// refreshed the quantity decimals by then. A blank setting leaves the field as it is.
void TFEditGoodsSale::applyLevelDefaults(int level)
{
    const qv::goods::RetailConfig c = readConfig();
    if (level != 0 && level != 1)
        return;
    const qv::goods::SaleDefaults& s = level == 1 ? c.whole : c.retail;
    // A return keeps the sending way that SetReturngoods put in.
    if (!m_return && !s.send.trimmed().isEmpty())
        d->DBCB_HowSend->setCurrentText(s.send);
    if (!s.pay.trimmed().isEmpty())
        d->DBCB_HowPay->setCurrentText(s.pay);
    if (s.defaultStyle >= 0 && s.defaultStyle < d->cbbRPStyle->count())
        d->cbbRPStyle->setCurrentIndex(s.defaultStyle);
}

void TFEditGoodsSale::applyLabels(int level)
{
    const qv::goods::RetailConfig c = readConfig();
    // Level 0 uses the retail style; levels 1 and 2 both use the wholesale one. So a level 2 sale
    // gets a style here although applyLevelDefaults has none for it.
    const int style = level == 0 ? c.retail.defaultStyle : c.whole.defaultStyle;
    if (style >= 0 && style < d->cbbRPStyle->count())
        d->cbbRPStyle->setCurrentIndex(style);
    // A configured caption is used only when the general switch and its own switch are on and its
    // text is not blank. In each other case the built-in wording stays, so no button can end up
    // without a caption.
    auto caption = [&c](const qv::goods::CaptionSwitch& s, const QString& own) {
        return c.useTitle && s.on && !s.text.trimmed().isEmpty() ? s.text : own;
    };
    d->BB_howSend->setText(caption(c.howSend, u"送货方式"_s));
    d->BB_howPay->setText(caption(c.howPay, u"付款方式"_s));
    d->BB_whoSale->setText(caption(c.whoSale, u"业务归属"_s));
    d->lblContractNo->setText(caption(c.contractNo, u"合同编号"_s));
    d->lblInvoiceDate->setText(caption(c.voiceDate, u"开票日期"_s));
    d->DBGE_Slave->applyColumns();
}

// Keeps the checked button and m_lines->level in step. Only the level is recorded: lines that are
// already entered are not priced again here.
void TFEditGoodsSale::setLevel(int level)
{
    if (auto* b = d->levels->button(level))
        b->setChecked(true);
    m_lines->level = level;
}

// ---- entry points ----

void TFEditGoodsSale::SaleAppend(const QString& sCustomId)
{
    m_new = true;
    // Retail is applied first as a base. A customer found below brings in the customer's own
    // level, which overwrites only the fields it has a setting for.
    setLevel(0);
    applyLevelDefaults(0);
    d->DTP_SaleDate->setDateTime(qv::Clock::now());
    d->DBE_operator->setText(DM_ADOConn ? DM_ADOConn->GetLogUserName() : QString());
    bool ok = false;
    const int id = sCustomId.trimmed().toInt(&ok);
    // Blank text or text that is no whole number starts the sale without a customer; one can be
    // picked later, at the latest when saving.
    if (!sCustomId.trimmed().isEmpty() && ok) {
        loadCustomer(id);
        if (m_customId >= 0) {
            setLevel(d->customer.myInt1);
            applyLevelDefaults(d->customer.myInt1);
            // Needs m_customId, which loadCustomer has set, so it cannot move in front of that
            // call.
            loadLastPrices();
        }
    }
    d->DBE_cardKind->setText(m_customId >= 0 ? d->customer.alarmContent : QString());
    d->p_card->setVisible(true); // shown when the window opens
    applyLabels(0);
    try {
        // This number is only a preview. The valid one comes back from saveNewSale and is put into
        // the field by showSaved, so a failure here is logged and entry goes on.
        d->DBE_SaleNo->setText(previewSaleNo(qv::programDb(), qv::Clock::today()));
    } catch (const qv::db::DbError& e) {
        qCWarning(lcSales) << "no sale number preview:" << e.text();
    }
    auto* m = d->DBGE_Slave->model();
    m->clearLines();
    // A new sale opens with one empty line to type in. It has to exist before the cursor can be
    // set to row 0.
    m->appendLine();
    d->DBGE_Slave->setCurrentCell(0, colGoodsNo);
    d->BB_modify->setEnabled(false);
    d->BB_saveModify->setEnabled(false);
    // receipts, fees, the deduction and the bill belong to a saved sale
    for (QPushButton* b : {d->BB_recieveList, d->BB_fee, d->BB_dec, d->BB_preview, d->BB_print})
        b->setEnabled(false);
    // the paid state: L21 keeps a new sale unpaid
    if (rightDenied("L21")) {
        // An empty completion date is what marks a sale as unpaid. Clearing and locking the field
        // therefore keeps it unpaid whatever the default setting says.
        d->DTP_SendDate->setDateTime({});
        d->DTP_SendDate->setEnabled(false);
        greyBase(d->DTP_SendDate, true, palette());
    } else if (!qv::goods::startsUnpaid(qv::programFolder(), qv::goods::PaidDefault::Sale)) {
        d->DTP_SendDate->setDateTime(qv::Clock::now());
    }
    // Comes after the date is settled in whichever way, because the received and the open amount
    // follow from it.
    sendDateChanged();
}

void TFEditGoodsSale::SetReturngoods()
{
    // From now on applyLevelDefaults leaves the sending way alone, so "退货单" survives a change of
    // the price level. The flag also goes into the draft as returnBill when the sale is saved.
    m_return = true;
    setWindowTitle(u"商品退货登记，请注意销售数量必须为负数！"_s);
    d->DBCB_HowSend->setCurrentText(u"退货单"_s);
    d->DBCB_HowSend->setEnabled(false);
    d->BB_howSend->setEnabled(false);
    for (QPushButton* b : {d->BB_custom, d->BB_selectCustom, d->BB_quick})
        b->setEnabled(false);
}

// Gives a new sale its customer, with the customer's card kind, price level and last prices. Text
// that is no number is ignored, and so is a call for a saved sale, whose customer is not changed
// here.
void TFEditGoodsSale::SetCustomId(const QString& sId)
{
    bool ok = false;
    const int id = sId.trimmed().toInt(&ok);
    if (!ok || !m_new)
        return;
    loadCustomer(id);
    if (m_customId < 0)
        return;
    d->DBE_cardKind->setText(d->customer.alarmContent);
    setLevel(d->customer.myInt1);
    applyLevelDefaults(d->customer.myInt1);
    loadLastPrices(); // lines already entered keep their prices
}

// Reads a customer into d->customer and refreshes the fields shown from it. Price level, card kind
// and last prices are left to the callers, since EditState takes level and card kind from the
// stored sale instead.
void TFEditGoodsSale::loadCustomer(int id)
{
    bool found = false;
    try {
        d->customer = qv::customers::loadCustomer(qv::programDb(), id, &found);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcSales, this, u"无法读取客户。"_s, e);
        return;
    }
    // Only a customer that does not exist gives -1. After a read error the method has already
    // returned, and the former id, record and fields stay together unchanged.
    m_customId = found ? id : -1;
    const QString show = found ? d->customer.customCompany + d->customer.customName : QString();
    d->DBCB_PID->setText(show);
    m_lines->customerText = show;
    d->DBE_remainMoney->setText(found ? saleMoneyText(d->customer.remainMoney) : QString());
    QString dir;
    if (found)
        try {
            // The directory name is for display only, so a failure to read it just leaves the
            // field empty.
            dir = directoryName(qv::programDb(), d->customer.nodeId);
        } catch (const qv::db::DbError&) {
        }
    d->DBE_className->setText(dir);
}

void TFEditGoodsSale::loadLastPrices()
{
    // Cleared before anything else, so the prices of the former customer cannot be used for the
    // new one, even if the read below fails.
    m_lines->lastPrices.clear();
    if (m_customId < 0)
        return;
    try {
        m_lines->lastPrices = qv::sales::loadLastPrices(qv::programDb(), m_customId);
    } catch (const qv::db::DbError& e) {
        // the sale goes on without last prices
        qv::hintError(u"数据出错："_s + e.text(), this);
    }
}

// Shows a stored sale. False means that it could not be read or does not exist; the user has been
// told by then, and the window should not be opened.
bool TFEditGoodsSale::EditState(const QString& userTableId)
{
    std::optional<SaleHeader> h;
    try {
        h = loadSaleHeader(qv::programDb(), userTableId);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcSales, this, u"无法读取销售单。"_s, e);
        return false;
    }
    if (!h) {
        qv::hintWarning(u"该销售单不存在！"_s, this);
        return false;
    }
    setWindowTitle(u"查看销售登记单"_s);
    // Keeps the header as it was read. BB_saveModifyClick hands it over together with the edited
    // one, so it must be set before any field can be changed.
    m_loadedHeader = qv::sales::headerEditOf(*h);
    d->DBE_SaleNo->setText(h->saleNo);
    d->DTP_SaleDate->setDateTime(h->saleDate);
    if (h->customId >= 0)
        loadCustomer(h->customId);
    d->DBCB_HowSend->setCurrentText(h->howSend);
    d->DBCB_HowPay->setCurrentText(h->howPay);
    d->DBCB_whoSale->setCurrentText(h->salesman);
    // The card kind is the one stored with the sale, not the customer's present one. Setting it
    // also shows or hides the card panel.
    d->DBE_cardKind->setText(h->cardKind);
    d->DBE_operator->setText(h->operatorName);
    d->DBEdit2->setText(h->remark);
    d->DTP_invoiceDate->setDateTime(h->invoiceDate);
    d->DBE_contractNo->setText(h->contractNo);
    d->DTP_SendDate->setDateTime(h->sendDate);
    // The amounts are shown as stored and not summed from the lines. showSaved ends entry mode
    // before it fills the grid, so they are not overwritten by a new sum.
    d->DBE_SaleMoney->setText(saleMoneyText(h->saleMoney));
    d->DBE_RecieveMoney->setText(saleMoneyText(h->recieveMoney));
    d->DBE_NotRecieveMoney->setText(saleMoneyText(h->notRecieveMoney));
    d->DBE_decMoney->setText(saleMoneyText(h->decMoney));
    showFees(h->saleNo);
    setLevel(h->level);
    applyLabels(h->level);
    // Has to happen before showSaved, because showLines gives the price column the decimals found
    // in m_lines.
    if (!h->priceFormat.isEmpty() && h->priceFormat != u"0.00"_s)
        m_lines->priceDecimals = qv::goods::formatDecimals(h->priceFormat);
    // showSaved attaches the menu for stored lines, so the check that takes the menu away again
    // must come after it.
    showSaved(h->saleNo);
    // a user rightDenied L22 changes no line of a saved sale he opens
    if (rightDenied("L22"))
        d->DBGE_Slave->setContextMenu(nullptr);
    return true;
}

// Turns the window from entry to viewing a stored sale. EditState uses it for a sale just opened
// and saveSale for one just stored, so it must work on a window in either state.
void TFEditGoodsSale::showSaved(const QString& saleNo)
{
    // Cleared first, because showLines empties and refills the model: with m_new still set,
    // totalsChanged would answer by writing the header amounts.
    m_new = false;
    d->DBE_SaleNo->setText(saleNo);
    d->BB_save->setEnabled(false);
    d->BB_modify->setEnabled(true);
    d->BB_saveModify->setEnabled(false);
    for (QPushButton* b : {d->BB_recieveList, d->BB_fee, d->BB_dec, d->BB_preview, d->BB_print})
        b->setEnabled(true);
    d->Dbrg_retail->setEnabled(false);
    for (QPushButton* b : {d->BB_quick, d->BB_newCustom, d->BB_history, d->BB_batch})
        b->setVisible(false);
    lockHeader(true);
    // The completion date is locked here and not in lockHeader, so BB_modifyClick, which unlocks
    // through lockHeader, cannot open it for typing. Later receipts change it through the receipt
    // list.
    d->DTP_SendDate->setEnabled(false);
    greyBase(d->DTP_SendDate, true, palette());
    d->BB_sendDate->setEnabled(false);
    d->DBGE_Slave->setContextMenu(d->PM_saved);
    showLines(saleNo);
    showPaidState();
}

// Locks or opens the header fields that BB_saveModifyClick writes back. The price level belongs to
// them too, but its group box is switched by the callers, and the completion date is left out on
// purpose.
void TFEditGoodsSale::lockHeader(bool locked)
{
    for (QWidget* w : std::initializer_list<QWidget*>{d->DTP_SaleDate, d->DBCB_HowSend, d->DBCB_HowPay,
                                                      d->DBCB_whoSale, d->DBEdit2, d->DTP_invoiceDate,
                                                      d->DBE_contractNo}) {
        w->setEnabled(!locked);
        greyBase(w, locked, palette());
    }
    for (QPushButton* b : {d->BB_howSend, d->BB_howPay, d->BB_whoSale})
        b->setEnabled(!locked);
}

// Replaces what the grid holds with the lines stored for the sale, all cells closed to typing. It
// can be called again after each change, since the model is emptied first.
void TFEditGoodsSale::showLines(const QString& saleNo)
{
    auto* m = d->DBGE_Slave->model();
    for (int c : {colGoodsNo, colGoodsName, colAmount, colPrice, colDiscount, colMoney, colPoint, colRemark}) {
        m->setColumnReadOnly(c, true, true);
        m->setColumnEllipsis(c, false);
    }
    m->setReadOnly(true);
    m->clearLines();
    m->setDecimals(colPrice, m_lines->priceDecimals);
    try {
        for (const StoredSaleLine& l : loadSaleLines(qv::programDb(), saleNo)) {
            const int row = m->appendLine();
            // The row keeps the id of its stored line. openLineEditor, N_delSaledClick and
            // reloadSavedSale find the line by this id and not by its position.
            m->setValue(row, field::saleSlaveId, l.saleSlaveId);
            m->setValue(row, field::goodsId, l.goodsLibId);
            m->setValue(row, field::goodsNo, l.goodsNo);
            m->setValue(row, field::goodsBar, l.goodsBar);
            m->setValue(row, field::goodsName, l.goodsName);
            m->setValue(row, field::size, l.goodsSize);
            m->setValue(row, field::unit, l.goodsUnit);
            m->setValue(row, field::amount, l.amount);
            m->setValue(row, field::price, l.price);
            m->setValue(row, field::discount, l.discount);
            m->setValue(row, field::money, l.money);
            m->setValue(row, field::point, l.point);
            m->setValue(row, field::remark, l.remark);
            m->setValue(row, field::cost, l.cost);
        }
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcSales, this, u"无法读取销售明细。"_s, e);
    }
    d->DBGE_Slave->applyColumns();
}

// ---- header buttons ----

void TFEditGoodsSale::BB_customClick()
{
    // One button with two meanings: in a new sale it picks the customer, in a stored one it opens
    // the editor for the customer the sale has. Closing the picker without a choice keeps the
    // present customer.
    if (m_new) {
        const auto r = qv::openWindow(
            qv::OpenCustomerList{.picker = qv::OpenCustomerList::Picker::Customer, .locate = m_customId}, this);
        if (r.picked)
            SetCustomId(QString::number(r.picked->customId));
        return;
    }
    if (m_customId >= 0)
        qv::openWindow(qv::OpenCustomerEditor{.customId = m_customId, .caption = u"编辑客户资料"_s}, this);
}

void TFEditGoodsSale::BB_modifyClick()
{
    // Opens the header for changes; the lines and the completion date stay closed.
    // BB_saveModifyClick does nothing unless this flag is set.
    m_headerEditing = true;
    lockHeader(false);
    d->Dbrg_retail->setEnabled(true);
    d->BB_saveModify->setEnabled(true);
}

void TFEditGoodsSale::BB_saveModifyClick()
{
    if (!m_headerEditing || !qv::ui::DateBox::checkAll(this))
        return;
    SaleHeaderEdit e;
    e.saleDate = d->DTP_SaleDate->dateTime();
    e.howSend = d->DBCB_HowSend->currentText();
    e.howPay = d->DBCB_HowPay->currentText();
    e.salesman = d->DBCB_whoSale->currentText();
    e.remark = d->DBEdit2->text();
    e.invoiceDate = d->DTP_invoiceDate->dateTime();
    e.contractNo = d->DBE_contractNo->text();
    e.level = level();
    try {
        // Both headers are passed so that only what differs is written. A false result means there
        // is no such sale; it is thrown as a DbError so that both failures end in the same
        // message.
        if (!saveSaleHeaderEdit(qv::programDb(), saleNo(), m_loadedHeader, e))
            throw qv::db::DbError(u"该销售单不存在！"_s);
    } catch (const qv::db::DbError& err) {
        qv::messageBox(this, u"修改出错！\n\r\n\r"_s + err.text(), u"提示"_s, qv::MbIcon::Error);
        return; // the header stays in edit mode
    }
    // The saved values become the base for the next change in this window; with the old ones a
    // second save would compare against a header that is no longer stored.
    m_loadedHeader = e;
    qv::hintInfo(u"修改生效。"_s, this);
    m_headerEditing = false;
    lockHeader(true);
    d->BB_saveModify->setEnabled(false);
    d->Dbrg_retail->setEnabled(false);
    m_stored = true;
}

void TFEditGoodsSale::BB_sendDateClick() { qv::openWindow(qv::OpenSaveConfirm{.buyOrPay = 0}, this); }

void TFEditGoodsSale::BB_setupClick()
{
    qv::ui::Modal<TFRetailSetup> w(this);
    // Takes over captions and bill style after the setup was confirmed. The sending and payment
    // ways already chosen for this sale are not replaced.
    if (w.exec() == QDialog::Accepted)
        applyLabels(level());
}

void TFEditGoodsSale::BB_howSendClick()
{
    TFHowSendList::editList(this, qv::programFolder() + u"saleSend.ini"_s, u"编辑送货方式"_s, d->DBCB_HowSend);
}

void TFEditGoodsSale::BB_howPayClick()
{
    TFHowSendList::editList(this, qv::programFolder() + u"salePay.ini"_s, u"编辑付款方式"_s, d->DBCB_HowPay);
}

void TFEditGoodsSale::BB_whoSaleClick()
{
    qv::ui::Modal<TFSaleList> w(this);
    if (w.exec() == QDialog::Accepted) {
        qv::picklist::reloadCombo(d->DBCB_whoSale, TFSaleList::listPath());
        d->DBCB_whoSale->model()->sort(0);
    }
}

void TFEditGoodsSale::BB_helpClick() { qv::openInBrowser(qv::makerPage(u"help/quicksale.htm"_s)); }

void TFEditGoodsSale::N_expressClick()
{
    if (m_customId < 0) {
        qv::hintWarning(u"请选择客户！"_s, this);
        return;
    }
    const qv::customers::CustomerRecord& c = d->customer;
    // The customer's city is handed over twice, as the destination of the waybill and as the city
    // of the receiver.
    qv::openWindow(qv::OpenPrintExpress{.receiver = qv::WaybillReceiver{.customName = c.customName,
                                                                        .destination = c.customCity,
                                                                        .customProvince = c.customProvince,
                                                                        .customCity = c.customCity,
                                                                        .companyAddress = c.companyAddress,
                                                                        .customCompany = c.customCompany,
                                                                        .contactTel = c.contactTel,
                                                                        .mobileNo = c.mobileNo}},
                   this);
}

void TFEditGoodsSale::N_trackClick()
{
    if (m_customId < 0) {
        qv::hintWarning(u"请选择客户！"_s, this);
        return;
    }
    // The customer is read again only if the contact window reports a result, so that fields shown
    // here follow what was entered there.
    if (qv::openWindow(qv::OpenContactRecord{.customId = m_customId, .caption = u"添加客户跟踪记录"_s}, this))
        loadCustomer(m_customId);
}

// ---- paid state and totals ----

void TFEditGoodsSale::sendDateChanged()
{
    // A new sale is either fully paid or fully open. With a total of 120.00 and a completion date
    // the amounts become 120.00 received and 0.00 open; without a date it is the other way round.
    // A saved sale keeps its stored amounts, which may lie in between after part payments.
    if (m_new) {
        const QString total = d->DBE_SaleMoney->text().isEmpty() ? u"0.00"_s : d->DBE_SaleMoney->text();
        const bool open = d->DTP_SendDate->isEmpty();
        d->DBE_RecieveMoney->setText(open ? u"0.00"_s : total);
        d->DBE_NotRecieveMoney->setText(open ? total : u"0.00"_s);
    }
    showPaidState();
}

void TFEditGoodsSale::showPaidState()
{
    d->lblIsPay->setText(d->DTP_SendDate->isEmpty() ? u"未完成"_s : u"已完成"_s);
    // Reads the amount back from the field, so the field has to be set before this runs. Only a
    // positive amount is red: 30.00 open is, while 0.00 and the negative amount of a return are
    // not.
    const bool owing = d->DBE_NotRecieveMoney->text().toDouble() > 0;
    QPalette pal = d->lblnotrcv->palette();
    pal.setColor(QPalette::WindowText, owing ? QColor(Qt::red) : palette().color(QPalette::WindowText));
    d->lblnotrcv->setPalette(pal);
}

// Follows each change of the sums with the new total. For a saved sale it does nothing, so filling
// the grid leaves the stored amounts in place.
void TFEditGoodsSale::totalsChanged()
{
    if (!m_new)
        return;
    d->DBE_SaleMoney->setText(saleMoneyText(m_lines->total()));
    // The received and open amounts are taken from the total's text, so they must be renewed after
    // it.
    sendDateChanged();
}

// Entry point of the discount calculator: m_lines spreads the new total over the lines. A saved
// sale is left alone.
void TFEditGoodsSale::setNewMoney(double dMoney)
{
    if (m_new)
        m_lines->batchDiscount(dMoney);
}

// ---- the lines ----

std::optional<SaleGoods> TFEditGoodsSale::readGoods(int goodsLibId)
{
    // An empty result means the user has been told already, either of the read error or of the
    // goods that do not exist. Callers can simply stop without a message of their own.
    std::optional<SaleGoods> g;
    try {
        g = loadSaleGoods(qv::programDb(), goodsLibId);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcSales, this, u"无法读取商品。"_s, e);
        return std::nullopt;
    }
    if (!g)
        qv::hintWarning(u"该商品不存在！"_s, this);
    return g;
}

// Opens the goods list as a picker and returns the goods chosen, or nothing when it is closed
// without a choice. While it is open m_filling keeps typedValue from starting a second look-up for
// the cell the focus has just left; the guard puts the flag back on each way out.
std::optional<int> TFEditGoodsSale::pickGoods(const qv::OpenGoodsLibrary& open)
{
    const QScopedValueRollback filling(m_filling, true);
    qv::OpenGoodsLibrary picker = open;
    picker.picker = true;
    const auto r = qv::openWindow(picker, this);
    if (!r.picked)
        return std::nullopt;
    return r.goodsLibId;
}

// Fills a line with goods and moves on to nextColumn. If the goods cannot be read, line and cursor
// stay as they were.
void TFEditGoodsSale::putGoodsOnLine(int row, int goodsLibId, int nextColumn)
{
    const std::optional<SaleGoods> g = readGoods(goodsLibId);
    if (!g)
        return;
    // Moving the cursor can close an open cell and send its text through typedValue. With the flag
    // set that text is not looked up, so it cannot replace the goods just put in.
    const QScopedValueRollback filling(m_filling, true);
    if (m_lines->setGoods(row, *g))
        d->DBGE_Slave->model()->setDecimals(colPrice, m_lines->priceDecimals);
    d->DBGE_Slave->setCurrentCell(row, nextColumn);
}

// Goes back to the number cell in both cases, also when it was a name that was not found.
void TFEditGoodsSale::failLookUp(int row, const QString& text)
{
    qv::hintWarning(text, this);
    d->DBGE_Slave->setCurrentCell(row, colGoodsNo);
}

// Handles typed discounts, amounts, goods numbers and names itself and returns true for them.
// Quantity, price and remark return false, so the grid stores them; quantity and price then come
// back through lineEdited.
bool TFEditGoodsSale::typedValue(int row, int column, const QString& text)
{
    if (column == colDiscount) {
        // A discount outside the range is refused, with the cursor put back on it. That is
        // stricter than for a typed amount below, whose implied discount only brings a warning.
        if (m_lines->typeDiscount(row, text) == Edit::DiscountOutOfRange) {
            qv::hintWarning(discountRangeText(), this);
            d->DBGE_Slave->setCurrentCell(row, colDiscount);
        }
        return true;
    }
    if (column == colMoney) {
        // Blank text passes this test and goes on to typeAmount, which has to deal with it.
        if (!text.trimmed().isEmpty() && !qv::grid::readCellNumber(text))
            return false; // no number: the grid refuses it naming the column
        if (m_lines->typeAmount(row, text) == Edit::ImpliedDiscountOutOfRange)
            qv::hintWarning(impliedDiscountText(), this);
        return true;
    }
    if (column != colGoodsNo && column != colGoodsName)
        return false;
    const QString t = text.trimmed();
    const QString shown = d->DBGE_Slave->model()->value(row, column == colGoodsNo ? field::goodsNo : field::goodsName)
                              .toString();
    // Three cases need no search: goods are being filled in by code, a search is already running,
    // or the text is blank or unchanged. Leaving a number cell without typing ends here and costs
    // no query.
    if (m_filling || m_lookingUp || t.isEmpty() || t == shown)
        return true; // nothing to look up; the cell keeps the goods it has
    // Messages and pickers opened by the search take the focus, which can send the same cell's
    // text here again. The flag makes that inner call return at once.
    const QScopedValueRollback busy(m_lookingUp, true);
    lookUp(row, column, t);
    return true;
}

// Searches goods by number or name. One clear match fills the line directly; otherwise the goods
// list opens with the filter the search prepared, and closing it without a choice gives the
// failure text.
void TFEditGoodsSale::lookUp(int row, int column, const QString& text)
{
    LookUp l;
    try {
        l = column == colGoodsNo ? lookUpNumber(qv::programDb(), text) : lookUpName(qv::programDb(), text);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcSales, this, u"无法查找商品。"_s, e);
        return;
    }
    if (l.kind == LookUp::Kind::Set) {
        // A name that was found leads straight to the quantity. A number leads to the name cell
        // first, and the lines below pass the cursor on, since the name is known by then.
        putGoodsOnLine(row, l.goodsLibId, column == colGoodsNo ? colGoodsName : colAmount);
        if (column == colGoodsNo && d->DBGE_Slave->currentColumn() != colAmount)
            m_goodsNoFound = true; // the name cell is passed over to the quantity
        if (column == colGoodsNo)
            d->DBGE_Slave->setCurrentCell(row, colAmount);
        return;
    }
    if (const auto picked = pickGoods(l.picker))
        putGoodsOnLine(row, *picked, colAmount);
    else
        failLookUp(row, l.failText);
}

// The button in a number or name cell. The list opens at the goods the line has already when it
// was pressed in the number cell. Unlike after a failed search, closing the list gives no message
// and does not move the cursor.
void TFEditGoodsSale::ellipsis(int row, int column)
{
    if (!m_new || row < 0 || (column != colGoodsNo && column != colGoodsName))
        return;
    qv::OpenGoodsLibrary open{.singleRow = true, .search = true};
    if (column == colGoodsNo)
        open.locate = d->DBGE_Slave->model()->value(row, field::goodsNo).toString();
    if (const auto picked = pickGoods(open))
        putGoodsOnLine(row, *picked, colAmount);
}


// Receives the code the scan filter reports. The cast is valid only after isMessage has confirmed
// the kind of event; everything else goes on to QDialog.
bool TFEditGoodsSale::event(QEvent* e)
{
    if (qv::isMessage(e, qv::WM_SALE_BARCODE)) {
        scanned(static_cast<qv::WinMessageEvent*>(e)->payload.toString());
        return true;
    }
    return QDialog::event(e);
}

// Adds a scanned code to a new sale; a scan over a saved sale is ignored. Several goods for one
// code lead to the picker, and an unknown code or a closed picker leaves the lines as they are.
void TFEditGoodsSale::scanned(const QString& code)
{
    if (!m_new || code.isEmpty())
        return;
    auto* grid = d->DBGE_Slave;
    // the cell the burst began in holds its text from before the burst again: it is
    // closed first, so it cannot write that text over the line the scan changes
    grid->commitEdit();
    LookUp l;
    try {
        l = lookUpBar(qv::programDb(), code);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcSales, this, u"无法查找商品。"_s, e);
        return;
    }
    // Valid only for a direct match; when the picker was needed the id is replaced by the one
    // chosen there.
    int id = l.goodsLibId;
    if (l.kind == LookUp::Kind::NotFound) {
        qv::hintWarning(l.failText, this);
        return;
    }
    if (l.kind == LookUp::Kind::Picker) {
        const auto picked = pickGoods(l.picker);
        if (!picked)
            return;
        id = *picked;
    }
    const std::optional<SaleGoods> g = readGoods(id);
    if (!g)
        return;
    const QScopedValueRollback filling(m_filling, true);
    // The line used may differ from the current one, so the cursor follows the row that comes back
    // and not the row it was on.
    const int row = m_lines->scanned(*g, grid->currentRow());
    grid->model()->setDecimals(colPrice, m_lines->priceDecimals);
    grid->setCurrentCell(row, colAmount);
    // After a scan that began in a header field the focus moves to the grid, so the quantity can
    // be typed at once.
    grid->view()->setFocus();
}

// Runs after the grid has stored a value and lets m_lines bring the rest of the line in step.
// Discount and amount need no branch, because typedValue has dealt with them before.
void TFEditGoodsSale::lineEdited(int row, const QString& f)
{
    if (f.compare(field::amount, Qt::CaseInsensitive) == 0)
        m_lines->quantityTyped(row);
    else if (f.compare(field::price, Qt::CaseInsensitive) == 0)
        m_lines->priceTyped(row);
}

void TFEditGoodsSale::N_addClick()
{
    if (m_new)
        d->DBGE_Slave->appendAndGo(colGoodsNo);
}

void TFEditGoodsSale::N_deleteClick()
{
    const int row = d->DBGE_Slave->currentRow();
    if (m_new && row >= 0)
        d->DBGE_Slave->model()->removeLine(row);
}

// ---- showing and closing ----

void TFEditGoodsSale::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
    // A sale opened with its customer known can start at once with the first goods number. Without
    // a customer the focus is left where Qt puts it.
    if (m_new && m_customId >= 0) {
        d->DBGE_Slave->setCurrentCell(0, colGoodsNo);
        d->DBGE_Slave->view()->setFocus();
    }
}

// The close button and Escape both go through reject() and end here. The code passed in is
// ignored: the result is Accepted as soon as something was stored, so closing a sale after adding
// a line still tells the caller that data changed.
void TFEditGoodsSale::done(int r)
{
    Q_UNUSED(r);
    d->BB_close->setFocus(); // a cell being typed is taken first
    d->DBGE_Slave->commitEdit();
    if (m_new) {
        // Leaving without calling QDialog::done keeps the window open with its lines.
        if (qv::messageBox(this, u"销售单没有保存，确定要退出吗？"_s, u"提示"_s, qv::MbIcon::Warning,
                           qv::MbButtons::YesNo)
            != qv::MbResult::Yes)
            return;
    } else if (m_rcvMoneyChanged && m_customId >= 0 && DM_ADOConn && DM_ADOConn->GetDirAutoOrNot()) {
        QString msg;
        if (DM_ADOConn->DoAutoDir(m_customId, msg) && !msg.isEmpty())
            qv::hintInfo(msg, this);
    }
    QDialog::done(m_stored ? QDialog::Accepted : QDialog::Rejected);
}

// ---- the save and the changes of a saved sale ----

void TFEditGoodsSale::BB_saveClick() { saveSale(false); }

// Adds sending way, payment way and salesman typed by hand to their list files, so that they can
// be chosen next time.
void TFEditGoodsSale::addToPickLists()
{
    // before any check, so a save that stops later has still extended the lists
    const QString folder = qv::programFolder();
    const std::pair<QComboBox*, QString> lists[] = {{d->DBCB_HowSend, folder + u"saleSend.ini"_s},
                                                    {d->DBCB_HowPay, folder + u"salePay.ini"_s},
                                                    {d->DBCB_whoSale, TFSaleList::listPath()}};
    for (const auto& [box, file] : lists) {
        const QString t = box->currentText().trimmed();
        // MatchFixedString ignores upper and lower case: with "EMS" in the list, a typed "ems" is
        // not added as a second entry.
        if (t.isEmpty() || box->findText(t, Qt::MatchFixedString) >= 0)
            continue;
        // The file is read again instead of writing the combo's entries, so the order in the file
        // and entries added since the combo was filled are kept.
        QStringList items = qv::loadListFile(file);
        items.append(t);
        if (qv::saveListFile(file, items))
            qv::picklist::reloadCombo(box, file);
    }
}

// Checks, stores and then shows the new sale; true means that it is stored. BB_savePrintClick
// relies on that to print only stored sales. With silent set just the final success message is
// left out; warnings and errors still appear.
bool TFEditGoodsSale::saveSale(bool silent)
{
    if (!m_new)
        return false;
    addToPickLists();
    if (!qv::ui::DateBox::checkAll(this))
        return false;
    // The customer list is opened once for the user. BB_customClick returns nothing, so the id is
    // tested again afterwards to see whether a customer was picked.
    if (m_customId < 0) {
        qv::hintWarning(u"请选择客户！"_s, this);
        BB_customClick();
        if (m_customId < 0) {
            qv::hintWarning(u"请点击左边蓝色的“客户”选择客户。"_s, this);
            return false;
        }
    }
    auto* grid = d->DBGE_Slave;
    if (!grid->commitEdit())
        return false; // a typed text was refused: told, and back in its cell
    const auto* m = grid->model();
    SaleDraft draft;
    draft.saleDate = d->DTP_SaleDate->dateTime();
    draft.customId = m_customId;
    draft.customName = d->customer.customCompany + d->customer.customName;
    draft.howSend = d->DBCB_HowSend->currentText();
    draft.howPay = d->DBCB_HowPay->currentText();
    draft.salesman = d->DBCB_whoSale->currentText();
    draft.cardKind = d->DBE_cardKind->text();
    draft.operatorName = d->DBE_operator->text();
    draft.remark = d->DBEdit2->text();
    draft.contractNo = d->DBE_contractNo->text();
    draft.invoiceDate = d->DTP_invoiceDate->dateTime();
    draft.sendDate = d->DTP_SendDate->dateTime();
    draft.level = level();
    draft.priceFormat = qv::goods::decimalsFormat(m_lines->priceDecimals);
    draft.returnBill = m_return;
    // Each grid row goes into the draft, empty ones too. That keeps the index in draft.lines equal
    // to the grid row, which the cursor jump to a faulty line below depends on.
    for (int row = 0; row < m->lineCount(); ++row) {
        SaleLineDraft l;
        bool ok = false;
        const int id = m->value(row, field::goodsId).toInt(&ok);
        l.goodsLibId = ok && id > 0 ? id : -1;
        l.goodsName = m->value(row, field::goodsName).toString();
        l.size = m->value(row, field::size).toString();
        // Quantity, price and cost stay optional so that the checks can tell an empty cell from a
        // zero. Amount and points count as 0 when there is no number.
        l.amount = readNumber(m->value(row, field::amount));
        l.price = readNumber(m->value(row, field::price));
        l.discount = m->value(row, field::discount).toString();
        l.money = readNumber(m->value(row, field::money)).value_or(0);
        l.point = readNumber(m->value(row, field::point)).value_or(0);
        l.remark = m->value(row, field::remark).toString();
        l.cost = readNumber(m->value(row, field::cost));
        draft.lines.push_back(std::move(l));
    }
    // the lines are examined from the first: one warning per line without cost on
    // every attempt (unless ProfitChk is on), up to the first line that fails
    const auto fault = checkSaleLines(draft);
    if (!qv::goods::readRetailConfig(qv::programFolder()).profitChk)
        for (int i : uncostedLines(draft)) {
            if (fault && i >= fault->line)
                break;
            qv::hintWarning(costMissingText(draft.lines[size_t(i)].goodsName, draft.lines[size_t(i)].size), this);
        }
    if (fault) {
        qv::hintWarning(fault->text, this);
        // A negative line means the fault lies in no particular row, so there is no cell to go to.
        if (fault->line >= 0) {
            grid->setCurrentCell(fault->line, fault->column);
            grid->view()->setFocus();
        }
        return false;
    }

    SaleSaveResult r;
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The guard is destroyed when the try block is left, also by an exception, so the normal
        // cursor is back before the error message opens.
        const QScopeGuard restore([] { QApplication::restoreOverrideCursor(); });
        r = saveNewSale(qv::programDb(), draft, qv::Clock::now());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcSales, this, u"无法保存。"_s, e);
        return false; // the window stays unsaved with its lines
    }
    // This outcome and the next one stored nothing. m_new stays set, so the lines can still be
    // changed and saved again.
    if (r.outcome == SaleSaveResult::Outcome::Busy) {
        qv::hintWarning(saleBusyText(), this);
        return false;
    }
    if (r.outcome == SaleSaveResult::Outcome::NumbersUsedUp) {
        qv::hintWarning(saleNumbersUsedUpText(), this);
        return false;
    }
    if (!silent)
        qv::hintInfo(u"保存完成！"_s, this);
    m_stored = true;
    // the header as this save stored it: a later "保存修改" writes what differs from it
    m_loadedHeader = SaleHeaderEdit{draft.saleDate,   draft.howSend,     draft.howPay,     draft.salesman,
                                    draft.remark,     draft.invoiceDate, draft.contractNo, draft.level};
    // Puts in the number the sale was really stored under, which can differ from the previewed
    // one. Everything after this works on the stored sale and reads its number from that field.
    showSaved(r.saleNo);
    d->BB_fee->setText(u"费用(0元)"_s);
    // Replaces the amounts worked out while typing with the stored ones, together with the
    // completion date.
    reloadSavedSale(-1);
    qv::mainframe::setIsNeedSave(true);
    showStoredChecks(r.saleNo);
    return true;
}

// Compares the stored total with the stored lines right after a save, has the totals recomputed if
// they differ, and opens the change panel for a paid sale. The warnings come last, so the panel is
// already there behind them.
void TFEditGoodsSale::showStoredChecks(const QString& saleNo)
{
    std::optional<StoredSaleCheck> c;
    try {
        c = checkStoredSale(qv::programDb(), saleNo);
        // c keeps the figures from before the recomputation. The warning at the end is therefore
        // still given after the totals were computed again.
        if (c && c->moneyDiffers()) {
            recomputeSaleTotals(qv::programDb(), saleNo, qv::Clock::now());
            reloadSavedSale(-1);
        }
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcSales, this, QString(), e);
        return;
    }
    if (!d->DTP_SendDate->isEmpty()) {
        // The panel is created the first time it is needed, since a sale that is not paid at once
        // does not use it.
        if (!m_change) {
            m_change = qv::ui::make<QWidget>(this, "p_change");
            auto* row = new QHBoxLayout(m_change);
            row->setContentsMargins(0, 0, 0, 0);
            auto* due = qv::ui::make<QLineEdit>(m_change, "edtDue");
            auto* given = qv::ui::make<QLineEdit>(m_change, "edtGiven");
            auto* back = qv::ui::make<QLineEdit>(m_change, "edtChange");
            due->setReadOnly(true);
            back->setReadOnly(true);
            for (QLineEdit* e : {due, given, back})
                e->setAlignment(Qt::AlignRight);
            QFont big = font();
            big.setPointSize(big.pointSize() + 6);
            big.setBold(true);
            for (QLineEdit* e : {due, given, back})
                e->setFont(big);
            row->addWidget(new QLabel(u"应收"_s, m_change));
            row->addWidget(due);
            row->addWidget(new QLabel(u"收款"_s, m_change));
            row->addWidget(given);
            row->addWidget(new QLabel(u"找零"_s, m_change));
            row->addWidget(back);
            connect(given, &QLineEdit::textChanged, this, [due, back](const QString& t) {
                // With 87.50 due, 100 typed shows 12.50 back and 50 shows -37.50. Text that is no
                // number empties the field instead of showing a wrong amount.
                bool ok = false;
                const double v = t.trimmed().toDouble(&ok);
                back->setText(ok ? saleMoneyText(v - due->text().toDouble()) : QString());
            });
            // Puts the panel directly above the row of buttons, which is the last item of the
            // window's layout.
            if (auto* v = qobject_cast<QVBoxLayout*>(layout()))
                v->insertWidget(v->count() - 1, m_change);
            resize(width(), height() + 48);
        }
        // The amount due is the sum of the stored lines; the grid's own total stands in only when
        // the check returned no figures.
        m_change->findChild<QLineEdit*>(u"edtDue"_s)->setText(saleMoneyText(c ? c->lineSum : m_lines->total()));
        m_change->show();
        m_change->findChild<QLineEdit*>(u"edtGiven"_s)->setFocus();
    }
    if (!c)
        return;
    if (c->moneyDiffers())
        qv::hintWarning(u"销售金额计算出错，请核对！"_s, this);
    if (c->profitDiffers())
        qv::hintWarning(profitMismatchText(*c), this);
}

// Brings date, amounts and lines back to what is stored after a change. A goToSlaveId of 0 or more
// puts the cursor on that line; -1 leaves it alone. If the header cannot be read, the window keeps
// what it shows.
void TFEditGoodsSale::reloadSavedSale(int goToSlaveId)
{
    std::optional<SaleHeader> h;
    try {
        h = loadSaleHeader(qv::programDb(), saleNo());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcSales, this, u"无法读取销售单。"_s, e);
        return;
    }
    if (!h)
        return;
    d->DTP_SendDate->setDateTime(h->sendDate);
    d->DBE_SaleMoney->setText(saleMoneyText(h->saleMoney));
    d->DBE_RecieveMoney->setText(saleMoneyText(h->recieveMoney));
    d->DBE_NotRecieveMoney->setText(saleMoneyText(h->notRecieveMoney));
    // The price decimals can only grow here: with 3 in use, a stored format with 2 leaves 3, so no
    // digit of a price already shown disappears.
    if (!h->priceFormat.isEmpty())
        m_lines->priceDecimals = qMax(m_lines->priceDecimals, qv::goods::formatDecimals(h->priceFormat));
    showLines(saleNo());
    showPaidState();
    if (goToSlaveId < 0)
        return;
    auto* m = d->DBGE_Slave->model();
    for (int row = 0; row < m->lineCount(); ++row)
        if (m->value(row, field::saleSlaveId).toInt() == goToSlaveId)
            d->DBGE_Slave->setCurrentCell(row, colGoodsNo);
}

// Passes the change of the sale's sums on to the database. Exceptions are not caught here, so the
// caller has to handle them, and the price column is widened only after the write went through. A
// format with 3 decimals widens a column of 2; the reverse changes nothing.
void TFEditGoodsSale::DoMaster(double rPoint, double rMoney, double DProfitMoney, const QString& sDisplayDec)
{
    applySaleChange(qv::programDb(), saleNo(), rPoint, rMoney, DProfitMoney, sDisplayDec);
    const int dec = qv::goods::formatDecimals(sDisplayDec);
    if (dec > m_lines->priceDecimals) {
        m_lines->priceDecimals = dec;
        d->DBGE_Slave->model()->setDecimals(colPrice, dec);
    }
}

// Tells the window which line was just added. openLineEditor reads it after its dialog has closed,
// to put the cursor on that line.
void TFEditGoodsSale::setSlaveId(int iSlaveId) { m_slaveId = iSlaveId; }

// Adds a line to a stored sale or changes the current one, both through the same dialog. Changing
// needs a row with a stored id; adding works on an empty list too.
void TFEditGoodsSale::openLineEditor(bool append)
{
    if (m_new || saleNo().isEmpty())
        return;
    const int row = d->DBGE_Slave->currentRow();
    // A row without a stored id reads as 0, so the test below turns away both that and the -1 for
    // no row.
    const int id = row >= 0 ? d->DBGE_Slave->model()->value(row, field::saleSlaveId).toInt() : -1;
    if (!append && id <= 0)
        return;
    // Reset before each dialog, so an id left from an earlier addition cannot be taken for the new
    // line's.
    m_slaveId = -1;
    qv::ui::Modal<TFModiSaleDetail> w(this);
    w->SetWholeRetailFlag(level());
    w->setWindowTitle(append ? u"追加销售商品"_s : u"修改已销售商品"_s);
    if (append)
        w->AppendSalve(saleNo());
    else if (!w->EditState(QString::number(id)))
        return; // the reason was shown; the line editor closes unshown
    if (!w.exec())
        return;
    m_stored = true;
    qv::mainframe::setIsNeedSave(true);
    reloadSavedSale(append ? m_slaveId : id);
}

void TFEditGoodsSale::N_addSaledClick() { openLineEditor(true); }
void TFEditGoodsSale::N_modiSaledClick() { openLineEditor(false); }

void TFEditGoodsSale::N_delSaledClick()
{
    const int row = d->DBGE_Slave->currentRow();
    if (m_new || row < 0)
        return;
    const int id = d->DBGE_Slave->model()->value(row, field::saleSlaveId).toInt();
    if (id <= 0)
        return;
    if (qv::messageBox(this, u"确定要删除该条记录？"_s, u"提示"_s, qv::MbIcon::Question, qv::MbButtons::YesNo)
        != qv::MbResult::Yes)
        return;
    // The deletion and the message for it share one try block: the success text appears only if
    // deleteSaleLine did not throw.
    try {
        deleteSaleLine(qv::programDb(), id, qv::Clock::now());
        qv::hintInfo(u"删除完成，库存改变。"_s, this);
        qv::mainframe::setIsNeedSave(true);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcSales, this, u"删除出错。"_s, e);
    }
    // either way the window shows the lines and totals as stored
    m_stored = true;
    reloadSavedSale(-1);
}

// ---- receipts, fees and the deduction of a saved sale ----

void TFEditGoodsSale::showFees(const QString& saleNo)
{
    // If the fees cannot be read the button keeps the caption it had.
    try {
        d->BB_fee->setText(saleFeesText(loadSaleFees(qv::programDb(), saleNo)));
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcSales, this, u"更新费用出错！"_s, e);
    }
}

// Opens the fees of a stored sale. EditState comes first because the dialog must not be shown when
// it could not load the sale.
void TFEditGoodsSale::BB_feeClick()
{
    if (m_new)
        return;
    qv::ui::Modal<TFSalePay> w(this);
    if (!w->EditState(saleNo()) || !w.exec())
        return;
    // every payout write has set the sale's fee sum already
    m_stored = true;
    showFees(saleNo());
}

void TFEditGoodsSale::BB_recieveListClick()
{
    if (m_new)
        return;
    std::optional<SaleHeader> h;
    try {
        h = loadSaleHeader(qv::programDb(), saleNo());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcSales, this, u"无法读取销售单。"_s, e);
        return;
    }
    if (!h)
        return;
    // Remembered from before the dialog, so the completion message appears only when this visit
    // brought the date in, not each time the list of a paid sale is opened.
    const bool wasReceived = h->sendDate.isValid();
    qv::ui::Modal<TFRecieveList> w(this);
    w->EditState(saleNo(), qv::money::SSWR(h->saleMoney));
    if (!w.exec())
        return;
    // each receipt written has put the received amount and the completion date right
    m_stored = true;
    // Receipts change the received amount and perhaps the date in the database, not in this
    // window, so both are fetched again before the date is tested.
    reloadSavedSale(-1);
    if (!wasReceived && !d->DTP_SendDate->isEmpty())
        qv::hintInfo(u"收款完成，完成收款时间已自动填写为："_s + qv::formatDateTime(d->DTP_SendDate->dateTime()), this);
}

// Deducts from the stored value of the customer's card for a saved sale. The card kind, the stored
// figures and the password are gone through in that order, and each early return leaves the sale
// unchanged.
void TFEditGoodsSale::BB_decClick()
{
    if (m_new)
        return;
    if (d->DBE_cardKind->text() != u"充值扣款"_s) {
        qv::showMessage(u"会员卡类型为充值扣款，才可以进行扣款操作。"_s, this);
        return;
    }
    if (m_customId < 0)
        return;
    // Header, balance and password are read afresh, because the fields in the window may be older
    // than another change to the same customer.
    std::optional<SaleHeader> h;
    std::optional<double> balance;
    QString cardPass;
    try {
        h = loadSaleHeader(qv::programDb(), saleNo());
        balance = storedBalance(qv::programDb(), m_customId);
        cardPass = storedCardPassword(qv::programDb(), m_customId);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcSales, this, u"无法读取销售单。"_s, e);
        return;
    }
    if (!h || !balance)
        return;
    // CARDPASS holds a salted hash; verifyPassword also opens the plain text an old
    // build left there
    if (!cardPass.isEmpty()) {
        const std::optional<QString> typed = qv::passwordBox(u"密码验证"_s, u"请输入密码："_s, this);
        // Cancelling the prompt gives no value and ends without a message; a wrong password is
        // reported.
        if (!typed)
            return;
        if (!qv::verifyPassword(*typed, cardPass)) {
            qv::showMessage(u"密码错误！"_s, this);
            return;
        }
        // a password kept as plain text by an older build, or hashed with weaker
        // settings, is replaced by a current hash now that it is known
        if (qv::passwordNeedsRehash(cardPass)) {
            // A failure here is only logged: the password was already found right, so the
            // deduction can go on.
            try {
                rehashCardPassword(qv::programDb(), m_customId, cardPass, *typed);
            } catch (const std::exception& e) {
                qCWarning(lcSales) << "card password not rehashed:" << e.what(); // replaced at a later check
            }
        }
    }
    qv::ui::Modal<TFSaleDec> dec(this);
    // Hands over what is still to be deducted. A sale of 200 with 50 already taken gives 150, so a
    // second deduction starts from the rest.
    dec->setDecValue(qv::money::SSWR(h->saleMoney - h->decMoney), *balance, m_customId, saleNo());
    if (!dec.exec())
        return;
    // the header shown no longer matches the stored deduction
    d->BB_modify->setEnabled(false);
    m_stored = true;
    try {
        // Both figures are read back rather than calculated here, so the fields show what the
        // deduction dialog stored.
        if (const auto after = loadSaleHeader(qv::programDb(), saleNo()))
            d->DBE_decMoney->setText(saleMoneyText(after->decMoney));
        if (const auto b = storedBalance(qv::programDb(), m_customId))
            d->DBE_remainMoney->setText(saleMoneyText(*b));
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcSales, this, u"无法读取销售单。"_s, e);
    }
}

// ---- the bill, the after-sale SMS and the copy of the lines ----

void TFEditGoodsSale::loadBillStyles()
{
    // Keeps the position and not the name of the chosen style. If the new list is shorter and the
    // position no longer exists, the choice made below stays.
    const int at = d->cbbRPStyle->currentIndex();
    const qv::sales::BillStyleList list = qv::sales::readBillStyles(qv::programFolder());
    // The table of templates is replaced together with the entries, since styleTemplate looks up
    // an entry's text in it.
    d->styles = list.styles;
    const QSignalBlocker quiet(d->cbbRPStyle); // a reload is no choice of the user's
    d->cbbRPStyle->clear();
    d->cbbRPStyle->addItems(list.entries);
    // Without a list file the third entry is the first choice. With one, Qt selects the first
    // entry when items are added to an empty combo.
    if (!list.fromFile)
        d->cbbRPStyle->setCurrentIndex(2); // "样式1"
    if (at >= 0 && at < d->cbbRPStyle->count())
        d->cbbRPStyle->setCurrentIndex(at);
}

// Finds the template by the text shown in the combo, not by its position, so the entries and
// d->styles have to come from the same list.
QString TFEditGoodsSale::styleTemplate() const
{
    return qv::sales::styleTemplateFile(d->styles, d->cbbRPStyle->currentText());
}

// Prints by sale number, so only a stored sale can be printed; otherwise it returns false. The
// argument must be a SaleBillOutput value cast to int, because it is cast back without a check.
bool TFEditGoodsSale::printBill(int how)
{
    if (m_new || saleNo().isEmpty())
        return false;
    return qv::sales::printSaleBill(this, saleNo(), styleTemplate(), qv::sales::SaleBillOutput(how));
}

void TFEditGoodsSale::BB_previewClick() { printBill(int(qv::sales::SaleBillOutput::Preview)); }

void TFEditGoodsSale::BB_printClick() { printBill(int(qv::sales::SaleBillOutput::Print)); }

void TFEditGoodsSale::BB_savePrintClick()
{
    // a new sale is saved without "保存完成！" and printed only when it was stored
    if (m_new && !saveSale(true))
        return;
    // A sale that was stored before comes here directly. After a save in this call m_new is
    // already cleared, so printBill accepts it.
    printBill(int(qv::sales::SaleBillOutput::PrintSilent));
}

void TFEditGoodsSale::BB_printSetupClick() { qv::sales::saleBillPageSetup(this, styleTemplate()); }

void TFEditGoodsSale::lblDefaultRPClick()
{
    qv::ui::Modal<TFBillStyle> w(this);
    if (w.exec() == QDialog::Accepted)
        loadBillStyles();
}

// Opens the SMS window with a text made from this sale and its customer. It works on what the
// window shows, so a sale that is not saved yet can be used too.
void TFEditGoodsSale::N_smsClick()
{
    if (m_customId < 0) {
        qv::hintWarning(u"请选择客户！"_s, this);
        return;
    }
    const qv::customers::CustomerRecord& c = d->customer;
    qv::sales::AfterSaleSms sms;
    sms.name = c.customName;
    sms.sex = c.customSex;
    sms.position = c.customPosition;
    sms.nowPoint = c.nowPoint;
    // Points and amount are taken from the grid's footer as text, so the message carries the same
    // figures the user sees under the columns.
    sms.points = d->DBGE_Slave->footerText(field::point);
    sms.money = d->DBGE_Slave->footerText(field::money);
    const auto* m = d->DBGE_Slave->model();
    for (int row = 0; row < m->lineCount(); ++row) {
        if (m->value(row, field::goodsName).toString().isEmpty())
            continue; // the empty line a new sale keeps for typing
        // displayText gives the quantity as the cell shows it, with the configured decimals, while
        // the other parts are the plain stored values.
        sms.lines.push_back({m->value(row, field::goodsName).toString(), m->displayText(row, colAmount),
                             m->value(row, field::unit).toString(), m->value(row, field::remark).toString()});
    }
    const QString text = qv::sales::afterSaleSmsText(qv::programFolder(), sms);
    // the sale's customer, whoever else has the number
    qv::openWindow(
        qv::OpenSendOneSms{.caption = u"发送短信"_s, .mobileNo = c.mobileNo, .message = text, .customIds = {m_customId}},
        this);
}

// Copies the lines of a stored sale to the clipboard as text. A new sale or one without lines
// leaves the clipboard untouched and gives no message.
void TFEditGoodsSale::copySaleLines()
{
    const auto* m = d->DBGE_Slave->model();
    if (m_new || m->lineCount() == 0)
        return;
    std::vector<qv::sales::SaleCopyLine> lines;
    lines.reserve(size_t(m->lineCount()));
    // A cell without a readable number is copied as 0, so each row gives a complete entry. The
    // goods are identified by their bar code field, not by their number.
    for (int row = 0; row < m->lineCount(); ++row)
        lines.push_back({m->value(row, field::goodsBar).toString(), readNumber(m->value(row, field::price)).value_or(0),
                         readNumber(m->value(row, field::amount)).value_or(0),
                         readNumber(m->value(row, field::money)).value_or(0),
                         readNumber(m->value(row, field::point)).value_or(0)});
    QGuiApplication::clipboard()->setText(qv::sales::saleCopyText(lines));
    qv::showMessage(u"复制完成。"_s, this);
}
