/*
 * Runs the window in which a stock-in bill is entered, saved, looked at and later changed. It has
 * two states, held in m_new: a new bill lives only in the boxes and the line grid until the save,
 * while a stored bill is locked and each change goes to the database through its own action and is
 * then read back. Goods reach a line by typing, by the picker or by a scan, and all three end in
 * putGoodsOnLine. Edits on a line recompute its money and cost, and the grid's sums then drive the
 * amount boxes. BuyAppend or EditState must be called before the window is shown, and the dialog
 * result tells the opener whether anything was stored.
 */
#include "EditGoodsBuy.h"

#include "BoxColumns.h"
#include "AppPaths.h"
#include "BuyBillPrint.h"
#include "BuyBillRules.h"
#include "BuyPayList.h"
#include "Changes.h"
#include "Clock.h"
#include "UserSettings.h"
#include "DateBox.h"
#include "Db.h"
#include "GoodsBuyRules.h"
#include "GoodsFilter.h"
#include "LineGrid.h"
#include "ModiBuyDetail.h"
#include "Money.h"
#include "MsgBox.h"
#include "Openings.h"
#include "ProgramDb.h"
#include "Report.h"
#include "RetailConfig.h"
#include "SaveConfirm.h"
#include "UnitDM.h"
#include "WinMessages.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using qv::grid::LineColumn;

namespace {

// The line grid's columns, by position.
enum BuyColumn {
    // These positions must match the order in which buildControls appends the columns, because
    // decimals, read-only marks and cursor moves all address columns by these numbers.
    colNo = 0,
    colGoodsNo = 1,
    colGoodsName = 2,
    colSize = 3,
    colUnit = 4,
    colAmount = 5,
    colPrice = 6,
    colCost = 7,
    colMoney = 8,
    colRemark = 9,
    colSaleRemark = 10,
};

// Hidden values riding with each line.
const QString kGoodsId = u"GoodsLibId"_s;
const QString kStockMem = u"StockMem"_s; // the goods' stock when put on the line
const QString kCostMem = u"CostMem"_s;   // the goods' cost then
// Set when the user types a cost, cleared when a rule computes one, and handed to the save with
// the line.
const QString kCostTyped = u"CostTyped"_s;
const QString kAmount = u"BuySlaveAmount"_s;
const QString kPrice = u"BuySlavePrice"_s;
const QString kCost = u"BuyNowPrice"_s;
const QString kMoney = u"BuySlaveMoney"_s;
// Filled only for lines read from a stored bill; it names the row that the line editor and the
// delete work on.
const QString kSlaveId = u"BuySlaveID"_s;

LineColumn buyColumn(const QString& field, const QString& caption, int width)
{
    LineColumn c;
    c.field = field;
    c.caption = caption;
    c.width = width;
    return c;
}

// For arithmetic, where an empty cell counts as 0. The save uses buyOptional instead, which keeps
// an empty cell apart from a typed 0.
double buyNumber(const QVariant& v) { return v.isValid() && !v.isNull() ? v.toDouble() : 0.0; }

std::optional<double> buyOptional(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toDouble();
}

// One character from U+4E00 to U+9FA5 anywhere is enough, so "A4纸" counts while "A4" does not.
// lookUpName uses this to choose between a search by name and one by pinyin initials.
bool hasIdeograph(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FA5)
            return true;
    return false;
}

QString moneyText(double v) { return QString::number(qv::money::SSWR(v), 'f', 2); }

} // namespace

// Plain pointers to widgets that belong to their Qt parents; destroying this struct deletes none
// of them.
struct TFEditGoodsBuy::Controls {
    QLineEdit* DBE_BuyNo = nullptr;
    qv::ui::DateBox* DTP_BuyDate = nullptr;
    QLineEdit* DBE_BuySubject = nullptr;
    QComboBox* DBLCB_Provider = nullptr;
    QPushButton* BB_provider = nullptr;
    QPushButton* BB_quick = nullptr;
    QLineEdit* DBE_BuyRemark = nullptr;
    QLineEdit* DBE_StrDef3 = nullptr;
    QPushButton* BB_modify = nullptr;
    QPushButton* BB_saveModify = nullptr;
    QLineEdit* DBE_BuyMoney = nullptr;
    QLabel* lblNotPay = nullptr;
    QLineEdit* DBE_NOTPAY = nullptr;
    QLineEdit* DBE_PAYMONEY = nullptr;
    QPushButton* BB_payList = nullptr;
    QPushButton* BB_payDate = nullptr;
    qv::ui::DateBox* DTP_PayDate = nullptr;
    QLabel* lblPayState = nullptr;
    QGroupBox* GB_cost = nullptr;
    QRadioButton* RB_cost[4] = {};
    qv::grid::LineGrid* DBGE_Detail = nullptr;
    QLabel* lblGridHint = nullptr;
    QPushButton* BB_save = nullptr;
    QPushButton* BB_preview = nullptr;
    QPushButton* BB_print = nullptr;
    QPushButton* BB_close = nullptr;
    QPushButton* BB_printSetup = nullptr;
    QMenu* PM_lines = nullptr;
    QAction* N_add = nullptr;
    QAction* N_delete = nullptr;
    QAction* N_appendSaved = nullptr;
    QAction* N_modifySaved = nullptr;
    QAction* N_deleteSaved = nullptr;
};

