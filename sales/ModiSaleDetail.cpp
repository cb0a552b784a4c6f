/*
 * Adds or corrects one line of a saved sale. Row 0 of a one-line model is the shared state: typing
 * handlers write a box's value into it, SaleLines recalculates what depends on it, and the
 * handlers copy those results back to the other boxes. AppendSalve or EditState must run before a
 * save, because they supply the sale number or the line id that the save uses. BB_saveClick
 * gathers row and boxes into one entry, checks it, stores it as a new or a changed line, then
 * locks the boxes; done() turns the outcome into the dialog's result.
 */
#include "ModiSaleDetail.h"

#include "BoxColumns.h"
#include "AppPaths.h"
#include "Clock.h"
#include "Db.h"
#include "EditGoodsSale.h"
#include "GoodsBuyRules.h"
#include "GoodsNumberBox.h"
#include "GoodsOpenings.h"
#include "LineGrid.h"
#include "LoadedNumber.h"
#include "Money.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "RetailConfig.h"
#include "SaleLines.h"
#include "SaleSave.h"
#include "UnitDM.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtNumeric>

using namespace Qt::StringLiterals;
using namespace qv::sales;

namespace {

// A null or unreadable value gives an empty text, so a missing number can be told from a zero.
// Rounding affects the text alone: with two decimals 33.333 shows as "33.33" while the model keeps
// 33.333.
QString lineNumber(const QVariant& v, int decimals)
{
    const auto n = readNumber(v);
    return n ? QString::number(*n, 'f', decimals) : QString();
}

// A discount as the box shows it: empty for none and for a stored 0.
QString discountText(const QVariant& v)
{
    const auto n = readNumber(v);
    if (!n || *n == 0)
        return {};
    // The default format keeps six significant digits, so 0.857142857 shows as "0.857143" and 0.80
    // as "0.8". discountEdited compares against this same text to see whether the user changed
    // anything.
    return QString::number(*n);
}

void greyBox(QLineEdit* e, const QColor& face)
{
    e->setEnabled(false);
    // setColor without a colour group sets the active, inactive and disabled groups alike, so the
    // grey background also holds for the disabled state set just above.
    QPalette pal = e->palette();
    pal.setColor(QPalette::Base, face);
    e->setPalette(pal);
}

} // namespace

struct TFModiSaleDetail::Controls {
    QLineEdit* btnGoodsNo = nullptr;
    QToolButton* BB_goods = nullptr;
    QLineEdit* DBE_GoodsName = nullptr;
    QLineEdit* DBE_Unit = nullptr;
    QLineEdit* DBE_Size = nullptr;
    QLineEdit* DBE_Amount = nullptr;
    QLineEdit* DBE_Price = nullptr;
    QLineEdit* DBE_DisCount = nullptr;
    QLineEdit* DBE_Money = nullptr;
    QLineEdit* DBE_Point = nullptr;
    QLineEdit* DBE_Remark = nullptr;
    QLabel* lblWholeRetail = nullptr;
    QPushButton* BB_save = nullptr;
    QPushButton* BB_close = nullptr;
    // the line in the sale entry's own model, so the one line rule applies
    qv::grid::LineModel model;
    // Points at the model above, so it has to stay declared after it: members are built in this
    // order and destroyed in reverse.
    SaleLines lines{&model};
    // Filled by EditState and handed to changeSaleLine next to the new entry. In adding mode it
    // keeps its defaults and is not read.
    SaleLineEntry loaded; // the saved line as its boxes show it untouched
};

