/*
 * Holds two dialogs over member-card money: one takes a charge and a bonus and books them as a
 * top-up, the other lists the money log for a span of days. Both build their widgets in the
 * constructor and leave the SQL to the card money rules, so the slots collect input, call a rule
 * and show the outcome. The top-up dialog has to be given its member before it is used, since it
 * otherwise passes on an id of -1. The log opens empty and needs its member, or the choice of all
 * members, set before the first query. From then on it repeats that query whenever a customer
 * change is announced.
 */
#include "ChangeMoney.h"

#include "CardMoneyRules.h"
#include "Changes.h"
#include "Clock.h"
#include "DateBox.h"
#include "Db.h"
#include "KeptRow.h"
#include "FileChooser.h"
#include "GoodsFiles.h"
#include "GridKit.h"
#include "MoneyBox.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "UnitDM.h"
#include "WindowKit.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Plain pointers without ownership: the widgets end up as children of the dialog through its
// layout, and Qt deletes them with it.
struct TFChangeMoney::Controls {
    QLineEdit* E_charge = nullptr;
    QLineEdit* E_bonus = nullptr;
    QLineEdit* E_oldMoney = nullptr;
    QLineEdit* E_remark = nullptr;
    QLabel* L_note = nullptr;
    QPushButton* BB_save = nullptr;
    QPushButton* BB_cancel = nullptr;
};