TFEditGoodsBuy::TFEditGoodsBuy(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    setObjectName(u"FEditGoodsBuy"_s);
    setWindowTitle(u"商品入库登记"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Has to come before the provider watch below, whose callback fills a combo box created here.
    buildControls();
    // A scanned code comes back to this window as the WM_BUY_BARCODE message, which event() passes
    // on to scanned().
    m_scan = new qv::scan::ScanFilter(this, qv::WM_BUY_BARCODE, qv::scan::billRules());
    m_scan->setSkipDateBoxes(true);
    resize(1000, 680);
    // the provider list follows saves of providers, here and in other windows
    m_providerWatch =
        new qv::ChangeWatch(this, {qv::Entity::Provider}, [this](const qv::ChangeBatch&) { loadProviders(); });
}

TFEditGoodsBuy::~TFEditGoodsBuy() = default;

qv::grid::LineGrid* TFEditGoodsBuy::lineGrid() const { return d->DBGE_Detail; }
QString TFEditGoodsBuy::buyNo() const { return d->DBE_BuyNo->text(); }

void TFEditGoodsBuy::buildControls()
{
    using qv::ui::make;
    auto* header = new QGridLayout;
    auto label = [this](const QString& text) { return new QLabel(text, this); };
    d->DBE_BuyNo = make<QLineEdit>(this, "DBE_BuyNo");
    d->DBE_BuyNo->setReadOnly(true);
    d->DTP_BuyDate = qv::ui::makeDateBox(this, "DTP_BuyDate", u"入库日期"_s, qv::ui::DateBox::Kind::DateTime);
    d->DBE_BuySubject = make<QLineEdit>(this, "DBE_BuySubject");
    qv::ui::bindColumn(d->DBE_BuySubject, u"S_BuyMaster"_s, u"BuySubject"_s, u"摘要描述"_s);
    d->DBLCB_Provider = make<QComboBox>(this, "DBLCB_Provider");
    d->DBLCB_Provider->setMinimumWidth(220);
    d->BB_provider = make<QPushButton>(this, "BB_provider", u"供应商"_s);
    d->BB_provider->setToolTip(u"点击这里进行维护"_s);
    d->BB_quick = make<QPushButton>(this, "BB_quick", u"快选&K"_s);
    d->DBE_BuyRemark = make<QLineEdit>(this, "DBE_BuyRemark");
    qv::ui::bindColumn(d->DBE_BuyRemark, u"S_BuyMaster"_s, u"BuyRemark"_s, u"备注"_s);
    d->DBE_StrDef3 = make<QLineEdit>(this, "DBE_StrDef3");
    d->DBE_StrDef3->setReadOnly(true);
    d->BB_modify = make<QPushButton>(this, "BB_modify", u"修改"_s);
    d->BB_saveModify = make<QPushButton>(this, "BB_saveModify", u"保存修改"_s);
    d->DBE_BuyMoney = make<QLineEdit>(this, "DBE_BuyMoney");
    d->DBE_NOTPAY = make<QLineEdit>(this, "DBE_NOTPAY");
    d->DBE_PAYMONEY = make<QLineEdit>(this, "DBE_PAYMONEY");
    for (QLineEdit* e : {d->DBE_BuyMoney, d->DBE_NOTPAY, d->DBE_PAYMONEY}) {
        e->setReadOnly(true);
        e->setAlignment(Qt::AlignRight);
    }
    d->lblNotPay = make<QLabel>(this, "lblNotPay", u"未付金额"_s);
    d->BB_payList = make<QPushButton>(this, "BB_payList", u"付款明细"_s);
    d->BB_payDate = make<QPushButton>(this, "BB_payDate", u"完成付款日期"_s);
    d->DTP_PayDate = qv::ui::makeDateBox(this, "DTP_PayDate", u"完成付款日期"_s, qv::ui::DateBox::Kind::DateTime);
    d->lblPayState = make<QLabel>(this, "lblPayState", u"已完成"_s);
    // a saved bill's header change and payments
    for (QPushButton* b : {d->BB_modify, d->BB_saveModify, d->BB_payList})
        b->setEnabled(false);

    header->addWidget(label(u"入库单号"_s), 0, 0);
    header->addWidget(d->DBE_BuyNo, 0, 1);
    header->addWidget(label(u"入库日期"_s), 0, 2);
    header->addWidget(d->DTP_BuyDate, 0, 3);
    header->addWidget(label(u"摘要描述"_s), 0, 4);
    header->addWidget(d->DBE_BuySubject, 0, 5, 1, 3);
    header->addWidget(label(u"供应商"_s), 1, 0);
    auto* providerRow = new QHBoxLayout;
    providerRow->addWidget(d->DBLCB_Provider, 1);
    providerRow->addWidget(d->BB_provider);
    providerRow->addWidget(d->BB_quick);
    header->addLayout(providerRow, 1, 1, 1, 3);
    header->addWidget(label(u"备注"_s), 1, 4);
    header->addWidget(d->DBE_BuyRemark, 1, 5, 1, 3);
    header->addWidget(label(u"录入员"_s), 2, 0);
    auto* userRow = new QHBoxLayout;
    userRow->addWidget(d->DBE_StrDef3, 1);
    userRow->addWidget(d->BB_modify);
    userRow->addWidget(d->BB_saveModify);
    header->addLayout(userRow, 2, 1, 1, 3);
    header->addWidget(label(u"应付金额"_s), 2, 4);
    header->addWidget(d->DBE_BuyMoney, 2, 5);
    header->addWidget(d->lblNotPay, 2, 6);
    header->addWidget(d->DBE_NOTPAY, 2, 7);
    header->addWidget(label(u"已付金额"_s), 3, 4);
    header->addWidget(d->DBE_PAYMONEY, 3, 5);
    header->addWidget(d->BB_payList, 3, 6, 1, 2);
    auto* payRow = new QHBoxLayout;
    payRow->addWidget(d->BB_payDate);
    payRow->addWidget(d->DTP_PayDate, 1);
    payRow->addWidget(d->lblPayState);
    header->addLayout(payRow, 3, 0, 1, 4);

    d->GB_cost = make<QGroupBox>(this, "GB_cost", u"成本单价的计算规则："_s);
    auto* costRow = new QHBoxLayout(d->GB_cost);
    const char* names[] = {"RB_cost1", "RB_cost2", "RB_cost3", "RB_cost4"};
    const QString captions[] = {u"加权平均"_s, u"进货单价"_s, u"上次成本单价"_s, u"手工输入"_s};
    // The rules are numbered from 1 and the buttons from 0, hence i + 1. The clicked signal is
    // used because setChecked does not send it: setCostRule can select a button without writing
    // the setting again.
    for (int i = 0; i < 4; ++i) {
        d->RB_cost[i] = make<QRadioButton>(d->GB_cost, names[i], captions[i]);
        costRow->addWidget(d->RB_cost[i]);
        connect(d->RB_cost[i], &QRadioButton::clicked, this, [this, i] {
            setCostRule(i + 1);
            qv::goods::writeCostRule(qv::programFolder(), i + 1);
        });
    }
    costRow->addStretch();

    auto* gridTitle = new QHBoxLayout;
    gridTitle->addWidget(make<QLabel>(this, "lblGridTitle", u"入库商品明细表："_s));
    gridTitle->addWidget(make<QLabel>(this, "lblScanHint", u"【小提示：支持条码扫描】"_s));
    gridTitle->addStretch();
    d->lblGridHint = make<QLabel>(this, "lblGridHint", u"输入拼音简称的一部分按回车，可以快速选择商品。"_s);
    d->lblGridHint->setVisible(false);
    gridTitle->addWidget(d->lblGridHint);

    d->DBGE_Detail = new qv::grid::LineGrid(this, "DBGE_Detail");
    // Appended in the order of the BuyColumn positions; a new column needs its place in both.
    QList<LineColumn> cols;
    LineColumn no = buyColumn({}, u"序号"_s, 40);
    no.rowNumberText = true;
    no.greyed = true;
    cols << no;
    LineColumn goodsNo = buyColumn(u"GoodsNo"_s, u"货号"_s, 90);
    goodsNo.ellipsis = true;
    cols << goodsNo;
    LineColumn goodsName = buyColumn(u"GoodsName"_s, u"产品名称"_s, 150);
    goodsName.ellipsis = true;
    cols << goodsName;
    LineColumn size = buyColumn(u"GoodsSize"_s, u"规格型号"_s, 80);
    size.readOnly = true;
    cols << size;
    LineColumn unit = buyColumn(u"GoodsUnit"_s, u"单位"_s, 50);
    unit.readOnly = true;
    unit.footerCaption = u"总计"_s;
    cols << unit;
    LineColumn amount = buyColumn(kAmount, u"入库数量"_s, 70);
    amount.sum = true;
    amount.align = Qt::AlignRight | Qt::AlignVCenter;
    cols << amount;
    for (const QString& field : {kPrice, kCost}) {
        LineColumn c = buyColumn(field, field == kPrice ? u"进货单价"_s : u"成本单价"_s, 75);
        c.decimals = 2;
        c.align = Qt::AlignRight | Qt::AlignVCenter;
        cols << c;
    }
    LineColumn money = buyColumn(kMoney, u"入库金额"_s, 80);
    money.readOnly = true;
    money.sum = true;
    money.decimals = 2;
    money.align = Qt::AlignRight | Qt::AlignVCenter;
    cols << money;
    cols << buyColumn(u"BuySlaveRemark"_s, u"备注"_s, 100);
    cols << buyColumn(u"SaleRemark"_s, u"销售单明细备注"_s, 120);
    // Only the quantity column takes its decimals from this setting. Price and cost start with 2
    // and are changed through setPriceDecimals.
    cols[colAmount].decimals = qv::goods::quantityDecimals(qv::goods::readAmountDec(qv::programFolder()));
    d->DBGE_Detail->model()->setColumns(cols);
    d->DBGE_Detail->applyColumns();
    // Text typed in a cell goes through typedLookUp first, which answers true for the number and
    // name columns and false for the others.
    d->DBGE_Detail->model()->setEditHook(
        [this](int row, int column, const QString& text) { return typedLookUp(row, column, text); });
    // The two signals form a chain: an edited quantity or price sets the line's money, and the
    // changed sum then refreshes the amount boxes.
    connect(d->DBGE_Detail->model(), &qv::grid::LineModel::lineEdited, this, &TFEditGoodsBuy::lineEdited);
    connect(d->DBGE_Detail->model(), &qv::grid::LineModel::sumsChanged, this, &TFEditGoodsBuy::totalsChanged);
    connect(d->DBGE_Detail, &qv::grid::LineGrid::ellipsisClicked, this, &TFEditGoodsBuy::ellipsis);
    connect(d->DBGE_Detail, &qv::grid::LineGrid::currentCellChanged, this, [this](int, int column) {
        d->lblGridHint->setVisible(column == colGoodsName);
    });
    d->PM_lines = new QMenu(this);
    d->N_add = qv::ui::action(d->PM_lines, "N_add", u"新增"_s, this, &TFEditGoodsBuy::N_addClick);
    d->N_delete = qv::ui::action(d->PM_lines, "N_delete", u"删除"_s, this, &TFEditGoodsBuy::N_deleteClick);
    d->N_appendSaved =
        qv::ui::action(d->PM_lines, "N_appendSaved", u"追加入库商品"_s, this, &TFEditGoodsBuy::N_appendSavedClick);
    d->N_modifySaved =
        qv::ui::action(d->PM_lines, "N_modifySaved", u"修改已入库商品"_s, this, &TFEditGoodsBuy::N_modifySavedClick);
    d->N_deleteSaved =
        qv::ui::action(d->PM_lines, "N_deleteSaved", u"删除已入库商品"_s, this, &TFEditGoodsBuy::N_deleteSavedClick);
    d->DBGE_Detail->setContextMenu(d->PM_lines);
    // The menu is set each time it opens because the same window turns from a new bill into a
    // stored one after the save. A new bill edits grid lines only; a stored bill gets the three
    // actions that write to the database.
    connect(d->DBGE_Detail, &qv::grid::LineGrid::contextMenuAboutToShow, this, [this] {
        const bool any = d->DBGE_Detail->model()->lineCount() > 0;
        d->N_add->setVisible(m_new);
        d->N_delete->setVisible(m_new);
        d->N_add->setEnabled(m_new);
        d->N_delete->setEnabled(m_new && any);
        for (QAction* a : {d->N_appendSaved, d->N_modifySaved, d->N_deleteSaved})
            a->setVisible(!m_new);
        d->N_appendSaved->setEnabled(!m_new);
        d->N_modifySaved->setEnabled(!m_new && any);
        d->N_deleteSaved->setEnabled(!m_new && any);
    });

    d->BB_save = make<QPushButton>(this, "BB_save", u"保存(&S)"_s);
    d->BB_preview = make<QPushButton>(this, "BB_preview", u"打印预览"_s);
    d->BB_print = make<QPushButton>(this, "BB_print", u"打印(&P)"_s);
    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);
    d->BB_printSetup = make<QPushButton>(this, "BB_printSetup", u"打印设置"_s);
    // Push buttons in a QDialog are auto-default, so Enter in a box could press one of them. Here
    // Enter belongs to moving through the grid.
    for (QPushButton* b : {d->BB_save, d->BB_preview, d->BB_print, d->BB_close, d->BB_printSetup, d->BB_provider,
                           d->BB_quick, d->BB_payDate, d->BB_modify, d->BB_saveModify, d->BB_payList})
        b->setAutoDefault(false);

    auto* hints = new QVBoxLayout;
    for (const QString& h :
         {u"小提示：在入库明细表中按回车键，焦点移到下一单元格。最后一单元格按回车，插入一新记录。"_s,
          u"下箭头也可插入一新记录。或者在上面的入库明细表中，按右键，在弹出菜单中选择删除或新增记录。"_s,
          u"上图中的销售单明细备注，是商品信息的一个字段，如果填写了，该项将在销售登记时自动调到该商品的销售明细的备注中。通常一些产品需要填写比如保质期，产地，等信息时用到。"_s,
          u"小提示：“完成付款日期”是判断是否完成付款的标识，为空，即为未付款。保存后不可修改。后期付款时，点“付款明细”按钮，录入付款金额即可，当付款金额等于应收金额时，“完成付款日期”自动填充为当前日期。"_s}) {
        auto* l = new QLabel(h, this);
        l->setWordWrap(true);
        l->setStyleSheet(u"color: #606060"_s);
        hints->addWidget(l);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(d->BB_printSetup);
    buttons->addStretch();
    for (QPushButton* b : {d->BB_save, d->BB_preview, d->BB_print, d->BB_close})
        buttons->addWidget(b);

    auto* lay = new QVBoxLayout(this);
    lay->addLayout(header);
    lay->addWidget(d->GB_cost);
    lay->addLayout(gridTitle);
    lay->addWidget(d->DBGE_Detail, 1);
    lay->addLayout(buttons);
    lay->addLayout(hints);

    connect(d->BB_save, &QPushButton::clicked, this, &TFEditGoodsBuy::BB_saveClick);
    connect(d->BB_preview, &QPushButton::clicked, this, &TFEditGoodsBuy::BB_previewClick);
    connect(d->BB_print, &QPushButton::clicked, this, &TFEditGoodsBuy::BB_printClick);
    connect(d->BB_printSetup, &QPushButton::clicked, this, &TFEditGoodsBuy::BB_printSetupClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::close);
    connect(d->BB_provider, &QPushButton::clicked, this, &TFEditGoodsBuy::BB_providerClick);
    connect(d->BB_quick, &QPushButton::clicked, this, &TFEditGoodsBuy::BB_quickClick);
    connect(d->BB_payDate, &QPushButton::clicked, this, &TFEditGoodsBuy::BB_payDateClick);
    connect(d->BB_modify, &QPushButton::clicked, this, &TFEditGoodsBuy::BB_modifyClick);
    connect(d->BB_saveModify, &QPushButton::clicked, this, &TFEditGoodsBuy::BB_saveModifyClick);
    connect(d->BB_payList, &QPushButton::clicked, this, &TFEditGoodsBuy::BB_payListClick);
    // Typing or clearing the paid date moves the total between the paid and the unpaid box while
    // the bill is new.
    connect(d->DTP_PayDate, &qv::ui::DateBox::dateTimeChanged, this, &TFEditGoodsBuy::paidDateChanged);
    // Printing works from the stored bill by its number, so both buttons wait until there is one.
    d->BB_preview->setEnabled(false);
    d->BB_print->setEnabled(false);
}

// ---- the new bill ----

void TFEditGoodsBuy::BuyAppend()
{
    // Set before anything else because totalsChanged and paidDateChanged fill the amount boxes
    // only for a new bill.
    m_new = true;
    const QDateTime now = qv::Clock::now();
    d->DTP_BuyDate->setDateTime(now);
    // The program's setting decides whether a new bill starts as unpaid, with an empty paid date,
    // or as paid now.
    if (qv::goods::startsUnpaid(qv::programFolder(), qv::goods::PaidDefault::Buy)) {
        d->DTP_PayDate->setDateTime({});
        d->lblPayState->setText(u"未完成"_s);
    } else {
        d->DTP_PayDate->setDateTime(now);
    }
    d->DBE_StrDef3->setText(DM_ADOConn ? DM_ADOConn->GetLogUserName() : QString());
    try {
        // a forecast: the save takes the number inside its transaction
        d->DBE_BuyNo->setText(qv::goods::nextBuyNo(qv::programDb(), qv::Clock::today()).value_or(QString()));
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, u"Error:Null"_s, e);
    }
    d->DBGE_Detail->model()->clearLines();
    // The grid starts with one blank line, so the cursor has a cell to go to at the end of this
    // method.
    d->DBGE_Detail->model()->appendLine();
    loadProviders();
    d->BB_preview->setEnabled(false);
    d->BB_print->setEnabled(false);
    setCostRule(qv::goods::readCostRule(qv::programFolder()));
    d->GB_cost->setVisible(true);
    d->BB_save->setEnabled(true);
    // Called directly so that the amount boxes are filled for the empty bill too: the total reads
    // 0.00.
    totalsChanged();
    d->DBGE_Detail->setCurrentCell(0, colGoodsNo);
}