TFModiSaleDetail::TFModiSaleDetail(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    setObjectName(u"FModiSaleDetail"_s);
    setWindowTitle(u"修改销售明细"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Read before the columns are set up, because saleColumns takes it; showLine later formats the
    // quantity with the same number.
    m_quantityDec = qv::goods::quantityDecimals(qv::goods::readAmountDec(qv::programFolder()));
    d->model.setColumns(saleColumns(m_quantityDec, 2));
    // This is the one row of the model. The handlers address it as row 0 without checking, so it
    // must exist before the user can type.
    d->model.appendLine();
    buildControls();
    // Comes after buildControls because it takes the boxes created there. The event filter is
    // already installed by then, but it uses m_number only for key presses and focus losses, which
    // arrive later. The callback lets the number box fill the line through putGoods once it has an
    // id.
    m_number = std::make_unique<qv::goods::GoodsNumberBox>(this, d->btnGoodsNo, d->BB_close, d->BB_goods, lcSales,
                                                           [this](int id) { return putGoods(id); });
}

// Defined here because destroying the two unique_ptr members needs the full types of Controls and
// GoodsNumberBox, which the header only declares.
TFModiSaleDetail::~TFModiSaleDetail() = default;

int TFModiSaleDetail::priceDecimals() const { return d->lines.priceDecimals; }

void TFModiSaleDetail::buildControls()
{
    using qv::ui::make;
    d->btnGoodsNo = make<QLineEdit>(this, "btnGoodsNo");
    d->BB_goods = make<QToolButton>(this, "BB_goods", u"…"_s);
    d->DBE_GoodsName = make<QLineEdit>(this, "DBE_GoodsName");
    d->DBE_Unit = make<QLineEdit>(this, "DBE_Unit");
    d->DBE_Size = make<QLineEdit>(this, "DBE_Size");
    d->DBE_Amount = make<QLineEdit>(this, "DBE_Amount");
    d->DBE_Price = make<QLineEdit>(this, "DBE_Price");
    d->DBE_DisCount = make<QLineEdit>(this, "DBE_DisCount");
    d->DBE_Money = make<QLineEdit>(this, "DBE_Money");
    d->DBE_Point = make<QLineEdit>(this, "DBE_Point");
    d->DBE_Remark = make<QLineEdit>(this, "DBE_Remark");
    qv::ui::bindColumn(d->DBE_Remark, u"S_SaleSlave"_s, u"SaleSlaveRemark"_s, u"备注"_s);
    d->lblWholeRetail = make<QLabel>(this, "lblWholeRetail", u"【零售】"_s);
    QFont f = d->lblWholeRetail->font();
    f.setBold(true);
    d->lblWholeRetail->setFont(f);
    // These three show data of the chosen goods and are written by showLine. BB_saveClick also
    // takes an empty name box as the sign that no goods has been chosen.
    for (QLineEdit* e : {d->DBE_GoodsName, d->DBE_Unit, d->DBE_Size})
        e->setReadOnly(true);
    for (QLineEdit* e : {d->DBE_Amount, d->DBE_Price, d->DBE_DisCount, d->DBE_Money, d->DBE_Point})
        e->setAlignment(Qt::AlignRight);
    d->BB_save = make<QPushButton>(this, "BB_save", u"保存(&S)"_s);
    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭(&C)"_s);
    // Buttons in a QDialog are auto-default otherwise, and Enter in a box could then press one.
    // Here Enter moves to the next box, see eventFilter.
    for (QPushButton* b : {d->BB_save, d->BB_close})
        b->setAutoDefault(false);

    auto* form = new QFormLayout;
    auto* noRow = new QHBoxLayout;
    noRow->addWidget(d->btnGoodsNo, 1);
    noRow->addWidget(d->BB_goods);
    noRow->addWidget(d->lblWholeRetail);
    form->addRow(u"货号"_s, noRow);
    form->addRow(u"商品名称"_s, d->DBE_GoodsName);
    form->addRow(u"单位"_s, d->DBE_Unit);
    form->addRow(u"规格型号"_s, d->DBE_Size);
    form->addRow(u"销售数量"_s, d->DBE_Amount);
    form->addRow(u"销售价"_s, d->DBE_Price);
    form->addRow(u"折扣"_s, d->DBE_DisCount);
    form->addRow(u"销售金额"_s, d->DBE_Money);
    form->addRow(u"积分"_s, d->DBE_Point);
    form->addRow(u"备注"_s, d->DBE_Remark);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(d->BB_save);
    buttons->addWidget(d->BB_close);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addLayout(buttons);

    connect(d->BB_save, &QPushButton::clicked, this, &TFModiSaleDetail::BB_saveClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::close);
    connect(d->BB_goods, &QToolButton::clicked, this,
            [this] { m_number->pick(qv::OpenGoodsLibrary{.singleRow = true, .search = true}); });
    // what the user types (never what the editor writes into a box itself)
    connect(d->DBE_Amount, &QLineEdit::textEdited, this, &TFModiSaleDetail::quantityEdited);
    connect(d->DBE_Price, &QLineEdit::textEdited, this, &TFModiSaleDetail::priceEdited);
    connect(d->DBE_Point, &QLineEdit::textEdited, this, &TFModiSaleDetail::pointEdited);
    // Discount and amount wait until the entry is finished, because a half-typed text such as "0."
    // would already be checked against the allowed range. Quantity, price and points follow each
    // keystroke instead.
    connect(d->DBE_DisCount, &QLineEdit::editingFinished, this, &TFModiSaleDetail::discountEdited);
    connect(d->DBE_Money, &QLineEdit::editingFinished, this, &TFModiSaleDetail::moneyEdited);
    connect(d->DBE_Remark, &QLineEdit::textEdited, this,
            [this](const QString& t) { d->model.setValue(0, field::remark, t); });
    for (QLineEdit* e : {d->btnGoodsNo, d->DBE_Amount, d->DBE_Price, d->DBE_DisCount, d->DBE_Money, d->DBE_Point,
                         d->DBE_Remark})
        e->installEventFilter(this);
    resize(400, 400);
}

void TFModiSaleDetail::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}

