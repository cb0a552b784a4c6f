/*
 * Two dialogs over the split rules: a list from which rules are split, added and deleted, and an
 * editor that stores a new rule. The list window takes the current row's rule id, asks the user,
 * calls the functions in qv::goods and then reloads the grid. The editor keeps one goods id per
 * side, filled through the goods picker, and checks both together with the number when saving.
 * Database errors are caught in the handlers and reported there. A finished split is remembered in
 * m_splitDone, which decides the list window's result when it closes.
 */
#include "GoodsSplitSetup.h"

#include "AppPaths.h"
#include "Changes.h"
#include "Db.h"
#include "GoodsOpenings.h"
#include "GridKit.h"
#include "InputBox.h"
#include "KeptRow.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "RetailConfig.h"
#include "GoodsBuyRules.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// ---- the rule list ----

struct TFGoodsSplitSetup::Controls {
    qv::grid::GridView* DBG_rules = nullptr;
    QMenu* PM_rules = nullptr;
    // The actions are kept because the context menu switches N_split and N_delete on or off each
    // time it opens.
    QAction* N_split = nullptr;
    QAction* N_add = nullptr;
    QAction* N_delete = nullptr;
    QPushButton* BB_close = nullptr;
};

TFGoodsSplitSetup::TFGoodsSplitSetup(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FGoodsSplitSetup"_s);
    setWindowTitle(u"商品拆分与设置"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1100, 560);

    d->DBG_rules = new qv::grid::GridView(this, "DBG_rules");
    auto* m = d->DBG_rules->model();
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    const QString big = u"大件商品\n"_s, small = u"小件商品\n"_s;
    // The field names must match the columns and aliases of splitRuleListSql. The first column has
    // no field, as it holds the row number.
    m->setColumns({{{}, u"序号"_s, 40, right, -1, false, true, true},
                   {u"BIGNO"_s, big + u"货号"_s, 80},
                   {u"BIGGOODSNAME"_s, big + u"产品名称"_s, 130},
                   {u"BIGSIZE"_s, big + u"规格型号"_s, 80},
                   {u"BIGUNIT"_s, big + u"单位"_s, 50},
                   {u"BIGSTOCK"_s, big + u"目前库存"_s, 70, right, 2},
                   {u"SMALLNO"_s, small + u"货号"_s, 80},
                   {u"SMALLGOODSNAME"_s, small + u"产品名称"_s, 130},
                   {u"SMALLSIZE"_s, small + u"规格型号"_s, 80},
                   {u"SMALLUNIT"_s, small + u"单位"_s, 50},
                   {u"SMALLSTOCK"_s, small + u"目前库存"_s, 70, right, 2},
                   {u"SPLITNUM"_s, u"每一大件商品可拆分成\n的小件商品数量"_s, 150, right, 2}});
    // The rule's own id identifies a row, since two rules may join the same pair of goods.
    // currentRuleId reads this column too.
    m->setKeyField(u"GOODSSPLITSETUPID"_s);
    d->DBG_rules->applyColumns();
    // The captions have two lines, so the header needs twice the font height plus a margin.
    d->DBG_rules->view()->horizontalHeader()->setMinimumHeight(2 * fontMetrics().height() + 10);
    d->DBG_rules->view()->setContextMenuPolicy(Qt::CustomContextMenu);

    d->PM_rules = new QMenu(this);
    d->PM_rules->setObjectName(u"PM_rules"_s);
    d->N_split = qv::ui::action(d->PM_rules, "N_split", u"拆分"_s, this, &TFGoodsSplitSetup::N_splitClick);
    d->N_add = qv::ui::action(d->PM_rules, "N_add", u"新增"_s, this, &TFGoodsSplitSetup::N_addClick);
    d->N_delete = qv::ui::action(d->PM_rules, "N_delete", u"删除"_s, this, &TFGoodsSplitSetup::N_deleteClick);
    connect(d->DBG_rules->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        // Splitting and deleting need a current rule. Adding stays possible on an empty list,
        // where it is the way to the first rule.
        const bool row = currentRuleId() >= 0;
        d->N_split->setEnabled(row);
        d->N_delete->setEnabled(row);
        // A scroll area reports the menu position in viewport coordinates, so the viewport, not
        // the view, maps it to the screen.
        d->PM_rules->popup(d->DBG_rules->view()->viewport()->mapToGlobal(p));
    });
    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);
    connect(d->BB_close, &QPushButton::clicked, this, &TFGoodsSplitSetup::reject);

    auto* v = new QVBoxLayout(this);
    v->addWidget(d->DBG_rules, 1);
    for (const char16_t* h : {u"提示1：上图右键可以新增和删除设置，可以拆分商品。",
                              u"提示2：大件商品和小件商品在商品信息库中是两种商品，不是一种商品。",
                              u"例如：一盒圆珠笔有10支，商品信息库中应有“圆珠笔整盒”和“圆珠笔散”两种商品，"
                              u"每一大件商品可拆分成的小件商品数量为10。"}) {
        auto* l = new QLabel(QString::fromUtf16(h), this);
        l->setWordWrap(true);
        v->addWidget(l);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(d->BB_close);
    v->addLayout(buttons);
    // A failed query is reported here and the constructor still finishes, leaving a window that
    // can be closed normally.
    try {
        d->DBG_rules->model()->setQuery(qv::programDb(), qv::goods::splitRuleListSql());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, QString(), e);
    }
    // a rule, or the name, stock or unit of its goods, written by another window or a
    // split shows at once, the current rule kept
    new qv::ChangeWatch(this, {qv::Entity::Goods}, [this](const qv::ChangeBatch&) { reloadRules(); });
}