void TFEditGoodsBuy::setCostRule(int rule)
{
    // A stored value outside 1 to 4 falls back to rule 1; a 7 in the setting, for example, selects
    // the first button.
    m_costRule = rule >= 1 && rule <= 4 ? rule : 1;
    d->RB_cost[m_costRule - 1]->setChecked(true);
}

void TFEditGoodsBuy::loadProviders()
{
    // Clearing the box loses the choice, so its id is taken first and selected again after the
    // reload.
    const int keep = chosenProviderId();
    d->DBLCB_Provider->clear();
    try {
        for (const auto& p : qv::goods::loadProviderChoices(qv::programDb()))
            d->DBLCB_Provider->addItem(p.text, p.id);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, u"无法读取供应商。"_s, e);
    }
    // With nothing chosen, the id last set for the bill is tried, so a provider that was missing
    // from the list is selected once a reload brings it in.
    selectProvider(keep >= 0 ? keep : m_providerId);
}

// An id that is not in the list gives index -1, which leaves the box without a choice;
// chosenProviderId then answers -1.
void TFEditGoodsBuy::selectProvider(int id) { d->DBLCB_Provider->setCurrentIndex(d->DBLCB_Provider->findData(id)); }

int TFEditGoodsBuy::chosenProviderId() const
{
    const QVariant v = d->DBLCB_Provider->currentData();
    return v.isValid() ? v.toInt() : -1;
}

