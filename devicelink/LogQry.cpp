/*
 * Shows the log of sent messages in a filtered grid and lets the user delete, clear, export,
 * print, answer, forward or requeue them. The filter fields become a SentFilter, that becomes an
 * SQL statement, and the grid's model runs it; the filter last run successfully is kept for
 * clearing. Deleting, clearing and requeuing change the database first and then flush the
 * ChangeWatch, whose callback reloads the grid and keeps the row. Database errors in these steps
 * are caught on the spot and reported, so the window stays usable.
 */
#include "LogQry.h"

#include "Changes.h"
#include "DateBox.h"
#include "Db.h"
#include "GridKit.h"
#include "KeptRow.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "SendOneSms.h"
#include "SmsListKit.h"
#include "SmsLists.h"
#include "UnitDM.h"
#include "WindowKit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Defined here, so other code sees only an incomplete type. The pointers are null until the
// constructor fills them, and the methods use them without a check.
struct TFLogQry::Controls {
    QLineEdit* E_smsInfo = nullptr;
    QLineEdit* E_nodeName = nullptr;
    QLineEdit* E_num = nullptr;
    QComboBox* CB_isOK = nullptr;
    qv::sms::DayPicker DTPicker_Begin, DTPicker_end;
    QLineEdit* E_name = nullptr;
    qv::grid::GridView* DBGE_list = nullptr;
    QLabel* L_count = nullptr;
    QPushButton* BB_query = nullptr;
    QPushButton* BB_delete = nullptr;
    QPushButton* BB_clear = nullptr;
    QPushButton* BB_export = nullptr;
    QPushButton* BB_print = nullptr;
    QPushButton* BB_close = nullptr;
    QMenu* PM_list = nullptr;
    QAction* N_delete = nullptr;
    QAction* N_clear = nullptr;
    QAction* N_reply = nullptr;
    QAction* N_forward = nullptr;
    QAction* N_resend = nullptr;
    QAction* N_export = nullptr;
    qv::sms::SentFilter shownFilter; // the filter of the rows listed
    qv::ChangeWatch* changes = nullptr;
};

