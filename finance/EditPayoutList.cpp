/*
 * Edits one payout record: the fields start blank for a new payout or are filled from the
 * database, and saving gathers them into a record for the payout rules. A small state ties the
 * steps together: the record's id (-1 while new), whether a record is open, the copy last loaded
 * or saved, and the sale it belongs to. Saving keeps the window open, and a new record becomes an
 * existing one, so a further save updates it. Whether anything was saved decides the dialog's
 * result when it closes. The item names come from a database list that a save can extend.
 */
#include "EditPayoutList.h"
#include "BoxColumns.h"
#include "FinanceOpenings.h"

#include "Clock.h"
#include "DateBox.h"
#include "Db.h"
#include "MsgBox.h"
#include "PayoutRules.h"
#include "ProgramDb.h"
#include "LoadedRow.h"
#include "Report.h"
#include "UnitDM.h"
#include "LoadedNumber.h"
#include "MoneyBox.h"
#include "WindowKit.h"
#include "WindowOpeners.h"
#include "TextBox.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

struct TFEditPayoutList::Controls {
    qv::ui::DateBox* DTP_PayoutDate = nullptr;
    QComboBox* DBCB_PayoutName = nullptr;
    QPushButton* BB_payoutName = nullptr;
    QLineEdit* DBE_PayoutMoney = nullptr;
    QPlainTextEdit* DBM_PayoutListMemo = nullptr;
    QComboBox* DBCB_userDefField1 = nullptr;
    QPushButton* BB_add = nullptr;
    QPushButton* BB_save = nullptr;
    QPushButton* BB_close = nullptr;
};

TFEditPayoutList::TFEditPayoutList(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FEditPayoutList"_s);
    setWindowTitle(u"支出登记"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    d->DTP_PayoutDate = qv::ui::makeDateBox(this, "DTP_PayoutDate", u"支出日期"_s);
    d->DBCB_PayoutName = make<QComboBox>(this, "DBCB_PayoutName");
    d->DBCB_PayoutName->setEditable(true);
    // Without this, Enter would add the typed text to the entries. BB_saveClick relies on the
    // entries to tell whether a name is new, so they may grow only through it and loadNames.
    d->DBCB_PayoutName->setInsertPolicy(QComboBox::NoInsert);
    d->BB_payoutName = make<QPushButton>(this, "BB_payoutName", u"支出项目"_s);
    d->BB_payoutName->setFlat(true);
    d->BB_payoutName->setCursor(Qt::PointingHandCursor);
    d->BB_payoutName->setStyleSheet(
        u"QPushButton { color: blue; font-weight: bold; } QPushButton:disabled { color: gray; }"_s);
    d->DBE_PayoutMoney = qv::ui::makeMoneyBox(this, "DBE_PayoutMoney");
    d->DBM_PayoutListMemo = make<qv::ui::TextBox>(this, "DBM_PayoutListMemo");
    // Tab leaves the memo instead of being typed into it, which keeps the tab order below usable.
    d->DBM_PayoutListMemo->setTabChangesFocus(true);
    d->DBCB_userDefField1 = make<QComboBox>(this, "DBCB_userDefField1");
    // The order is fixed: BB_addClick and EditState select by index, 0 for paid and 1 for unpaid,
    // while the save stores the text itself.
    d->DBCB_userDefField1->addItems({u"已支付"_s, u"未支付"_s});
    d->BB_add = make<QPushButton>(this, "BB_add", u"新增(&A)"_s);
    d->BB_save = make<QPushButton>(this, "BB_save", u"保存(&S)"_s);
    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);
    // No button may claim Enter, because keyPressEvent uses that key to move between the fields.
    for (QPushButton* b : {d->BB_payoutName, d->BB_add, d->BB_save, d->BB_close})
        b->setAutoDefault(false);

    auto* form = new QGridLayout;
    form->addWidget(new QLabel(u"支出日期"_s, this), 0, 0);
    form->addWidget(d->DTP_PayoutDate, 0, 1);
    form->addWidget(d->BB_payoutName, 1, 0);
    form->addWidget(d->DBCB_PayoutName, 1, 1);
    form->addWidget(new QLabel(u"支出金额"_s, this), 2, 0);
    form->addWidget(d->DBE_PayoutMoney, 2, 1);
    form->addWidget(new QLabel(u"备注"_s, this), 3, 0, Qt::AlignTop);
    form->addWidget(d->DBM_PayoutListMemo, 3, 1);
    form->addWidget(new QLabel(u"如果未完成付款请标识"_s, this), 4, 0);
    form->addWidget(d->DBCB_userDefField1, 4, 1);
    form->setColumnStretch(1, 1);
    qv::ui::bindColumn(d->DBCB_PayoutName, u"S_PayoutList"_s, u"PayoutName"_s, u"支出项目"_s);
    qv::ui::bindColumn(d->DBM_PayoutListMemo, u"S_PayoutList"_s, u"PayoutListMemo"_s, u"备注"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(d->BB_add);
    buttons->addStretch();
    buttons->addWidget(d->BB_save);
    buttons->addWidget(d->BB_close);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addLayout(buttons);
    // This chain is also the path Enter takes, since keyPressEvent calls focusNextChild.
    setTabOrder(d->DTP_PayoutDate, d->DBCB_PayoutName);
    setTabOrder(d->DBCB_PayoutName, d->DBE_PayoutMoney);
    setTabOrder(d->DBE_PayoutMoney, d->DBM_PayoutListMemo);
    setTabOrder(d->DBM_PayoutListMemo, d->DBCB_userDefField1);
    setTabOrder(d->DBCB_userDefField1, d->BB_save);

    connect(d->BB_add, &QPushButton::clicked, this, &TFEditPayoutList::BB_addClick);
    connect(d->BB_save, &QPushButton::clicked, this, &TFEditPayoutList::BB_saveClick);
    connect(d->BB_payoutName, &QPushButton::clicked, this, &TFEditPayoutList::BB_payoutNameClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::close);
    // Runs before the window is visible, so a failed read is reported first and the editor then
    // opens with an empty item list.
    loadNames();
    m_saleNo.clear();
    resize(380, 280);
}

TFEditPayoutList::~TFEditPayoutList() = default;

// Refills the entries from the database. After a failed read names is empty and the box is still
// cleared, so it offers no entries, but the typed text survives.
void TFEditPayoutList::loadNames()
{
    QStringList names;
    try {
        names = qv::finance::payoutNames(qv::programDb());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcFinance, this, u"无法读取支出项目。"_s, e);
    }
    // Has to be read before clear(), which empties the edit text along with the entries.
    const QString typed = d->DBCB_PayoutName->currentText();
    d->DBCB_PayoutName->clear();
    d->DBCB_PayoutName->addItems(names);
    // The popup shows the whole list without scrolling, 30 rows for 30 names; the lower bound
    // keeps it at 1 when there are none.
    d->DBCB_PayoutName->setMaxVisibleItems(qMax(1, static_cast<int>(names.size())));
    // Adding entries to an empty combo box selects the first one, which would pass for a choice
    // the user made.
    d->DBCB_PayoutName->setCurrentIndex(-1);
    d->DBCB_PayoutName->setEditText(typed); // the text in the box stays as it was
}