void TFEditGoodsBuy::SetProviderId(const QString& sId)
{
    bool ok = false;
    const int id = sId.toInt(&ok);
    if (!ok)
        return;
    // The id is remembered even when the header is locked, but the box changes only for a new bill
    // or a header being edited. Text that is not a number is ignored above.
    m_providerId = id;
    if (m_new || m_headerEditing)
        selectProvider(id);
}

void TFEditGoodsBuy::BB_providerClick()
{
    if (!m_new && !m_headerEditing) {
        qv::hintWarning(u"该入库单已保存，如果需要修改，请点\"修改\"按钮。"_s, this);
        return;
    }
    const auto r = qv::openWindow(qv::OpenProviderList{.locate = chosenProviderId(), .picker = true}, this);
    if (!r.changed)
        return;
    // Remembered before the flush, whose reload may fall back on this id.
    if (r.providerId)
        m_providerId = *r.providerId;
    m_providerWatch->flush(); // what the provider window changed is in the box before the choice
    if (r.providerId)
        selectProvider(*r.providerId);
}

void TFEditGoodsBuy::BB_quickClick()
{
    if (!m_new && !m_headerEditing) {
        qv::hintWarning(u"该入库单已保存，如果需要修改，请点\"修改\"按钮。"_s, this);
        return;
    }
    const int id = qv::openWindow(qv::OpenQuickProviderPicker{}, this);
    if (id <= 0)
        return;
    m_providerId = id;
    // Reloaded before the choice so that a provider missing from the box so far can be found by
    // its id.
    loadProviders();
    selectProvider(id);
}

void TFEditGoodsBuy::BB_payDateClick()
{
    qv::ui::Modal<TFSaveConfirm> w(this);
    w->setBuyOrPay(1);
    w.exec();
}

// ---- the lines ----

void TFEditGoodsBuy::setPriceDecimals(int decimals)
{
    // Price and cost share one number of decimals, which the save stores with the bill through
    // decimalsFormat. The money column is not touched.
    m_priceDec = decimals;
    d->DBGE_Detail->model()->setDecimals(colPrice, decimals);
    d->DBGE_Detail->model()->setDecimals(colCost, decimals);
}

bool TFEditGoodsBuy::putGoodsOnLine(int row, int goodsLibId)
{
    auto* m = d->DBGE_Detail->model();
    // Both failures below return before a value is set, so the line keeps the goods it had.
    std::optional<qv::goods::BuyGoods> g;
    try {
        g = qv::goods::loadBuyGoods(qv::programDb(), goodsLibId);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, u"无法读取商品。"_s, e);
        return false;
    }
    if (!g) {
        failLookUp(row, u"该商品不存在！"_s);
        return false;
    }
    m->setValue(row, kGoodsId, g->goodsLibId);
    m->setValue(row, u"GoodsNo"_s, g->goodsNo);
    m->setValue(row, u"GoodsBar"_s, g->goodsBar);
    m->setValue(row, u"GoodsName"_s, g->goodsName);
    m->setValue(row, u"GoodsUnit"_s, g->goodsUnit);
    m->setValue(row, u"GoodsSize"_s, g->size);
    m->setValue(row, u"SaleRemark"_s, g->saleRemark);
    // The decimals belong to the columns, so a goods that needs more of them changes how the
    // prices of all lines are shown.
    const int widened = qv::goods::widenedPriceDecimals(m_priceDec, g->intDef1);
    if (widened != m_priceDec)
        setPriceDecimals(widened);
    // Cost and stock are fixed at this moment for the cost rules. recomputeLine reads these
    // copies, not the goods table, each time the quantity or price is edited.
    m->setValue(row, kCostMem, qv::goods::rememberedValue(g->cost));
    m->setValue(row, kStockMem, qv::goods::rememberedValue(g->stock));
    // A goods without a last price leaves the cell empty rather than 0, so the save check can tell
    // a missing price from a free item.
    m->setValue(row, kPrice, g->lastPrice.isNull() ? QVariant() : QVariant(g->lastPrice.toDouble()));
    // A line may already have a quantity when its goods is replaced, so the money is worked out
    // again from that quantity and the new price.
    m->setValue(row, kMoney,
                qv::goods::lineMoney(buyNumber(m->value(row, kPrice)), buyNumber(m->value(row, kAmount))));
    d->DBGE_Detail->setCurrentCell(row, colAmount);
    return true;
}