TFLogQry::TFLogQry(QWidget* parent, const Preset& preset) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FLogQry"_s);
    setWindowTitle(u"已发短信"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    d->E_smsInfo = make<QLineEdit>(this, "E_smsInfo");
    d->E_nodeName = make<QLineEdit>(this, "E_nodeName");
    d->E_num = make<QLineEdit>(this, "E_num");
    d->CB_isOK = make<QComboBox>(this, "CB_isOK");
    // sentFilterOf reads the choice by its position, so the order of these texts must match it.
    d->CB_isOK->addItems({u"是"_s, u"否"_s, u"所有"_s});
    d->CB_isOK->setCurrentIndex(2);
    d->DTPicker_Begin = qv::sms::makeDayPicker(this, "DTPicker_Begin", u"发送日期"_s);
    d->DTPicker_end = qv::sms::makeDayPicker(this, "DTPicker_end", u"发送日期"_s);
    d->E_name = make<QLineEdit>(this, "E_name");
    d->BB_query = make<QPushButton>(this, "BB_query", u"查询(&F)"_s);

    d->DBGE_list = new qv::grid::GridView(this, "DBGE_list");
    qv::grid::SqlPageModel* m = d->DBGE_list->model();
    m->setColumns({{u"isOk"_s, u"发送成功"_s, 60},
                   {u"CustomName"_s, u"姓名"_s, 80},
                   {u"nodeName"_s, u"所属目录"_s, 80},
                   {u"MobileNo"_s, u"手机号码"_s, 100},
                   {u"CurTime"_s, u"发送时间"_s, 130},
                   {u"SmsInfo"_s, u"短信内容"_s, 300},
                   {u"OperateTime"_s, u"所用时间(S)"_s, 70, Qt::AlignRight | Qt::AlignVCenter},
                   {u"MobileSend"_s, u"发送短信所用号码"_s, 100},
                   {u"MobileType"_s, u"号码类型"_s, 60}});
    // The key is no visible column, yet idsOf reads it from the rows, so the query has to deliver
    // it.
    m->setKeyField(u"SmsLogID"_s);
    m->presetSortKeys({{u"CurTime"_s, true}});
    // Rows whose isOk is "否", the failed ones, are written in red; the test is on the text the
    // query returns.
    m->setRowStyler([](const qv::grid::Row& r) {
        qv::grid::RowStyle s;
        if (r.value(u"isOk"_s).toString() == u"否"_s)
            s.text = Qt::red;
        return s;
    });
    d->DBGE_list->applyColumns();
    d->L_count = make<QLabel>(this, "L_count", u"0"_s);
    // showCount writes L_count and, through updateMenu, switches the menu actions. The label
    // exists by now and the actions are made below, ahead of the first query.
    qv::sms::countInBackground(d->DBGE_list, this, [this] { showCount(); });

    d->BB_delete = make<QPushButton>(this, "BB_delete", u"删除(&D)"_s);
    d->BB_clear = make<QPushButton>(this, "BB_clear", u"清除全部(&A)"_s);
    d->BB_export = make<QPushButton>(this, "BB_export", u"导出(&E)"_s);
    d->BB_print = make<QPushButton>(this, "BB_print", u"打印(&P)"_s);
    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);

    d->PM_list = make<QMenu>(this, "PM_list");
    d->N_delete = qv::ui::action(d->PM_list, "N_delete", u"删除所选(&D)"_s, this, &TFLogQry::BB_deleteClick);
    d->N_clear = qv::ui::action(d->PM_list, "N_clear", u"清除全部(&A)"_s, this, &TFLogQry::BB_clearClick);
    d->N_reply = qv::ui::action(d->PM_list, "N_reply", u"回复短信(&S)"_s, this, &TFLogQry::N_replyClick);
    d->N_forward = qv::ui::action(d->PM_list, "N_forward", u"转发短信(&F)"_s, this, &TFLogQry::N_forwardClick);
    d->N_resend = qv::ui::action(d->PM_list, "N_resend", u"重发短信(&R)"_s, this, &TFLogQry::N_resendClick);
    d->N_export = qv::ui::action(d->PM_list, "N_export", u"导出文件(&E)"_s, this, &TFLogQry::BB_exportClick);

    // The common layout takes the content and date filters, the grid, the buttons and the menu,
    // and returns the filter grid. The four filters special to this window go into its row 1,
    // label and field in turn over columns 0 to 7.
    QGridLayout* filters = qv::sms::layOutList(
        this,
        {d->E_smsInfo, u"发送日期介于"_s, d->DTPicker_Begin, d->DTPicker_end, d->BB_query, d->DBGE_list, d->L_count,
         {d->BB_delete, d->BB_clear, d->BB_export, d->BB_print, d->BB_close}, d->PM_list},
        [this] { updateMenu(); });
    filters->addWidget(new QLabel(u"姓名"_s, this), 1, 0);
    filters->addWidget(d->E_name, 1, 1);
    filters->addWidget(new QLabel(u"所属类别"_s, this), 1, 2);
    filters->addWidget(d->E_nodeName, 1, 3);
    filters->addWidget(new QLabel(u"手机号码"_s, this), 1, 4);
    filters->addWidget(d->E_num, 1, 5);
    filters->addWidget(new QLabel(u"是否发送成功"_s, this), 1, 6);
    filters->addWidget(d->CB_isOK, 1, 7);
    resize(960, 560);

    connect(d->BB_query, &QPushButton::clicked, this, &TFLogQry::BB_queryClick);
    connect(d->BB_delete, &QPushButton::clicked, this, &TFLogQry::BB_deleteClick);
    connect(d->BB_clear, &QPushButton::clicked, this, &TFLogQry::BB_clearClick);
    connect(d->BB_export, &QPushButton::clicked, this, &TFLogQry::BB_exportClick);
    connect(d->BB_print, &QPushButton::clicked, this, &TFLogQry::BB_printClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(d->DBGE_list, &qv::grid::GridView::rowDoubleClicked, this, &TFLogQry::rowDoubleClicked);

    qv::sms::applySmsRight(d->BB_export, d->BB_print, d->N_export);
    // A period is preset only when both days are valid; with one missing, neither picker is
    // touched.
    if (preset.first.isValid() && preset.last.isValid()) {
        d->DTPicker_Begin.set(preset.first, true);
        d->DTPicker_end.set(preset.last, true);
    }
    d->E_num->setText(preset.mobileNo);
    // The first query runs after the presets are in the fields, so the window opens with the list
    // already narrowed.
    BB_queryClick();
    // messages logged, deleted or put back anywhere show here, the row kept
    d->changes = new qv::ChangeWatch(this, {qv::Entity::SentSms}, [this](const qv::ChangeBatch&) {
        try {
            qv::reloadKeepingRow(*d->DBGE_list);
        } catch (const qv::db::DbError& e) {
            qv::reportError(lcDevice, this, QString(), e);
        }
        // Outside the try block, so the count and the menu are brought up to date after a failed
        // reload as well.
        showCount();
    });
}