TFGoodsSplitSetup::~TFGoodsSplitSetup() = default;

// Catches its own database errors, so the handlers and the change watch can call it without a try
// block.
void TFGoodsSplitSetup::reloadRules()
{
    try {
        qv::reloadKeepingRow(*d->DBG_rules);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, QString(), e);
    }
}

// Returns -1 when no row is current or the row has no id. The handlers test for a value below 0
// and then do nothing.
int TFGoodsSplitSetup::currentRuleId() const
{
    const int row = d->DBG_rules->currentRow();
    if (row < 0)
        return -1;
    const QVariant id = d->DBG_rules->model()->value(row, u"GOODSSPLITSETUPID"_s);
    return id.isValid() ? id.toInt() : -1;
}

void TFGoodsSplitSetup::selectRule(int ruleId)
{
    d->DBG_rules->setCurrentRow(d->DBG_rules->model()->findRow(ruleId));
}

// Goes from the typed quantity to the question and then the split. Each step before splitGoods can
// end the handler with the stocks untouched.
void TFGoodsSplitSetup::N_splitClick()
{
    const int ruleId = currentRuleId();
    if (ruleId < 0)
        return;
    const QString typed =
        qv::inputBox(u"大件商品拆分成小件商品"_s, u"请输入要拆分的大件商品的数量："_s, QString(), this);
    // An empty entry ends the split silently; readSplitQuantity would refuse it with a message.
    if (typed.isEmpty())
        return;
    const qv::goods::SplitQuantity n = qv::goods::readSplitQuantity(typed);
    if (!n.value) {
        qv::showMessage(n.refusal, this);
        return;
    }
    // Read once and given to both the question and the split, so the quantity the user confirms is
    // rounded like the one that is booked.
    const int decimals = qv::goods::quantityDecimals(qv::goods::readAmountDec(qv::programFolder()));
    std::optional<qv::goods::SplitRule> rule;
    try {
        // The question uses the rule and goods as stored now, not the grid's values, which may be
        // older. splitGoods reads them once more, since they can change while the question is
        // open.
        rule = qv::goods::loadSplitRule(qv::programDb(), ruleId);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, u"操作失败！"_s, e);
        return;
    }
    if (!rule) {
        // The rule or one of its goods is gone, so the reload takes the outdated row off the list.
        reloadRules();
        return;
    }
    if (!qv::askYesNo(qv::goods::splitQuestion(*rule, typed, *n.value, decimals), this))
        return;
    try {
        qv::goods::splitGoods(qv::programDb(), ruleId, *n.value, decimals);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, u"操作失败！"_s, e);
        return;
    }
    qv::hintInfo(u"拆分完成。"_s, this);
    // Set only after splitGoods has returned without an error. It is not reset here, so a later
    // failed split does not undo the result of an earlier one.
    m_splitDone = true;
    // The reload brings in the new stocks, and the rule just split is then made current again,
    // ready for another split.
    reloadRules();
    selectRule(ruleId);
}