void TFEditGoodsBuy::failLookUp(int row, const QString& text)
{
    qv::hintWarning(text, this);
    d->DBGE_Detail->setCurrentCell(row, colGoodsNo);
}

int TFEditGoodsBuy::pickGoods(const qv::OpenGoodsLibrary& open)
{
    // typedLookUp returns at once while this is set, so a cell committed while the picker is open
    // starts no second search. The old value comes back on every way out, exceptions included.
    const QScopedValueRollback filling(m_filling, true);
    qv::OpenGoodsLibrary picker = open;
    // Set here for all callers, so they only fill in the filter or search text. The answer is -1
    // when nothing was picked.
    picker.picker = true;
    const auto r = qv::openWindow(picker, this);
    return r.picked ? r.goodsLibId : -1;
}

bool TFEditGoodsBuy::typedLookUp(int row, int column, const QString& text)
{
    if (column != colGoodsNo && column != colGoodsName)
        return false;
    auto* m = d->DBGE_Detail->model();
    // Blanks at both ends are dropped before comparing and searching. Unchanged text starts no
    // search, so passing through a filled cell with Enter opens no picker.
    const QString t = text.trimmed();
    if (m_filling || m_lookingUp || t.isEmpty() ||
        t == m->value(row, column == colGoodsNo ? u"GoodsNo"_s : u"GoodsName"_s).toString())
        return true; // nothing to look up; the cell keeps the goods it has
    // Guards against coming back in here while a search runs, since putting goods on a line also
    // moves the grid's cursor.
    const QScopedValueRollback busy(m_lookingUp, true);
    try {
        // a goods found goes on the line with the cursor on its quantity; else the
        // cursor stays on the cell
        if (column == colGoodsNo)
            lookUpNumber(row, t);
        else
            lookUpName(row, t);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, u"无法查找商品。"_s, e);
    }
    return true;
}

bool TFEditGoodsBuy::lookUpNumber(int row, const QString& t)
{
    const QSqlDatabase db = qv::programDb();
    // First an exact match on the goods number. One hit goes straight on the line; several open
    // the picker with just those, and closing it without a choice changes nothing and shows no
    // message.
    qv::GoodsFilter exact;
    exact.exactNo = t;
    const QList<int> ids = qv::goods::goodsIds(db, exact);
    if (ids.size() == 1)
        return putGoodsOnLine(row, ids.first());
    if (ids.size() > 1) {
        const int picked = pickGoods(qv::OpenGoodsLibrary{.filter = exact, .singleRow = true});
        return picked >= 0 && putGoodsOnLine(row, picked);
    }
    // With no exact match the picker opens in any case. The typed text is preset only when some
    // number contains it: "A10" is passed on if "A100" exists, otherwise the search box starts
    // empty instead of showing an empty result.
    qv::GoodsFilter contained;
    contained.goodsNo = t;
    const bool any = qv::goods::goodsCount(db, contained) > 0;
    if (const int picked =
            pickGoods(qv::OpenGoodsLibrary{.singleRow = true, .search = true, .goodsNo = any ? t : QString()});
        picked >= 0)
        return putGoodsOnLine(row, picked);
    // Reached only when the picker was closed without a choice; the cursor goes back to the number
    // cell.
    failLookUp(row, u"该货号不存在！"_s);
    return false;
}

bool TFEditGoodsBuy::lookUpName(int row, const QString& t)
{
    const QSqlDatabase db = qv::programDb();
    // The exact name is tried first, whatever characters it has, so a goods named in Latin letters
    // is found before its text is taken for initials.
    qv::GoodsFilter exact;
    exact.exactName = t;
    const QList<int> ids = qv::goods::goodsIds(db, exact);
    if (ids.size() == 1)
        return putGoodsOnLine(row, ids.first());
    if (ids.size() > 1) {
        const int picked = pickGoods(qv::OpenGoodsLibrary{.filter = exact, .singleRow = true});
        return picked >= 0 && putGoodsOnLine(row, picked);
    }
    // Text with a Chinese character can only be part of a name, so the pinyin search is skipped
    // and the picker gets it as name text.
    if (hasIdeograph(t)) {
        qv::GoodsFilter contained;
        contained.name = t;
        const bool any = qv::goods::goodsCount(db, contained) > 0;
        if (const int picked =
                pickGoods(qv::OpenGoodsLibrary{.singleRow = true, .search = true, .name = any ? t : QString()});
            picked >= 0)
            return putGoodsOnLine(row, picked);
        failLookUp(row, u"该商品不存在！"_s);
        return false;
    }
    // pinyin initials: exact, then contained
    qv::GoodsFilter py;
    py.exactPy = t;
    const QList<int> pyIds = qv::goods::goodsIds(db, py);
    if (pyIds.size() == 1)
        return putGoodsOnLine(row, pyIds.first());
    // Several exact hits already prove that the preset will list something, so the count of
    // containing matches is asked only when there was none.
    bool preset = pyIds.size() > 1;
    if (!preset) {
        qv::GoodsFilter contained;
        contained.py = t;
        preset = qv::goods::goodsCount(db, contained) > 0;
    }
    // Opens even when no initials matched, then without a preset, so the user can still search by
    // hand.
    if (const int picked =
            pickGoods(qv::OpenGoodsLibrary{.singleRow = true, .search = true, .py = preset ? t : QString()});
        picked >= 0)
        return putGoodsOnLine(row, picked);
    failLookUp(row, u"该商品不存在！"_s);
    return false;
}

void TFEditGoodsBuy::ellipsis(int row, int column)
{
    // The buttons are answered only while the bill is new and only in the two goods columns.
    if (!m_new || row < 0 || (column != colGoodsNo && column != colGoodsName))
        return;
    qv::OpenGoodsLibrary open{.singleRow = true, .search = true};
    // From the number column the picker is told the line's number to locate; from the name column
    // it opens without one.
    if (column == colGoodsNo)
        open.locate = d->DBGE_Detail->model()->value(row, u"GoodsNo"_s).toString();
    if (const int picked = pickGoods(open); picked >= 0)
        putGoodsOnLine(row, picked);
}

bool TFEditGoodsBuy::event(QEvent* e)
{
    if (qv::isMessage(e, qv::WM_BUY_BARCODE)) {
        // The message carries the code as text. Returning true marks it handled; other events go
        // on to QDialog.
        scanned(static_cast<qv::WinMessageEvent*>(e)->payload.toString());
        return true;
    }
    return QDialog::event(e);
}