void TFModiSaleDetail::SetWholeRetailFlag(int iFlag)
{
    m_wholeRetail = iFlag;
    // the big-customer level prices an added line at the retail price
    d->lines.level = iFlag == 1 ? 1 : 0;
    d->lblWholeRetail->setText(iFlag == 1 ? u"【批发】"_s : u"【零售】"_s);
}

// Nothing is read here. The line starts without goods, and BB_saveClick refuses it until putGoods
// has filled the goods name.
void TFModiSaleDetail::AppendSalve(const QString& sSaleNo)
{
    m_saleNo = sSaleNo;
    m_number->setAdding(true);
    m_number->lost();
}

// Stored values go straight into row 0 without the SaleLines arithmetic, so money and points
// appear as they were saved even where they differ from what quantity, price and discount would
// give now.
bool TFModiSaleDetail::EditState(const QString& sId)
{
    m_number->setAdding(false);
    std::optional<SaleLineView> l;
    try {
        l = loadSaleLine(qv::programDb(), sId.toInt());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcSales, this, u"无法读取销售明细。"_s, e);
        return false;
    }
    // The goods of a saved line stay fixed, so both the number box and its pick button are
    // disabled.
    greyBox(d->btnGoodsNo, palette().color(QPalette::Button));
    d->BB_goods->setEnabled(false);
    if (!l) {
        qv::hintWarning(u"记录不存在！"_s, this);
        return false;
    }
    m_slaveId = l->saleSlaveId;
    m_saleNo = l->saleNo;
    auto& m = d->model;
    m.setValue(0, field::goodsId, l->goodsLibId);
    m.setValue(0, field::goodsNo, l->goodsNo);
    m.setValue(0, field::goodsName, l->goodsName);
    m.setValue(0, field::unit, l->goodsUnit);
    m.setValue(0, field::size, l->size);
    m.setValue(0, field::amount, l->amount);
    m.setValue(0, field::price, l->price);
    // A stored 0 enters the row as null, so that the row agrees with the empty box that
    // discountText gives for it.
    m.setValue(0, field::discount, discountText(l->discount).isEmpty() ? QVariant() : l->discount);
    m.setValue(0, field::money, l->money);
    m.setValue(0, field::point, l->point);
    m.setValue(0, field::remark, l->remark);
    m.setValue(0, field::goodsPoint, l->goodsPoint);
    m.setValue(0, field::cost, l->cost);
    bool ok = false;
    // Only a whole number above the current setting raises the price decimals: with 2 in force,
    // "4" gives 4, while "1", an empty text or a word changes nothing. This has to happen before
    // showLine, or a price of 1.2345 would appear as 1.23.
    const int n = l->intDef1.toString().trimmed().toInt(&ok);
    if (ok && n > d->lines.priceDecimals)
        d->lines.priceDecimals = n;
    m_number->found(l->goodsNo);
    showLine();
    d->loaded = saleLineEntryOf(*l);
    // The marks follow showLine because they belong to the texts it has just written. They let
    // numberToSave give back the stored number for a box left alone, so a quantity of 1.2345 shown
    // as 1.23 is not cut to 1.23 by saving some other change.
    qv::ui::markLoadedNumber(d->DBE_Amount, l->amount);
    qv::ui::markLoadedNumber(d->DBE_Price, l->price);
    qv::ui::markLoadedNumber(d->DBE_DisCount, l->discount);
    qv::ui::markLoadedNumber(d->DBE_Money, l->money);
    qv::ui::markLoadedNumber(d->DBE_Point, l->point);
    return true;
}


