/*
 * Edits one line of a stock-in bill, either a new one or a saved one. The opener calls AppendSalve
 * with the bill number or EditState with the line's id before showing the window, and this choice
 * decides how BB_saveClick writes. For a new line the goods come through m_number, which handles
 * the number box and calls putGoods with the id found; amount and price then drive the money box.
 * After a successful save the window cannot save again, and done reports Accepted only if m_saved
 * was set.
 */
#include "ModiBuyDetail.h"

#include "BoxColumns.h"
#include "BuyBillRules.h"
#include "Db.h"
#include "GoodsBuyRules.h"
#include "GoodsNumberBox.h"
#include "GoodsOpenings.h"
#include "Money.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "UnitDM.h"
#include "LoadedNumber.h"
#include "MoneyBox.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtNumeric>

using namespace Qt::StringLiterals;

namespace {

// Tells an empty box from a filled one: "" gives no value, "12.5" gives 12.5 and "abc" gives 0. It
// serves the running sum and the checks for missing entries, while the saved values come from
// savedNumber.
std::optional<double> boxNumber(const QLineEdit* e)
{
    const QString t = e->text().trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? v : 0.0; // text that is no number counts as 0
}

// A box's number as the save takes it: a text that is no number is NaN, which the
// save's range check refuses, never 0.
double savedNumber(const QLineEdit* e)
{
    // An empty text fails the conversion too and becomes NaN, so a box that may stay empty has to
    // be tested with boxNumber first, as the cost is.
    bool ok = false;
    const double v = e->text().trimmed().toDouble(&ok);
    return ok ? v : qQNaN();
}

// Keeps a missing value apart from zero: null gives an empty box, 0 gives "0.00", and 3.456 with 2
// decimals gives "3.46".
QString numberText(const QVariant& v, int decimals)
{
    if (!v.isValid() || v.isNull() || v.toString().isEmpty())
        return {};
    return QString::number(v.toDouble(), 'f', decimals);
}

void grey(QLineEdit* e, const QColor& face)
{
    e->setEnabled(false);
    QPalette pal = e->palette();
    // Base is the fill colour of a line edit; set to the button colour, the box looks like part of
    // the window.
    pal.setColor(QPalette::Base, face);
    e->setPalette(pal);
}

} // namespace

struct TFModiBuyDetail::Controls {
    QLineEdit* DBE_GoodsNo = nullptr;
    QToolButton* BB_goods = nullptr;
    QLineEdit* DBE_GoodsName = nullptr;
    QLineEdit* DBE_Size = nullptr;
    QLineEdit* DBE_Unit = nullptr;
    QLineEdit* DBE_Amount = nullptr;
    QLineEdit* DBE_Price = nullptr;
    QLineEdit* DBE_Cost = nullptr;
    QLineEdit* DBE_Money = nullptr;
    QLineEdit* DBE_Remark = nullptr;
    QPushButton* BB_save = nullptr;
    QPushButton* BB_close = nullptr;
    qv::goods::BuyLineEntry loaded; // the saved line as its boxes show it untouched
};