void TFEditGoodsBuy::scanned(const QString& code)
{
    // A stored bill takes no scanned goods, since its lines change only through the line editor.
    if (!m_new || code.isEmpty())
        return;
    auto* grid = d->DBGE_Detail;
    auto* m = grid->model();
    // a line that has a goods already: the scanned one goes on a new line
    auto lineFor = [&]() {
        // Without a current row the last line is tried. A line that has no goods yet is reused, so
        // the first scan on a new bill fills its blank first line and the second one appends a
        // line.
        int row = grid->currentRow();
        if (row < 0 && m->lineCount() > 0)
            row = m->lineCount() - 1;
        if (row < 0 || m->value(row, kGoodsId).isValid())
            row = m->appendLine();
        return row;
    };
    try {
        qv::GoodsFilter f;
        // Only the exact barcode is searched; unlike typed text, a code without a match opens no
        // picker.
        f.exactBar = code;
        const QList<int> ids = qv::goods::goodsIds(qv::programDb(), f);
        if (ids.isEmpty()) {
            qv::hintWarning(u"该商品不存在！"_s, this);
            return;
        }
        if (ids.size() == 1) {
            // The line is chosen only once the goods is known, so an unknown code or a cancelled
            // picker leaves no blank line behind.
            putGoodsOnLine(lineFor(), ids.first());
            return;
        }
        if (const int picked = pickGoods(qv::OpenGoodsLibrary{.filter = f, .singleRow = true}); picked >= 0)
            putGoodsOnLine(lineFor(), picked);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, u"无法查找商品。"_s, e);
    }
}

void TFEditGoodsBuy::lineEdited(int row, const QString& field)
{
    // A typed cost is only marked. It does not change the line's money, which comes from price and
    // quantity.
    if (field.compare(kCost, Qt::CaseInsensitive) == 0) {
        d->DBGE_Detail->model()->setValue(row, kCostTyped, true);
        return;
    }
    if (field.compare(kAmount, Qt::CaseInsensitive) == 0 || field.compare(kPrice, Qt::CaseInsensitive) == 0)
        recomputeLine(row);
}

void TFEditGoodsBuy::recomputeLine(int row)
{
    auto* m = d->DBGE_Detail->model();
    const double q = buyNumber(m->value(row, kAmount));
    const double p = buyNumber(m->value(row, kPrice));
    m->setValue(row, kMoney, qv::goods::lineMoney(p, q));
    // The rule works with the stock and cost remembered when the goods was put on the line, so
    // editing the quantity twice gives the same result as typing the last value at once.
    const auto cost =
        qv::goods::ruleCost(m_costRule, q, p, buyNumber(m->value(row, kStockMem)), buyNumber(m->value(row, kCostMem)));
    // A cost given by the rule replaces one typed earlier and clears its mark. When the rule gives
    // none, the cell and the mark stay as they are.
    if (cost) {
        m->setValue(row, kCost, *cost);
        m->setValue(row, kCostTyped, {});
    }
}

void TFEditGoodsBuy::N_addClick()
{
    if (m_new)
        d->DBGE_Detail->appendAndGo(colGoodsNo);
}

void TFEditGoodsBuy::N_deleteClick()
{
    const int row = d->DBGE_Detail->currentRow();
    // Only a line of the unsaved bill is removed, so nothing is written. A row of -1 means there
    // is no current line.
    if (m_new && row >= 0)
        d->DBGE_Detail->model()->removeLine(row);
}

// ---- amounts ----

void TFEditGoodsBuy::totalsChanged()
{
    // Loading a stored bill's lines also changes the grid's sums. Its amounts come from the bill
    // itself and must not be overwritten by them.
    if (!m_new)
        return;
    const double total = qv::money::SSWR(d->DBGE_Detail->model()->sum(kMoney));
    d->DBE_BuyMoney->setText(moneyText(total));
    // Sets the paid and unpaid boxes again, because one of them has to follow the new total.
    paidDateChanged();
}

void TFEditGoodsBuy::paidDateChanged()
{
    // The text is read and not the date, because loadSavedHeader may show a stored text that is no
    // date, and that still counts as paid. A text starting with "-" counts as empty.
    const QString text = d->DTP_PayDate->text().trimmed();
    const bool open = text.isEmpty() || text.startsWith(u'-');
    d->lblPayState->setText(open ? u"未完成"_s : u"已完成"_s);
    // For a total of 120.00, an open bill shows 0 paid and 120.00 unpaid; with a paid date it is
    // the other way round. A stored bill keeps the amounts that were read, as it may be paid in
    // part.
    if (m_new) {
        const QString total = d->DBE_BuyMoney->text().isEmpty() ? u"0.00"_s : d->DBE_BuyMoney->text();
        d->DBE_PAYMONEY->setText(open ? u"0"_s : total);
        d->DBE_NOTPAY->setText(open ? total : u"0"_s);
    }
    // Read back from the box so that the red caption follows the shown amount for new and stored
    // bills alike. At 0 the window's own text colour is put back.
    const bool owing = d->DBE_NOTPAY->text().toDouble() > 0;
    QPalette pal = d->lblNotPay->palette();
    pal.setColor(QPalette::WindowText, owing ? QColor(Qt::red) : palette().color(QPalette::WindowText));
    d->lblNotPay->setPalette(pal);
}

// ---- the save ----

void TFEditGoodsBuy::BB_saveClick()
{
    if (!m_new)
        return;
    auto* grid = d->DBGE_Detail;
    auto* m = grid->model();
    if (!grid->commitEdit()) // a line being typed is taken first; a refused text stops the save
        return;
    // Every date box has to pass its check before any value is taken from the window.
    if (!qv::ui::DateBox::checkAll(this))
        return;

    qv::goods::BuyBillDraft draft;
    draft.buyDate = d->DTP_BuyDate->dateTime();
    draft.providerId = chosenProviderId();
    draft.subject = d->DBE_BuySubject->text();
    draft.remark = d->DBE_BuyRemark->text();
    draft.operatorName = d->DBE_StrDef3->text();
    // An empty paid date travels as an invalid date, which marks the bill as unpaid.
    draft.paidAt = d->DTP_PayDate->dateTime();
    draft.priceFormat = qv::goods::decimalsFormat(m_priceDec);
    draft.costRule = m_costRule;
    std::vector<int> rows; // the grid row of each draft line (blank lines are left out)
    for (int r = 0; r < m->lineCount(); ++r) {
        if (m->isBlank(r))
            continue;
        qv::goods::BuyLineDraft l;
        // A line with other content but no goods is kept with id -1, so that checkBuyBill sees it
        // instead of it being dropped without notice.
        const QVariant id = m->value(r, kGoodsId);
        l.goodsLibId = id.isValid() ? id.toInt() : -1;
        // Empty cells stay empty here and are not turned into 0, which leaves the judgement to the
        // check.
        l.amount = buyOptional(m->value(r, kAmount));
        l.price = buyOptional(m->value(r, kPrice));
        l.cost = buyOptional(m->value(r, kCost));
        l.costTyped = m->value(r, kCostTyped).toBool();
        l.remark = m->value(r, u"BuySlaveRemark"_s).toString();
        l.saleRemark = m->value(r, u"SaleRemark"_s).toString();
        draft.lines.push_back(l);
        rows.push_back(r);
    }
    if (const auto fault = qv::goods::checkBuyBill(draft)) {
        using F = qv::goods::BuyCheckFault::Field;
        qv::hintWarning(fault->text, this);
        if (fault->field == F::Provider)
            d->DBLCB_Provider->setFocus();
        if (fault->line >= 0) {
            // A field not named here, the quantity among them, puts the cursor in the quantity
            // column.
            const int column = fault->field == F::Goods   ? colGoodsNo
                               : fault->field == F::Price ? colPrice
                               : fault->field == F::Cost  ? colCost
                               : fault->field == F::Money ? colMoney
                                                          : colAmount;
            grid->setCurrentCell(rows[size_t(fault->line)], column);
            grid->view()->setFocus();
        }
        return;
    }
    qv::goods::BuySaveResult r;
    try {
        r = qv::goods::saveNewBuyBill(qv::programDb(), draft, qv::Clock::today());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, u"无法保存。"_s, e);
        return; // the bill stays new and can be saved again
    }
    // This is not an error of the database but a used-up range of bill numbers. The bill stays new
    // and its contents are kept.
    if (!r.saved) {
        qv::hintWarning(qv::goods::buyNumbersUsedUpText(), this);
        return;
    }
    m_stored = true;
    // The number given by the save replaces the forecast from BuyAppend; the two differ when
    // another bill took that number meanwhile.
    d->DBE_BuyNo->setText(r.buyNo);
    d->DBE_BuyMoney->setText(moneyText(r.total));
    qv::hintInfo(u"保存完成！"_s, this);
    // The window turns into the view of the stored bill, with header and lines read back from the
    // database.
    showSaved(r.buyNo);
}