void TFGoodsSplitSetup::N_addClick()
{
    qv::ui::Modal<TFModiSplitSetup> w(nullptr);
    // The editor accepts only after a rule was stored, so closing it without saving needs no
    // reload.
    if (w.exec()) {
        reloadRules();
    }
}

// Removes the rule row alone; the goods and their stocks are not touched.
void TFGoodsSplitSetup::N_deleteClick()
{
    const int ruleId = currentRuleId();
    if (ruleId < 0)
        return;
    if (!qv::askYesNo(u"确定要删除该记录吗？"_s, this))
        return;
    try {
        qv::goods::deleteSplitRule(qv::programDb(), ruleId);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, QString(), e);
    }
    // Runs after a failure as well, so the list shows what is really stored.
    reloadRules();
}

// The close button is connected here, and QDialog also routes Esc and the window's close box
// through reject. After a split they therefore all end with Accepted, which tells the caller that
// stocks have changed.
void TFGoodsSplitSetup::reject()
{
    if (m_splitDone)
        accept();
    else
        QDialog::reject();
}

// ---- the rule editor ----

struct SplitGoodsGroup {
    // One side of the editor. The texts are for display; the chosen goods itself is held as an id
    // in m_bigId or m_smallId.
    QLineEdit* no = nullptr;
    QPushButton* pick = nullptr;
    QLineEdit* name = nullptr;
    QLineEdit* unit = nullptr;
    QLineEdit* stock = nullptr;
    QLineEdit* size = nullptr;
};

struct TFModiSplitSetup::Controls {
    SplitGoodsGroup big, small;
    QLineEdit* edtSplitNum = nullptr;
    QPushButton* BB_save = nullptr;
    QPushButton* BB_close = nullptr;
};

TFModiSplitSetup::TFModiSplitSetup(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FModiSplitSetup"_s);
    setWindowTitle(u"大件商品拆分小件商品设置"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);

    // Builds one side, used for both so that they stay alike. The prefix forms the object names:
    // "edtBig" gives "edtBigNo" and, for the button, "btnedtBig".
    auto group = [this](SplitGoodsGroup& g, const QString& caption, const QByteArray& prefix) {
        auto* box = new QGroupBox(caption, this);
        auto* grid = new QGridLayout(box);
        g.no = make<QLineEdit>(this, (prefix + "No").constData());
        g.pick = make<QPushButton>(this, ("btn" + prefix).constData(), u"..."_s);
        g.pick->setFixedWidth(30);
        // Push buttons in a dialog are auto-default, so without this Enter in the number field
        // could open the goods picker.
        g.pick->setAutoDefault(false);
        g.name = make<QLineEdit>(this, (prefix + "Name").constData());
        g.unit = make<QLineEdit>(this, (prefix + "Unit").constData());
        g.stock = make<QLineEdit>(this, (prefix + "Stock").constData());
        g.size = make<QLineEdit>(this, (prefix + "Size").constData());
        // The texts can change only through showGoods, which sets the id with them. Typing here
        // would let the text and the id differ.
        for (QLineEdit* e : {g.no, g.name, g.unit, g.stock, g.size})
            e->setReadOnly(true);
        grid->addWidget(new QLabel(u"货号"_s, this), 0, 0);
        auto* noRow = new QHBoxLayout;
        noRow->addWidget(g.no, 1);
        noRow->addWidget(g.pick);
        grid->addLayout(noRow, 0, 1);
        grid->addWidget(new QLabel(u"产品名称"_s, this), 1, 0);
        grid->addWidget(g.name, 1, 1);
        grid->addWidget(new QLabel(u"单位"_s, this), 2, 0);
        grid->addWidget(g.unit, 2, 1);
        grid->addWidget(new QLabel(u"目前库存"_s, this), 3, 0);
        grid->addWidget(g.stock, 3, 1);
        grid->addWidget(new QLabel(u"规格型号"_s, this), 4, 0);
        grid->addWidget(g.size, 4, 1);
        return box;
    };
    auto* bigBox = group(d->big, u"大件商品"_s, "edtBig");
    auto* smallBox = group(d->small, u"小件商品"_s, "edtSmall");
    d->edtSplitNum = make<QLineEdit>(this, "edtSplitNum");
    // The starting value is refused by checkSplitRule, so a rule cannot be saved before a number
    // is entered.
    d->edtSplitNum->setText(u"0.00"_s);
    d->BB_save = make<QPushButton>(this, "BB_save", u"保存(&S)"_s);
    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);

    auto* groups = new QHBoxLayout;
    groups->addWidget(bigBox);
    groups->addWidget(smallBox);
    auto* numRow = new QHBoxLayout;
    numRow->addWidget(new QLabel(u"每一大件商品可拆分成的小件商品的数量："_s, this));
    numRow->addWidget(d->edtSplitNum);
    numRow->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(u"小提示：请点击货号栏旁边的...选择商品。"_s, this));
    buttons->addStretch(1);
    buttons->addWidget(d->BB_save);
    buttons->addWidget(d->BB_close);
    auto* v = new QVBoxLayout(this);
    v->addLayout(groups);
    v->addLayout(numRow);
    v->addLayout(buttons);

    connect(d->big.pick, &QPushButton::clicked, this, [this] { pick(Side::Big); });
    connect(d->small.pick, &QPushButton::clicked, this, [this] { pick(Side::Small); });
    connect(d->BB_save, &QPushButton::clicked, this, &TFModiSplitSetup::BB_saveClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::reject);
}