// Defaulted here and not in the class, because destroying the unique_ptr needs the complete
// Controls.
TFLogQry::~TFLogQry() = default;

// Replaces the period and queries at once. The other filters keep their values, so a number set
// earlier still narrows the result.
void TFLogQry::presetPeriod(const QDate& first, const QDate& last)
{
    d->DTPicker_Begin.set(first, true);
    d->DTPicker_end.set(last, true);
    BB_queryClick();
}

// Changes the number filter only; a period already chosen goes on applying.
void TFLogQry::presetNumber(const QString& number)
{
    d->E_num->setText(number);
    BB_queryClick();
}

int TFLogQry::rowCount() const { return d->DBGE_list->model()->rowCount(); }

void TFLogQry::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The pointer is tested because the window can be shown while there is no data module.
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}

namespace {

// Gathers the fields into one value that can outlive later edits. The texts are passed as typed,
// without trimming.
qv::sms::SentFilter sentFilterOf(QComboBox* state, const qv::sms::DayPicker& begin, const qv::sms::DayPicker& end,
                                 QLineEdit* number, QLineEdit* name, QLineEdit* node, QLineEdit* content)
{
    qv::sms::SentFilter f;
    f.mobile = number->text();
    // Position 0 is sent, 1 is failed; anything else, also -1 for no choice, means all.
    f.state = state->currentIndex() == 0   ? qv::sms::SentState::Sent
              : state->currentIndex() == 1 ? qv::sms::SentState::Failed
                                           : qv::sms::SentState::All;
    f.begin = begin.day();
    f.end = end.day();
    f.name = name->text();
    f.nodeName = node->text();
    f.content = content->text();
    return f;
}

} // namespace

void TFLogQry::BB_queryClick()
{
    // A date box that fails its check stops everything here: the old rows and the old filter stay.
    if (!qv::ui::DateBox::checkAll(this))
        return;
    const qv::sms::SentFilter f = sentFilterOf(d->CB_isOK, d->DTPicker_Begin, d->DTPicker_end, d->E_num, d->E_name,
                                               d->E_nodeName, d->E_smsInfo);
    const qv::sms::ListStatement s = qv::sms::sentStatement(f);
    try {
        d->DBGE_list->model()->setQuery(qv::programDb(), s.sql, s.params);
        // Set only after setQuery came back without an error. If it throws, the previous filter
        // remains, and BB_clearClick would work with that one.
        d->shownFilter = f;
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcDevice, this, QString(), e);
    }
    showCount();
}

// Called after each query and reload and by the background count, so the label and the menu follow
// the grid together.
void TFLogQry::showCount()
{
    d->L_count->setText(qv::sms::countText(d->DBGE_list));
    updateMenu();
}

void TFLogQry::updateMenu()
{
    const bool rows = rowCount() > 0;
    // Forwarding is left out of this list, as N_forwardClick copes with an empty grid itself.
    for (QAction* a : {d->N_delete, d->N_clear, d->N_reply, d->N_resend, d->N_export})
        a->setEnabled(rows);
}