void TFEditGoodsBuy::showSaved(const QString& no)
{
    // Cleared before anything is loaded: filling the grid below must not make totalsChanged write
    // its sum over the stored amounts.
    m_new = false;
    m_headerEditing = false;
    d->BB_save->setEnabled(false);
    d->BB_preview->setEnabled(true);
    d->BB_print->setEnabled(true);
    d->BB_modify->setEnabled(true);
    d->BB_saveModify->setEnabled(false);
    d->BB_payList->setEnabled(true);
    d->GB_cost->setVisible(false);
    lockHeader(true);
    auto* m = d->DBGE_Detail->model();
    // Cells and their pick buttons are closed here, since a stored line is changed through the
    // line editor only, where the stock follows.
    for (int c : {colGoodsNo, colGoodsName, colAmount, colPrice, colCost, colRemark}) {
        m->setColumnReadOnly(c, true, true);
        m->setColumnEllipsis(c, false);
    }
    m->setReadOnly(true);
    loadSavedHeader(no);
    loadSavedLines(no, -1);
}

bool TFEditGoodsBuy::EditState(const QString& userTableId)
{
    // Filled first because loadSavedHeader selects the bill's provider in this box by its id.
    loadProviders();
    // a bill that cannot be read is not shown as an empty one
    try {
        // This read only proves that the bill exists and can be read; showSaved reads it again to
        // fill the window. On false the window has not been switched to the stored state.
        if (!qv::goods::loadBuyBill(qv::programDb(), userTableId)) {
            qv::hintWarning(u"该入库单已不存在！"_s, this);
            return false;
        }
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, u"无法读取入库单。"_s, e);
        return false;
    }
    showSaved(userTableId);
    return true;
}

void TFEditGoodsBuy::lockHeader(bool locked)
{
    // the paid date stays locked: payments set it
    const QColor base = palette().color(locked ? QPalette::Button : QPalette::Base);
    for (QLineEdit* e : {static_cast<QLineEdit*>(d->DTP_BuyDate), d->DBE_BuySubject, d->DBE_BuyRemark,
                         static_cast<QLineEdit*>(d->DTP_PayDate)}) {
        // Unlocking for a header change therefore opens the bill date, subject and remark, and the
        // provider box below.
        const bool lock = locked || e == d->DTP_PayDate;
        e->setReadOnly(lock);
        QPalette pal = e->palette();
        pal.setColor(QPalette::Base, lock ? palette().color(QPalette::Button) : base);
        e->setPalette(pal);
    }
    // A combo box has no read-only state for its choice, so it is disabled instead.
    d->DBLCB_Provider->setEnabled(!locked);
}

void TFEditGoodsBuy::loadSavedHeader(const QString& no)
{
    std::optional<qv::goods::BuyBillHeader> h;
    try {
        h = qv::goods::loadBuyBill(qv::programDb(), no);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, u"无法读取入库单。"_s, e);
        return;
    }
    d->DBE_BuyNo->setText(no);
    // When the bill is gone, only its number is set and the other boxes keep what they showed.
    if (!h)
        return;
    // Kept as the state before the change: BB_saveModifyClick passes it along with the edited
    // header.
    m_loadedHeader = *h;
    d->DTP_BuyDate->setDateTime(h->buyDate);
    d->DBE_BuySubject->setText(h->subject);
    d->DBE_BuyRemark->setText(h->remark);
    d->DBE_StrDef3->setText(h->operatorName);
    m_providerId = h->providerId;
    selectProvider(h->providerId);
    d->DBE_BuyMoney->setText(moneyText(h->buyMoney));
    d->DBE_NOTPAY->setText(moneyText(h->notPay));
    d->DBE_PAYMONEY->setText(moneyText(h->payMoney));
    // The usual format and an empty one leave the decimals as they are; another format sets them
    // for the price and cost columns.
    if (h->priceFormat != u"0.00"_s && !h->priceFormat.isEmpty())
        setPriceDecimals(qv::goods::formatDecimals(h->priceFormat));
    bool ok = false;
    // An empty text skips the parsing, so ok stays false and the box is emptied below without the
    // text being shown as stored.
    const QDateTime paid = h->paidDate.trimmed().isEmpty() ? QDateTime() : qv::db::parseDateTime(h->paidDate, &ok);
    {
        // The box gets its value in up to two steps; with its signals blocked, paidDateChanged
        // runs once, at the end, on the final text.
        const QSignalBlocker quiet(d->DTP_PayDate);
        d->DTP_PayDate->setDateTime(ok ? paid : QDateTime());
        if (!ok && !h->paidDate.trimmed().isEmpty())
            d->DTP_PayDate->setText(h->paidDate); // shown as stored
    }
    // BB_payListClick compares this text before and after the payments window to see whether the
    // bill became paid.
    m_paidText = h->paidDate;
    d->lblPayState->setText(h->paidDate.trimmed().isEmpty() ? u"未完成"_s : u"已完成"_s);
    // On a stored bill this sets only the state text and the caption's colour; the amounts just
    // loaded stay.
    paidDateChanged();
}