TFModiSplitSetup::~TFModiSplitSetup() = default;

void TFModiSplitSetup::pick(Side side)
{
    // Must be set before the goods is handed over, because SetGoodsLibId takes the side from
    // m_side.
    m_side = side;
    // every goods listed
    const auto r = qv::openWindow(qv::OpenGoodsLibrary{.filter = qv::GoodsFilter{}, .picker = true}, this);
    // Closing the picker without a choice leaves the side as it was.
    if (r.picked)
        SetGoodsLibId(QString::number(r.goodsLibId));
}

// Text that is not a number is ignored. An id with no row clears the side, while a database error
// keeps the goods shown before.
void TFModiSplitSetup::SetGoodsLibId(const QString& AId)
{
    bool ok = false;
    const int id = AId.toInt(&ok);
    if (!ok)
        return;
    try {
        showGoods(m_side, qv::goods::loadSplitGoods(qv::programDb(), id));
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, QString(), e);
    }
}

// Sets the id and the texts together. Without a goods the id becomes -1 and the fields empty,
// which checkSplitRule later refuses as a missing side.
void TFModiSplitSetup::showGoods(Side side, const std::optional<qv::goods::SplitGoods>& g)
{
    SplitGoodsGroup& grp = side == Side::Big ? d->big : d->small;
    (side == Side::Big ? m_bigId : m_smallId) = g ? g->id : -1;
    grp.no->setText(g ? g->no : QString());
    grp.name->setText(g ? g->name : QString());
    grp.unit->setText(g ? g->unit : QString());
    grp.stock->setText(g ? QString::number(g->stock, 'f', 2) : QString());
    grp.size->setText(g ? g->size : QString());
}

void TFModiSplitSetup::BB_saveClick()
{
    bool ok = false;
    const double n = d->edtSplitNum->text().trimmed().toDouble(&ok);
    // A text that is not a number is checked as 0, so it gets the same refusal as a number that is
    // not above 0. Past this check n is a number that was really read.
    const qv::goods::RuleRefusal r = qv::goods::checkSplitRule(m_bigId, m_smallId, ok ? n : 0.0);
    if (r != qv::goods::RuleRefusal::None) {
        qv::showMessage(qv::goods::ruleRefusalText(r), this);
        return;
    }
    try {
        m_savedId = qv::goods::saveSplitRule(qv::programDb(), m_bigId, m_smallId, n);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, u"无法保存。"_s, e);
        // The editor stays open with its entries, so the user can try again.
        return;
    }
    accept();
}