void TFEditPayoutList::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}

// Starts a new payout: the id of -1 makes the next save insert. m_loaded may still hold an earlier
// record, which BB_saveClick ignores while the id is negative.
void TFEditPayoutList::BB_addClick()
{
    m_id = -1;
    m_open = true;
    m_rowSale = m_saleNo;
    d->DTP_PayoutDate->setDate(qv::Clock::today());
    d->DBCB_PayoutName->setCurrentIndex(-1);
    d->DBCB_PayoutName->setEditText(QString());
    d->DBE_PayoutMoney->clear();
    // Drops the amount remembered for the previous record, so that numberToSave cannot hand it on
    // to the new payout.
    qv::ui::clearLoadedNumber(d->DBE_PayoutMoney);
    d->DBM_PayoutListMemo->clear();
    d->DBCB_userDefField1->setCurrentIndex(0);
    d->DTP_PayoutDate->setFocus();
}

// The record state is set only once the row was found, so a false result leaves the id and the
// loaded copy as they were.
bool TFEditPayoutList::EditState(const QString& userTableId)
{
    std::optional<qv::finance::Payout> p;
    try {
        p = qv::finance::loadPayout(qv::programDb(), userTableId.toInt());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcFinance, this, u"无法读取支出记录。"_s, e);
        return false;
    }
    d->BB_add->setEnabled(false);
    if (!p) {
        qv::hintWarning(u"该支出记录已不存在！"_s, this);
        return false;
    }
    m_id = p->id;
    m_loaded = p;
    m_open = true;
    m_rowSale = p->saleNo;
    d->DTP_PayoutDate->setDateTime(p->date);
    // An item that has left the list gives index -1; setting the edit text afterwards still shows
    // the stored name, and saving keeps it.
    d->DBCB_PayoutName->setCurrentIndex(d->DBCB_PayoutName->findText(p->name));
    d->DBCB_PayoutName->setEditText(p->name);
    // A null amount appears as an empty box, which keeps it apart from a stored 0.00.
    d->DBE_PayoutMoney->setText(p->money.isNull() ? QString() : QString::number(p->money.toDouble(), 'f', 2));
    // The box shows two decimals only. Remembering the stored value lets an untouched 12.3456,
    // shown as 12.35, be saved as 12.3456.
    qv::ui::markLoadedNumber(d->DBE_PayoutMoney, p->money);
    d->DBM_PayoutListMemo->setPlainText(p->memo);
    // anything but "未支付" counts as paid
    d->DBCB_userDefField1->setCurrentIndex(p->state == u"未支付"_s ? 1 : 0);
    return true;
}