// Turns row positions into log ids. Positions are good only until the next reload, so callers
// fetch the ids before they change anything.
QList<int> TFLogQry::idsOf(const QList<int>& rows) const
{
    QList<int> ids;
    for (const QString& id : qv::sms::columnTexts(d->DBGE_list, rows, u"SmsLogID"_s))
        ids << id.toInt();
    return ids;
}

void TFLogQry::BB_deleteClick()
{
    // Needs a current row, even though the rows deleted are the selected ones when there is a
    // selection.
    if (rowCount() == 0 || d->DBGE_list->currentRow() < 0)
        return;
    const QList<int> rows = qv::sms::selectedOrCurrent(d->DBGE_list);
    try {
        qv::sms::deleteSent(qv::programDb(), idsOf(rows));
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcDevice, this, QString(), e);
        // Returns before the flush: after a failure there is no change to show, and the list stays
        // as it was.
        return;
    }
    d->changes->flush(); // the list without them at once
}

void TFLogQry::BB_clearClick()
{
    if (!qv::askYesNo(u"确定要清空所有的日志吗？"_s, this))
        return;
    // exactly the rows of the query shown, by the filter it was made from
    try {
        // Fields edited since the last query have no effect: with the list queried for one number
        // and another typed in afterwards, the rows of the first are cleared.
        qv::sms::clearSent(qv::programDb(), d->shownFilter);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcDevice, this, QString(), e);
        return;
    }
    d->changes->flush(); // the list without them at once
}

void TFLogQry::BB_exportClick() { qv::sms::exportSmsList(this, d->DBGE_list); }

// The window title is passed along with the grid as the title of the print.
void TFLogQry::BB_printClick() { qv::sms::printSmsList(this, d->DBGE_list, windowTitle()); }

void TFLogQry::N_replyClick()
{
    const QList<int> rows = qv::sms::selectedOrCurrent(d->DBGE_list);
    // With neither a selection nor a current row there is nobody to answer, so no reply is
    // started.
    if (rows.isEmpty())
        return;
    qv::sms::replyTo(this, d->DBGE_list, rows);
}

void TFLogQry::N_forwardClick()
{
    const int row = d->DBGE_list->currentRow();
    // Without a current row an empty text is passed on. Only the current row is forwarded,
    // whatever else is selected.
    qv::sms::forwardText(this, row < 0 ? QString() : d->DBGE_list->model()->value(row, u"SmsInfo"_s).toString());
}

void TFLogQry::rowDoubleClicked(int row)
{
    qv::grid::SqlPageModel* m = d->DBGE_list->model();
    qv::sms::viewMessage(this, d->DBGE_list, row, m->value(row, u"SmsInfo"_s).toString());
}

// Asks first, then hands the chosen ids to requeueFailed, which returns how many messages it
// moved. That number, not the size of the selection, decides what the user is told and whether the
// outbox is notified.
void TFLogQry::N_resendClick()
{
    if (d->DBGE_list->currentRow() < 0)
        return;
    if (qv::messageBox(this, u"确定要删除所选发送失败的短信后重新发送吗？"_s, u"提示"_s, qv::MbIcon::Question,
                       qv::MbButtons::YesNo) == qv::MbResult::No)
        return;
    const QList<int> ids = idsOf(qv::sms::selectedOrCurrent(d->DBGE_list));
    int moved = 0;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        moved = qv::sms::requeueFailed(qv::programDb(), ids);
    } catch (const qv::db::DbError& e) {
        // The override cursor is restored on both ways out, as Qt stacks these calls and a missed
        // one would leave the wait cursor on. Here it goes before the error box, so the box shows
        // the normal cursor.
        QApplication::restoreOverrideCursor();
        qv::reportError(lcDevice, this, u"无法保存。"_s, e);
        return;
    }
    d->changes->flush(); // the list without them at once
    QApplication::restoreOverrideCursor();
    qv::hintInfo(qv::sms::requeuedText(moved), this);
    // With nothing moved the outbox has nothing new, so only the hint appears.
    if (moved > 0)
        qv::sms::notifyOutbox();
}