// Rewrites every box from row 0, for use after the whole row has changed. The typing handlers
// refresh just the dependent boxes, since rewriting the box being typed in would reformat its text
// and move the cursor.
void TFModiSaleDetail::showLine()
{
    const auto& m = d->model;
    d->btnGoodsNo->setText(m.value(0, field::goodsNo).toString());
    d->DBE_GoodsName->setText(m.value(0, field::goodsName).toString());
    d->DBE_Unit->setText(m.value(0, field::unit).toString());
    d->DBE_Size->setText(m.value(0, field::size).toString());
    d->DBE_Amount->setText(lineNumber(m.value(0, field::amount), m_quantityDec));
    d->DBE_Price->setText(lineNumber(m.value(0, field::price), d->lines.priceDecimals));
    d->DBE_DisCount->setText(discountText(m.value(0, field::discount)));
    d->DBE_Money->setText(lineNumber(m.value(0, field::money), 2));
    d->DBE_Point->setText(lineNumber(m.value(0, field::point), 2));
    d->DBE_Remark->setText(m.value(0, field::remark).toString());
}

// Callback of the goods-number box; the result tells it whether the goods was taken. A failed read
// leaves row 0 as it was.
bool TFModiSaleDetail::putGoods(int goodsLibId)
{
    std::optional<SaleGoods> g;
    try {
        g = loadSaleGoods(qv::programDb(), goodsLibId);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcSales, this, u"无法读取商品。"_s, e);
        return false;
    }
    if (!g) {
        m_number->lost();
        qv::hintWarning(u"该商品不存在！"_s, this);
        return false;
    }
    // the price decimals follow the goods, else the usual two
    bool ok = false;
    const int n = g->intDef1.toString().trimmed().toInt(&ok);
    d->lines.priceDecimals = ok && n > d->lines.priceDecimals ? n : 2;
    // The decimals chosen here are put back after setGoods, so they hold for showLine and for the
    // price format stored with the line, whatever setGoods does to them.
    const int keep = d->lines.priceDecimals;
    d->lines.setGoods(0, *g, 1);
    d->lines.priceDecimals = keep;
    m_number->found(g->goodsNo);
    showLine();
    return true;
}

void TFModiSaleDetail::quantityEdited()
{
    // An empty or unreadable text counts as 0 for the arithmetic, so the dependent boxes follow at
    // once while the user is still typing.
    d->model.setValue(0, field::amount, readNumber(d->DBE_Amount->text()).value_or(0));
    d->lines.quantityTyped(0);
    d->DBE_Money->setText(lineNumber(d->model.value(0, field::money), 2));
    d->DBE_Point->setText(lineNumber(d->model.value(0, field::point), 2));
    // Once the calculation has run with 0, an emptied box turns the quantity in the row back to
    // null, which keeps "nothing entered" apart from a typed 0.
    if (d->DBE_Amount->text().trimmed().isEmpty())
        d->model.setValue(0, field::amount, {});
}