void TFEditPayoutList::BB_saveClick()
{
    if (!qv::ui::DateBox::checkAll(this))
        return;
    const QString name = d->DBCB_PayoutName->currentText();
    if (name.trimmed().isEmpty()) {
        qv::hintWarning(u"请选择支出项目。"_s, this);
        d->DBCB_PayoutName->setFocus();
        return;
    }
    // a text that is no number yet ("-", ".") is refused, never stored as 0
    const std::optional<QVariant> typed = qv::ui::moneyBoxValue(d->DBE_PayoutMoney);
    if (!typed) {
        qv::hintWarning(u"支出金额不是有效的数字！"_s, this);
        d->DBE_PayoutMoney->setFocus();
        return;
    }
    if (!m_open)
        BB_addClick(); // the typed values stay: a save without a record starts one
    qv::finance::Payout p;
    p.id = m_id;
    // a day left as loaded keeps the stored time of day
    p.date = m_id >= 0 && m_loaded ? d->DTP_PayoutDate->dateTimeOr(m_loaded->date) : d->DTP_PayoutDate->dateTime();
    // Stored as typed, outer spaces included; only the entry for the item list further down is
    // trimmed.
    p.name = name;
    p.money = qv::ui::numberToSave(d->DBE_PayoutMoney, *typed); // as stored while untouched
    p.memo = d->DBM_PayoutListMemo->toPlainText();
    // The record's own sale and not m_saleNo, so editing a payout never moves it to another sale.
    p.saleNo = m_rowSale;
    p.state = d->DBCB_userDefField1->currentText();
    try {
        // An existing payout goes in together with its last known state, a new one without. Taking
        // over the returned id is what turns the next save into an update instead of a second
        // insert.
        m_id = qv::finance::savePayout(qv::programDb(), p, p.id < 0 ? std::nullopt : m_loaded);
    } catch (const qv::db::DbError& e) {
        qCWarning(lcFinance).noquote() << "payout save failed:" << e.text() << e.statement();
        qv::reportError(lcFinance, this, u"无法保存。"_s, qv::db::saveFailureText(e, u"保存出错。"_s));
        return;
    }
    // Set before the item name is dealt with, because the payout is already stored and the early
    // returns below must not hide that from done().
    m_changed = true;
    p.id = m_id;
    // The saved values become the new reference, so a second save starts from what is stored now
    // and not from what was first loaded.
    m_loaded = p;
    qv::ui::markLoadedNumber(d->DBE_PayoutMoney, p.money);
    qv::hintInfo(u"保存完成！"_s, this);
    // The old editor inserted a typed name after every save attempt, failed ones too,
    // pasted into the statement and without adding it to the entries, so a second
    // save inserted it again. Now: after a successful save only, bound, and added to
    // the entries; the payout stays saved whatever this insert does.
    const QString item = name.trimmed();
    // The whole text is compared with case respected: "taxi" next to an existing "Taxi" counts as
    // a new item.
    if (d->DBCB_PayoutName->findText(item, Qt::MatchFixedString | Qt::MatchCaseSensitive) >= 0)
        return;
    try {
        qv::finance::addPayoutName(qv::programDb(), item);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcFinance, this, QString(), e);
        return;
    }
    d->DBCB_PayoutName->addItem(item);
    // If the list was empty, addItem selects the new entry and replaces the edit text with the
    // trimmed name; this puts the typed text back.
    d->DBCB_PayoutName->setEditText(name);
}

void TFEditPayoutList::BB_payoutNameClick()
{
    // The list is read again only when the items window reports acceptance; the name being typed
    // is carried over by loadNames.
    if (qv::openWindow(qv::OpenPayoutItems{}, this))
        loadNames();
}

void TFEditPayoutList::keyPressEvent(QKeyEvent* e)
{
    // Enter goes on to the next field, except in the memo
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && focusWidget() != d->DBM_PayoutListMemo) {
        focusNextChild();
        return;
    }
    // Other keys keep the dialog's behaviour, among them Escape, which ends in done().
    QDialog::keyPressEvent(e);
}

// The close button, Escape and the title bar all arrive here with a rejecting code. It is
// replaced, because the opener must learn of a save however the window was left.
void TFEditPayoutList::done(int r)
{
    Q_UNUSED(r);
    QDialog::done(m_changed ? QDialog::Accepted : QDialog::Rejected);
}