TFModiBuyDetail::TFModiBuyDetail(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    setObjectName(u"FModiBuyDetail"_s);
    setWindowTitle(u"修改入库明细"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    buildControls();
    // Must follow buildControls, since it takes the finished widgets. putGoods' result tells it
    // whether the goods were taken over.
    m_number = std::make_unique<qv::goods::GoodsNumberBox>(this, d->DBE_GoodsNo, d->BB_close, d->BB_goods, lcGoods,
                                                           [this](int id) { return putGoods(id); });
}

// Controls is complete only in this source, which unique_ptr needs to delete it.
TFModiBuyDetail::~TFModiBuyDetail() = default;

void TFModiBuyDetail::buildControls()
{
    using qv::ui::make;
    d->DBE_GoodsNo = make<QLineEdit>(this, "DBE_GoodsNo");
    d->BB_goods = make<QToolButton>(this, "BB_goods", u"…"_s);
    d->DBE_GoodsName = make<QLineEdit>(this, "DBE_GoodsName");
    d->DBE_Size = make<QLineEdit>(this, "DBE_Size");
    d->DBE_Unit = make<QLineEdit>(this, "DBE_Unit");
    d->DBE_Amount = make<QLineEdit>(this, "DBE_Amount");
    d->DBE_Price = make<QLineEdit>(this, "DBE_Price");
    d->DBE_Cost = make<QLineEdit>(this, "DBE_Cost");
    d->DBE_Money = make<QLineEdit>(this, "DBE_Money");
    d->DBE_Remark = make<QLineEdit>(this, "DBE_Remark");
    qv::ui::bindColumn(d->DBE_Remark, u"S_BuySlave"_s, u"BuySlaveRemark"_s, u"备注"_s);
    for (QLineEdit* e : {d->DBE_GoodsName, d->DBE_Size, d->DBE_Unit, d->DBE_Money})
        e->setReadOnly(true);
    for (QLineEdit* e : {d->DBE_Amount, d->DBE_Price, d->DBE_Cost, d->DBE_Money})
        e->setAlignment(Qt::AlignRight);
    d->BB_save = make<QPushButton>(this, "BB_save", u"保存(&S)"_s);
    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭(&C)"_s);
    // Keeps QDialog from picking one of these as the button that Enter presses.
    for (QPushButton* b : {d->BB_save, d->BB_close})
        b->setAutoDefault(false);

    auto* form = new QFormLayout;
    auto* noRow = new QHBoxLayout;
    noRow->addWidget(d->DBE_GoodsNo, 1);
    noRow->addWidget(d->BB_goods);
    form->addRow(u"货号"_s, noRow);
    form->addRow(u"产品名称"_s, d->DBE_GoodsName);
    form->addRow(u"规格型号"_s, d->DBE_Size);
    form->addRow(u"单位"_s, d->DBE_Unit);
    form->addRow(u"入库数量"_s, d->DBE_Amount);
    form->addRow(u"进货单价"_s, d->DBE_Price);
    form->addRow(u"成本单价"_s, d->DBE_Cost);
    form->addRow(u"入库金额"_s, d->DBE_Money);
    form->addRow(u"备注"_s, d->DBE_Remark);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(d->BB_save);
    buttons->addWidget(d->BB_close);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addLayout(buttons);

    connect(d->BB_save, &QPushButton::clicked, this, &TFModiBuyDetail::BB_saveClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::close);
    connect(d->BB_goods, &QToolButton::clicked, this,
            [this] { m_number->pick(qv::OpenGoodsLibrary{.singleRow = true, .search = true}); });
    // textChanged also fires when code sets the text, so the price filled in by putGoods refreshes
    // the money too.
    connect(d->DBE_Amount, &QLineEdit::textChanged, this, &TFModiBuyDetail::recomputeMoney);
    connect(d->DBE_Price, &QLineEdit::textChanged, this, &TFModiBuyDetail::recomputeMoney);
    // Enter moves on to the next box
    for (QLineEdit* e : {d->DBE_GoodsNo, d->DBE_Amount, d->DBE_Price, d->DBE_Cost, d->DBE_Remark})
        e->installEventFilter(this);
    setPriceDecimals(2);
    resize(380, 360);
}

void TFModiBuyDetail::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (DM_ADOConn)
        DM_ADOConn->checkNotice(); // the schedule's reminders are brought up to date
}

// The bill number is kept for appendBuyLine, and the number box starts without a found goods, so a
// goods must be chosen before saving.
void TFModiBuyDetail::AppendSalve(const QString& sBuyNo)
{
    m_buyNo = sBuyNo;
    m_number->setAdding(true);
    m_number->lost();
    setWindowTitle(u"追加入库商品"_s);
}