// Works like quantityEdited, but refreshes the money box alone; the points box keeps its text when
// the price changes.
void TFModiSaleDetail::priceEdited()
{
    d->model.setValue(0, field::price, readNumber(d->DBE_Price->text()).value_or(0));
    d->lines.priceTyped(0);
    d->DBE_Money->setText(lineNumber(d->model.value(0, field::money), 2));
    if (d->DBE_Price->text().trimmed().isEmpty())
        d->model.setValue(0, field::price, {});
}

// Typed points go into the row as they are and recalculate nothing. A later change of the quantity
// rewrites the points box from the row.
void TFModiSaleDetail::pointEdited()
{
    d->model.setValue(0, field::point, readNumber(d->DBE_Point->text()).value_or(0));
}

void TFModiSaleDetail::discountEdited()
{
    const QString t = d->DBE_DisCount->text();
    // Leaving the box unchanged must not count as typing. A row value of 0.857142857 shows as
    // "0.857143", and without this test that shorter number would replace it and shift the amount.
    if (t == discountText(d->model.value(0, field::discount)))
        return;
    if (d->lines.typeDiscount(0, t) == Edit::DiscountOutOfRange) {
        // After the warning the discount falls back to 1, and the lines below rewrite both boxes
        // from the row, so the refused text does not stay visible.
        qv::hintWarning(discountRangeText(), this);
        d->lines.typeDiscount(0, u"1"_s);
    }
    d->DBE_DisCount->setText(discountText(d->model.value(0, field::discount)));
    d->DBE_Money->setText(lineNumber(d->model.value(0, field::money), 2));
}

void TFModiSaleDetail::moneyEdited()
{
    const QString t = d->DBE_Money->text();
    // The same guard as for the discount, at two decimals: a row amount of 33.333 matches an
    // untouched "33.33" and keeps its full value.
    if (t == lineNumber(d->model.value(0, field::money), 2))
        return;
    if (d->lines.typeAmount(0, t) == Edit::ImpliedDiscountOutOfRange)
        qv::hintWarning(impliedDiscountText(), this);
    // The discount box is refreshed after a warning too, so it shows what typeAmount left in the
    // row.
    d->DBE_DisCount->setText(discountText(d->model.value(0, field::discount)));
}

bool TFModiSaleDetail::eventFilter(QObject* watched, QEvent* e)
{
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (box && e->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            // The number box sees Enter first. When it returns true the focus stays where it is,
            // and none of the steps below run.
            if (m_number->filter(watched, e))
                return true; // the goods number is left only with a goods
            // Enter takes the typed discount or amount at once
            if (box == d->DBE_DisCount)
                discountEdited();
            else if (box == d->DBE_Money)
                moneyEdited();
            // Enter acts like Tab here. Since the key never reaches the line edit, the handlers
            // above are called directly; the focus change then fires editingFinished as well, and
            // discountEdited stops at its comparison because the box was just rewritten from the
            // row.
            focusNextChild();
            return true;
        }
    }
    // The return value is ignored on purpose of order: the line edit still needs its own focus-out
    // event, which ends the editing and fires editingFinished.
    if (e->type() == QEvent::FocusOut)
        m_number->filter(watched, e);
    return QDialog::eventFilter(watched, e);
}