TFChangeMoney::TFChangeMoney(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FChangeMoney"_s);
    setWindowTitle(u"充值"_s);
    // Only the "?" title bar button is masked out; the other flags QDialog set for itself have to
    // stay.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    d->E_charge = qv::ui::makeMoneyBox(this, "E_charge");
    d->E_charge->setText(u"0.00"_s);
    d->E_bonus = qv::ui::makeMoneyBox(this, "E_bonus");
    d->E_bonus->setText(u"0.00"_s);
    d->E_oldMoney = make<QLineEdit>(this, "E_oldMoney");
    d->E_oldMoney->setReadOnly(true);
    d->E_oldMoney->setAlignment(Qt::AlignRight);
    d->E_oldMoney->setText(u"0.00"_s);
    d->E_remark = make<QLineEdit>(this, "E_remark");
    d->E_remark->setMaxLength(255);
    d->L_note = make<QLabel>(this, "L_note", u"说明：充值总金额=充值金额+赠送"_s);
    d->L_note->setStyleSheet(u"color: red;"_s);
    d->BB_save = make<QPushButton>(this, "BB_save", u"充值(&S)"_s);
    d->BB_cancel = make<QPushButton>(this, "BB_cancel", u"取消"_s);
    auto* form = new QFormLayout;
    form->addRow(u"充值金额"_s, d->E_charge);
    form->addRow(u"赠送金额"_s, d->E_bonus);
    form->addRow(u"目前金额"_s, d->E_oldMoney);
    form->addRow(u"备注"_s, d->E_remark);
    auto* under = new QHBoxLayout;
    under->addStretch(1);
    under->addWidget(d->BB_save);
    under->addWidget(d->BB_cancel);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addWidget(d->L_note);
    lay->addLayout(under);
    // Push buttons in a dialog can take the Enter key; with cancel excluded, Enter in a field
    // falls to the save button.
    d->BB_cancel->setAutoDefault(false);
    connect(d->BB_save, &QPushButton::clicked, this, &TFChangeMoney::BB_saveClick);
    connect(d->BB_cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(340, 220);
}

// Defined here because unique_ptr needs the complete Controls type to delete it, and the header
// only declares that type.
TFChangeMoney::~TFChangeMoney() = default;

// The balance is for display only, with two decimals (12.5 appears as 12.50). BB_saveClick never
// reads it back, so an outdated figure here cannot enter the sum that is stored.
void TFChangeMoney::SetValue(int customId, double oldMoney)
{
    m_customId = customId;
    d->E_oldMoney->setText(QString::number(oldMoney, 'f', 2));
}

void TFChangeMoney::BB_saveClick()
{
    qv::finance::TopUp t;
    t.customId = m_customId;
    t.charge = d->E_charge->text().toDouble();
    t.bonus = d->E_bonus->text().toDouble();
    // The test is on the total, not on each box: 100 with a bonus of -100 is refused just like two
    // zeros, while a charge of 0 with a bonus of 20 goes on to the question.
    if (qv::finance::topUpIsEmpty(t.charge, t.bonus)) {
        qv::showMessage(u"充值总金额为0，不能充值。"_s, this);
        return;
    }
    if (!qv::askYesNo(qv::finance::topUpQuestion(t.charge, t.bonus), this))
        return;
    t.remark = d->E_remark->text();
    t.userName = DM_ADOConn ? DM_ADOConn->GetLogUserName() : QString();
    // Taken after the question was answered, so the log row carries the time of the confirmation
    // and not the time the dialog was opened.
    t.now = qv::Clock::now();
    double balance = 0;
    // A throw means that neither the log row nor the new balance was stored, so returning without
    // accept() lets the user press save again with the same amounts.
    try {
        balance = qv::finance::topUpCard(qv::programDb(), t);
    } catch (const qv::db::DbError& e) {
        qCWarning(lcFinance) << "top-up failed:" << e.text() << e.statement();
        qv::showMessage(e.text(), this); // the dialog stays open with its inputs
        return;
    }
    // The balance shown is the one read back by topUpCard, which can differ from the old amount
    // plus the total. With 20 on display, a top-up of 100 + 10 reports 180 if another 50 was
    // committed in the meantime.
    qv::hintInfo(qv::finance::topUpDoneText(t.charge, t.bonus, balance), this);
    accept();
}

// ---- the money log ----

struct TFCardLogQuery::Controls {
    qv::ui::DateBox* DTP_begin = nullptr;
    qv::ui::DateBox* DTP_end = nullptr;
    QCheckBox* CB_all = nullptr;
    QPushButton* BB_query = nullptr;
    qv::grid::GridView* DBGE_list = nullptr;
    QLabel* L_count = nullptr;
    QPushButton* BB_export = nullptr;
    QPushButton* BB_exit = nullptr;
};

// Building the window runs no query; whoever opens it sets the member choice and then calls
// BB_queryClick.
TFCardLogQuery::TFCardLogQuery(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FCardLogQuery"_s);
    setWindowTitle(u"会员日志查询"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    d->DTP_begin = qv::ui::makeDateBox(this, "DTP_begin", u"操作日期"_s);
    d->DTP_end = qv::ui::makeDateBox(this, "DTP_end", u"操作日期"_s);
    d->CB_all = make<QCheckBox>(this, "CB_all", u"所有会员"_s);
    d->BB_query = make<QPushButton>(this, "BB_query", u"查询(&S)"_s);
    d->DBGE_list = new qv::grid::GridView(this, "DBGE_list");
    auto* m = d->DBGE_list->model();
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    m->setColumns({{u"CHARGETYPE"_s, u"操作类型"_s, 60},
                   {u"LOGTIME"_s, u"操作时间"_s, 130},
                   {u"CUSTOMNO"_s, u"客户编号"_s, 80},
                   {u"CUSTOMNAME"_s, u"客户姓名"_s, 80},
                   {u"CHARGEMONEY"_s, u"金额"_s, 80, right, 2},
                   {u"CHARGEBONUS"_s, u"赠送金额"_s, 80, right, 2},
                   {u"REMARK"_s, u"备注"_s, 140},
                   {u"SALENO"_s, u"销售单号"_s, 100},
                   {u"SALEMONEY"_s, u"销售金额"_s, 80, right, 2},
                   {u"CUSTOMSEX"_s, u"性别"_s, 40},
                   {u"MOBILENO"_s, u"手机号码"_s, 100},
                   {u"CONTACTTEL"_s, u"联系电话"_s, 100},
                   {u"USERNAME"_s, u"操作员"_s, 70}});
    // The key is not among the visible columns, so the model has to be told about it separately.
    m->setKeyField(u"MONEYLOGID"_s);
    // The grid's initial sort is parsed from the rule's own sort text, so it cannot drift from the
    // order the query uses.
    m->presetSortKeys(qv::grid::parseSortText(qv::finance::cardLogSortText()));
    // Returning nullopt leaves a column to its normal display. Only LOGTIME is replaced: an empty
    // time stays blank, and 09:07 on 5 March 2024 becomes "2024-3-5 9:07".
    m->setDisplayHook([](const qv::grid::Row& r, const qv::grid::Column& c) -> std::optional<QString> {
        if (c.field != u"LOGTIME"_s)
            return std::nullopt;
        const QVariant v = r.value(c.field);
        if (v.isNull() || v.toString().isEmpty())
            return QString();
        return qv::db::parseDateTime(v).toString(u"yyyy-M-d h:mm"_s);
    });
    d->DBGE_list->applyColumns();
    d->DBGE_list->setFooterFields({u"CHARGEMONEY"_s, u"CHARGEBONUS"_s, u"SALEMONEY"_s});
    d->L_count = make<QLabel>(this, "L_count", u"记录数：0"_s);
    d->BB_export = make<QPushButton>(this, "BB_export", u"导出(&E)"_s);
    d->BB_exit = make<QPushButton>(this, "BB_exit", u"关闭(&X)"_s);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(u"操作日期自"_s, this));
    top->addWidget(d->DTP_begin);
    top->addWidget(new QLabel(u"至"_s, this));
    top->addWidget(d->DTP_end);
    top->addWidget(d->CB_all);
    top->addWidget(d->BB_query);
    top->addStretch(1);
    auto* under = new QHBoxLayout;
    under->addWidget(d->L_count);
    under->addStretch(1);
    under->addWidget(d->BB_export);
    under->addWidget(d->BB_exit);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(d->DBGE_list, 1);
    lay->addLayout(under);
    // Keeps Enter in a date box from pressing one of these buttons.
    for (QPushButton* b : {d->BB_query, d->BB_export, d->BB_exit})
        b->setAutoDefault(false);
    connect(d->BB_query, &QPushButton::clicked, this, &TFCardLogQuery::BB_queryClick);
    // clicked comes from the user's click only, not from setChecked, so showAllMembers can tick
    // the box without starting a query.
    connect(d->CB_all, &QCheckBox::clicked, this, &TFCardLogQuery::BB_queryClick);
    connect(d->BB_export, &QPushButton::clicked, this, &TFCardLogQuery::BB_exportClick);
    connect(d->BB_exit, &QPushButton::clicked, this, &QDialog::reject);
    resize(1000, 520);
    // money moved on any member card (its log rows are the customer's): the query the
    // user ran runs again, the row kept
    new qv::ChangeWatch(this, {qv::Entity::Customer}, [this](const qv::ChangeBatch&) {
        // An empty statement means no query has been run yet, so there is nothing to repeat.
        if (d->DBGE_list->model()->sql().isEmpty())
            return;
        // The user did not ask for this reload, so a failure goes to the log without a message
        // box. The count below is then taken from whatever the model still holds.
        try {
            qv::reloadKeepingRow(*d->DBGE_list);
        } catch (const qv::db::DbError& e) {
            qCWarning(lcFinance).noquote() << "card log:" << e.text();
        }
        d->L_count->setText(u"记录数："_s + QString::number(d->DBGE_list->model()->rowCount()));
    });
}

TFCardLogQuery::~TFCardLogQuery() = default;

void TFCardLogQuery::setCustomId(int customId) { m_customId = customId; }

// Hiding the box after ticking it fixes the choice: the user cannot go back to a single member in
// this window.
void TFCardLogQuery::showAllMembers()
{
    d->CB_all->setChecked(true);
    d->CB_all->hide();
}

void TFCardLogQuery::BB_queryClick()
{
    if (!d->DTP_begin->check() || !d->DTP_end->check())
        return;
    // no member given: nothing but "所有会员" lists anything
    const std::optional<int> member = d->CB_all->isChecked() ? std::nullopt : std::optional<int>(m_customId.value_or(-1));
    // With the box ticked, member is empty and everyone is listed. With it clear, id 7 lists
    // member 7, and an id that was never set becomes -1 rather than the empty value that would
    // open the whole log.
    const qv::finance::PayoutQuery q = qv::finance::cardLogQuery(d->DTP_begin->date(), d->DTP_end->date(), member);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        d->DBGE_list->model()->setQuery(qv::programDb(), q.sql, q.params);
    } catch (const qv::db::DbError& e) {
        // Override cursors form a stack. The wait cursor is popped while the error box is up and
        // pushed again afterwards, so the restore after the try removes exactly one on both paths.
        QApplication::restoreOverrideCursor();
        qv::reportError(lcFinance, this, u"无法读取会员日志。"_s, e);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    QApplication::restoreOverrideCursor();
    d->L_count->setText(u"记录数："_s + QString::number(d->DBGE_list->model()->rowCount()));
}

void TFCardLogQuery::BB_exportClick()
{
    qv::goods::exportListAsXlsOrText(this, *d->DBGE_list);
}

// The connection object may be null; the window then shows without the notice check.
void TFCardLogQuery::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}