// Returns false when the line cannot be read or no longer exists, having already told the user.
bool TFModiBuyDetail::EditState(const QString& sId)
{
    m_number->setAdding(false);
    setWindowTitle(u"修改已入库商品"_s);
    std::optional<qv::goods::BuyLineView> l;
    try {
        l = qv::goods::loadBuyLine(qv::programDb(), sId.toInt());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, u"无法读取入库明细。"_s, e);
        return false;
    }
    // The goods of a saved line cannot be exchanged here: both the number box and the pick button
    // are switched off, and m_goodsId stays the loaded one.
    grey(d->DBE_GoodsNo, palette().color(QPalette::Button));
    d->BB_goods->setEnabled(false);
    if (!l) {
        qv::hintWarning(u"该入库明细已不存在！"_s, this);
        return false;
    }
    m_slaveId = l->buySlaveId;
    m_buyNo = l->buyNo;
    m_goodsId = l->goodsLibId;
    // Comes before the price is written, because the price text below is formatted with
    // m_priceDec.
    setPriceDecimals(qv::goods::lineEditorPriceDecimals(m_priceDec, l->intDef1));
    // Holds back recomputeMoney while the boxes are half filled. The money shown on opening is the
    // stored sum, not one worked out again.
    const QSignalBlocker a(d->DBE_Amount), p(d->DBE_Price);
    d->DBE_GoodsNo->setText(l->goodsNo);
    m_number->found(l->goodsNo);
    d->DBE_GoodsName->setText(l->goodsName);
    d->DBE_Size->setText(l->size);
    d->DBE_Unit->setText(l->goodsUnit);
    d->DBE_Amount->setText(numberText(l->amount, 2));
    d->DBE_Price->setText(numberText(l->price, m_priceDec));
    d->DBE_Cost->setText(numberText(l->cost, 2));
    d->DBE_Money->setText(numberText(l->money, 2));
    d->DBE_Remark->setText(l->remark);
    // Kept as the state before editing; changeBuyLine receives it together with the new entry.
    d->loaded = qv::goods::buyLineEntryOf(*l);
    // The boxes show rounded numbers, so the stored ones are remembered as well: an amount of
    // 1.23456 shows as 1.23, and if left alone it is saved as 1.23456.
    qv::ui::markLoadedNumber(d->DBE_Amount, l->amount);
    qv::ui::markLoadedNumber(d->DBE_Price, l->price);
    qv::ui::markLoadedNumber(d->DBE_Cost, l->cost);
    return true;
}

// Rewrites a price already in the box: "3.5" becomes "3.5000" with 4 decimals, and "3.1270"
// becomes "3.13" with 2. The cut digits are lost, so callers set the decimals before they write a
// new price. An empty box stays empty.
void TFModiBuyDetail::setPriceDecimals(int decimals)
{
    m_priceDec = decimals;
    qv::ui::setMoneyDecimals(d->DBE_Price, decimals);
    if (const auto p = boxNumber(d->DBE_Price))
        d->DBE_Price->setText(QString::number(*p, 'f', decimals));
}

// A database error leaves the goods chosen before in place, whereas an unknown id also resets the
// number box through lost.
bool TFModiBuyDetail::putGoods(int goodsLibId)
{
    std::optional<qv::goods::BuyGoods> g;
    try {
        g = qv::goods::loadBuyGoods(qv::programDb(), goodsLibId);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, u"无法读取商品。"_s, e);
        return false;
    }
    if (!g) {
        m_number->lost();
        qv::hintWarning(u"该商品不存在！"_s, this);
        return false;
    }
    m_goodsId = g->goodsLibId;
    d->DBE_GoodsNo->setText(g->goodsNo);
    m_number->found(g->goodsNo);
    d->DBE_GoodsName->setText(g->goodsName);
    d->DBE_Size->setText(g->size);
    d->DBE_Unit->setText(g->goodsUnit);
    // Goods without a setting of their own leave the decimals as they are.
    if (!g->intDef1.isNull() && !g->intDef1.toString().trimmed().isEmpty())
        setPriceDecimals(qv::goods::lineEditorPriceDecimals(m_priceDec, g->intDef1));
    bool ok = false;
    // A missing last price becomes 0, so the price box is filled after a pick and passes the
    // save's test for an empty price. A missing cost leaves its box empty.
    const double last = g->lastPrice.toString().toDouble(&ok);
    d->DBE_Price->setText(QString::number(ok ? last : 0.0, 'f', m_priceDec));
    d->DBE_Cost->setText(numberText(g->cost, 2));
    return true;
}