void TFModiSaleDetail::BB_saveClick()
{
    m_number->lookUp(); // a number typed and not yet looked up
    const auto& m = d->model;
    if (d->DBE_GoodsName->text().isEmpty() || !m_number->hasGoods()) {
        d->btnGoodsNo->setFocus();
        qv::hintWarning(u"请选择销售商品！"_s, this);
        return;
    }
    const auto price = readNumber(d->DBE_Price->text());
    if (d->DBE_Price->text().trimmed().isEmpty()) {
        d->DBE_Price->setFocus();
        qv::hintWarning(u"请填写销售价！"_s, this);
        return;
    }
    const auto amount = readNumber(d->DBE_Amount->text());
    if (d->DBE_Amount->text().trimmed().isEmpty()) {
        d->DBE_Amount->setFocus();
        qv::hintWarning(u"请填写销售数量！"_s, this);
        return;
    }
    SaleLineEntry e;
    e.goodsLibId = m.value(0, field::goodsId).toInt();
    // a text that is no number is refused below, never read as 0
    // a number the user left as shown is the stored one, not its rounding
    e.amount = qv::ui::numberToSave(d->DBE_Amount, amount.value_or(qQNaN()));
    e.price = qv::ui::numberToSave(d->DBE_Price, price.value_or(qQNaN()));
    // Money comes from the row and not from the box's text, so it is the amount the arithmetic
    // arrived at, rounded once for storing.
    e.money = qv::ui::numberToSave(d->DBE_Money, qv::money::SSWR(readNumber(m.value(0, field::money)).value_or(0)));
    e.point = qv::ui::numberToSave(d->DBE_Point, readNumber(d->DBE_Point->text()).value_or(0));
    // The discount travels as text, so that an empty box is stored as no discount and does not
    // become the number 0.
    const QVariant discount = qv::ui::numberToSave(d->DBE_DisCount, QVariant(d->DBE_DisCount->text().trimmed()));
    e.discount = discount.isNull() ? QString() : discount.toString();
    e.remark = d->DBE_Remark->text();
    e.size = d->DBE_Size->text();
    // Cost has no box in this window. It is carried along in the row, and stays an empty optional
    // when the row holds no number.
    e.cost = readNumber(m.value(0, field::cost));
    e.priceFormat = qv::goods::decimalsFormat(d->lines.priceDecimals);
    // Returning here, before lockInputs, leaves the boxes open so the user can correct the entry
    // and save again.
    if (const auto fault = saleLineEntryFault(e)) {
        qv::hintWarning(*fault, this);
        return;
    }
    try {
        // adding() was set by AppendSalve or EditState and picks the kind of save. An appended
        // line brings back its new id, which slaveId() then reports; a changed line also passes
        // the loaded values as the state to compare with.
        if (m_number->adding())
            m_slaveId = appendSaleLine(qv::programDb(), m_saleNo, e, qv::Clock::now());
        else
            changeSaleLine(qv::programDb(), m_slaveId, d->loaded, e, qv::Clock::now());
        // Reached only when the store did not throw. done() depends on this flag, so it must not
        // be set before the call returns.
        m_saved = true;
        d->BB_save->setEnabled(false);
        qv::hintInfo(u"保存完成！"_s, this);
        // The sale entry window may not be open, hence the null test; a changed line already has
        // its id and is not reported.
        if (m_number->adding() && FEditGoodsSale)
            FEditGoodsSale->setSlaveId(m_slaveId);
    } catch (const qv::db::DbError& err) {
        qv::reportError(lcSales, this, u"无法保存。"_s, err);
    }
    lockInputs(); // one editor stores at most one change
}

void TFModiSaleDetail::lockInputs()
{
    const QColor face = palette().color(QPalette::Button);
    for (QLineEdit* e : {d->btnGoodsNo, d->DBE_GoodsName, d->DBE_Unit, d->DBE_Size, d->DBE_Amount, d->DBE_Price,
                         d->DBE_DisCount, d->DBE_Money, d->DBE_Point, d->DBE_Remark})
        greyBox(e, face);
    d->BB_goods->setEnabled(false);
}

void TFModiSaleDetail::done(int r)
{
    Q_UNUSED(r);
    // The passed code is ignored: closing with the close button after a save still gives Accepted,
    // so the opener can rely on the result to know whether the sale changed.
    QDialog::done(m_saved ? QDialog::Accepted : QDialog::Rejected);
}