void TFEditGoodsBuy::loadSavedLines(const QString& no, int currentSlaveId)
{
    auto* m = d->DBGE_Detail->model();
    m->clearLines();
    // The line to return to is found by its stored id, since its row can differ after a reload. It
    // stays -1 when no id was asked for or the line is gone, and then the cursor is not moved.
    int current = -1;
    try {
        for (const auto& l : qv::goods::loadBuyLines(qv::programDb(), no)) {
            const int row = m->appendLine();
            if (l.buySlaveId == currentSlaveId)
                current = row;
            m->setValue(row, kSlaveId, l.buySlaveId);
            m->setValue(row, kGoodsId, l.goodsLibId);
            m->setValue(row, u"GoodsNo"_s, l.goodsNo);
            m->setValue(row, u"GoodsName"_s, l.goodsName);
            m->setValue(row, u"GoodsSize"_s, l.goodsSize);
            m->setValue(row, u"GoodsUnit"_s, l.goodsUnit);
            m->setValue(row, kAmount, l.amount);
            m->setValue(row, kPrice, l.price);
            m->setValue(row, kCost, l.cost);
            m->setValue(row, kMoney, l.money);
            m->setValue(row, u"BuySlaveRemark"_s, l.remark);
            m->setValue(row, u"SaleRemark"_s, l.saleRemark);
        }
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, u"无法读取入库明细。"_s, e);
    }
    d->DBGE_Detail->applyColumns();
    if (current >= 0)
        d->DBGE_Detail->setCurrentCell(current, colGoodsNo);
}

// ---- the saved bill ----

void TFEditGoodsBuy::BB_modifyClick()
{
    if (m_new)
        return;
    // Opens the header only; the lines stay locked. Providers can now be chosen again too, as
    // those buttons test the same flag.
    m_headerEditing = true;
    lockHeader(false);
    d->BB_saveModify->setEnabled(true);
}

void TFEditGoodsBuy::BB_saveModifyClick()
{
    if (m_new || !m_headerEditing)
        return;
    if (!qv::ui::DateBox::checkAll(this))
        return;
    // Starts from the loaded header, so fields that cannot be edited here keep the values they
    // were read with.
    qv::goods::BuyBillHeader edited = m_loadedHeader;
    edited.buyDate = d->DTP_BuyDate->dateTime();
    edited.providerId = chosenProviderId();
    edited.subject = d->DBE_BuySubject->text();
    edited.remark = d->DBE_BuyRemark->text();
    try {
        // Both the loaded and the edited header are passed. On false or an error, edit mode stays
        // on and the save can be tried again.
        if (!qv::goods::saveBuyBillHeader(qv::programDb(), buyNo(), m_loadedHeader, edited)) {
            qv::reportError(lcGoods, this, u"修改出错！"_s, u"该入库单已不存在！"_s);
            return; // the header stays in edit mode with what was typed
        }
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, u"修改出错！"_s, e);
        return;
    }
    // A second change in the same window must start from what is stored now, not from what was
    // first loaded.
    m_loadedHeader = edited;
    qv::hintInfo(u"修改生效。"_s, this);
    m_headerEditing = false;
    lockHeader(true);
    d->BB_saveModify->setEnabled(false);
    m_stored = true;
}

void TFEditGoodsBuy::openLineEditor(bool append)
{
    const int row = d->DBGE_Detail->currentRow();
    auto* m = d->DBGE_Detail->model();
    // Only a change needs an existing line; appending works on an empty grid too.
    if (!append && (row < 0 || row >= m->lineCount()))
        return;
    // Read before the editor opens, so the reload can put the cursor back on the same stored line.
    const int slaveId = append ? -1 : m->value(row, kSlaveId).toInt();
    qv::ui::Modal<TFModiBuyDetail> w(this);
    if (append)
        w->AppendSalve(buyNo());
    else if (!w->EditState(QString::number(slaveId)))
        return; // the reason was shown; the line editor closes unshown
    if (!w.exec())
        return;
    m_stored = true;
    // After an append the cursor goes to the new line by the id the editor reports. The window
    // pointer is tested because it can be empty after exec.
    loadSavedLines(buyNo(), append ? (w ? w->slaveId() : -1) : slaveId);
    loadSavedHeader(buyNo()); // the totals as the save put them
}

void TFEditGoodsBuy::N_appendSavedClick()
{
    if (!m_new)
        openLineEditor(true);
}

void TFEditGoodsBuy::N_modifySavedClick()
{
    if (!m_new)
        openLineEditor(false);
}

void TFEditGoodsBuy::N_deleteSavedClick()
{
    const int row = d->DBGE_Detail->currentRow();
    auto* m = d->DBGE_Detail->model();
    // The menu disables this action when there are no lines, but the row is tested again because
    // the grid may have no current line.
    if (m_new || row < 0 || row >= m->lineCount())
        return;
    if (!qv::askYesNo(u"确定要删除该条记录？"_s, this))
        return;
    try {
        qv::goods::deleteBuyLine(qv::programDb(), m->value(row, kSlaveId).toInt());
        qv::hintInfo(u"删除完成，库存改变。"_s, this);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, u"删除出错。"_s, e);
    }
    m_stored = true;
    // Done after a failed delete as well, so the grid and the totals show what is really stored.
    loadSavedLines(buyNo(), -1);
    loadSavedHeader(buyNo());
}

void TFEditGoodsBuy::BB_payListClick()
{
    if (m_new)
        return;
    // Remembered before the payments window opens, as loadSavedHeader replaces the text
    // afterwards.
    const bool wasPaid = !m_paidText.trimmed().isEmpty();
    double total = 0;
    try {
        // The total is read from the database and not from the box, so a change made elsewhere is
        // included. When the bill is gone, the total stays 0.
        if (const auto h = qv::goods::loadBuyBill(qv::programDb(), buyNo()))
            total = h->buyMoney;
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, u"无法读取入库单。"_s, e);
        return;
    }
    qv::ui::Modal<TFBuyPayList> w(this);
    w->EditState(buyNo(), qv::money::SSWR(total));
    if (!w.exec())
        return;
    m_stored = true;
    loadSavedHeader(buyNo()); // the payments' writes put the totals right
    // The message is shown only when the paid date appeared during this visit: a bill that was
    // paid before, or is still open, returns here.
    if (wasPaid || m_paidText.trimmed().isEmpty())
        return;
    bool ok = false;
    const QDateTime paid = qv::db::parseDateTime(m_paidText, &ok);
    // A paid date that cannot be parsed is shown as it is stored.
    qv::hintInfo(u"收款完成，完成收款日期已自动填写为："_s + (ok ? qv::formatDateTime(paid) : m_paidText), this);
}

// ---- printing ----

void TFEditGoodsBuy::BB_previewClick()
{
    // The printout is made from the bill number alone, so a new bill, whose number is only a
    // forecast, is not printed.
    if (!m_new)
        qv::goods::printBuyBill(this, buyNo(), qv::goods::BillOutput::Preview);
}

void TFEditGoodsBuy::BB_printClick()
{
    if (!m_new)
        qv::goods::printBuyBill(this, buyNo(), qv::goods::BillOutput::Print);
}

void TFEditGoodsBuy::BB_printSetupClick() { qv::goods::buyBillPageSetup(this); }

void TFEditGoodsBuy::done(int r)
{
    // the result tells the opener whether anything was stored
    Q_UNUSED(r);
    // The given result is replaced, so closing with the title bar or Esc after a save still
    // reports Accepted, and closing an untouched bill reports Rejected.
    QDialog::done(m_stored ? QDialog::Accepted : QDialog::Rejected);
}