bool TFModiBuyDetail::eventFilter(QObject* watched, QEvent* e)
{
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (box && e->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            if (m_number->filter(watched, e))
                return true; // Enter leaves the goods-number box only with a goods
            // The key is used up here, so QDialog never sees this Enter and cannot press a button
            // with it.
            focusNextChild();
            return true;
        }
    }
    // The result is ignored on purpose of order: the line edit still has to handle its own loss of
    // focus.
    if (e->type() == QEvent::FocusOut)
        m_number->filter(watched, e);
    return QDialog::eventFilter(watched, e);
}

// Empty boxes count as 0, and lineMoney takes the price first, then the amount. The result is for
// display only; the save does not put it into the entry.
void TFModiBuyDetail::recomputeMoney()
{
    const double q = boxNumber(d->DBE_Amount).value_or(0);
    const double p = boxNumber(d->DBE_Price).value_or(0);
    d->DBE_Money->setText(QString::number(qv::goods::lineMoney(p, q), 'f', 2));
}

void TFModiBuyDetail::BB_saveClick()
{
    m_number->lookUp(); // a number typed and not yet looked up
    // Tested after lookUp, which may just have filled in the goods.
    if (d->DBE_GoodsName->text().isEmpty() || m_goodsId < 0) {
        d->DBE_GoodsNo->setFocus();
        qv::hintWarning(u"请选择入库商品！"_s, this);
        return;
    }
    // Only empty boxes are stopped here and at the amount. A text such as "abc" passes as 0, but
    // savedNumber then makes it NaN and buyLineEntryFault refuses it.
    const auto price = boxNumber(d->DBE_Price);
    if (!price) {
        d->DBE_Price->setFocus();
        qv::hintWarning(u"请填写入库单价！"_s, this);
        return;
    }
    const auto amount = boxNumber(d->DBE_Amount);
    if (!amount) {
        qv::hintWarning(u"请填写入库数量！"_s, this);
        d->DBE_Amount->setFocus();
        return;
    }
    qv::goods::BuyLineEntry e;
    e.goodsLibId = m_goodsId;
    // a number the user left as shown is the stored one, not its rounding
    e.amount = qv::ui::numberToSave(d->DBE_Amount, savedNumber(d->DBE_Amount));
    e.price = qv::ui::numberToSave(d->DBE_Price, savedNumber(d->DBE_Price));
    // The cost may be left out: an empty box keeps the entry's initial cost instead of turning
    // into NaN.
    if (boxNumber(d->DBE_Cost))
        e.cost = savedNumber(d->DBE_Cost);
    e.cost = qv::ui::numberToSave(d->DBE_Cost, e.cost);
    e.remark = d->DBE_Remark->text();
    e.size = d->DBE_Size->text();
    e.priceFormat = qv::goods::decimalsFormat(m_priceDec);
    // Returns before the inputs are locked, so the user can correct the entry and save again.
    if (const auto fault = qv::goods::buyLineEntryFault(e)) {
        qv::hintWarning(*fault, this);
        return;
    }
    try {
        if (m_number->adding())
            m_slaveId = qv::goods::appendBuyLine(qv::programDb(), m_buyNo, e);
        else
            qv::goods::changeBuyLine(qv::programDb(), m_slaveId, d->loaded, e);
        // Reached only when the write has not thrown, so m_saved stands for a line that is in the
        // database.
        m_saved = true;
        d->BB_save->setEnabled(false);
        qv::hintInfo(u"保存完成！"_s, this);
    } catch (const qv::db::DbError& err) {
        qv::reportError(lcGoods, this, u"无法保存。"_s, err);
    }
    lockInputs(); // a second line needs a new editor
}

void TFModiBuyDetail::lockInputs()
{
    const QColor face = palette().color(QPalette::Button);
    for (QLineEdit* e : {d->DBE_GoodsNo, d->DBE_Amount, d->DBE_Price, d->DBE_Remark})
        grey(e, face);
    d->BB_goods->setEnabled(false);
}

// The result depends on m_saved alone, whichever way the window is closed: the close button after
// a save gives Accepted, Escape without one gives Rejected.
void TFModiBuyDetail::done(int r)
{
    Q_UNUSED(r);
    QDialog::done(m_saved ? QDialog::Accepted : QDialog::Rejected);
}
