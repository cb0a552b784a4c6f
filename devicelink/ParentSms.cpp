/*
 * Shows the received SMS in a filterable grid and starts the actions on them. The filter fields
 * become a ReceivedFilter, receivedStatement turns it into SQL, and the grid's model runs that;
 * showCount then brings the label and the context menu into line. Deletions and outside changes
 * reach the grid through the ChangeWatch, which reloads the list and can be flushed to act at
 * once. Marking a row read is the exception: that row is refreshed alone, and markedHere lets the
 * watch skip the matching notice.
 */
#include "ParentSms.h"

#include "Changes.h"
#include "DateBox.h"
#include "Db.h"
#include "GridKit.h"
#include "GridWidths.h"
#include "KeptRow.h"
#include "MsgBox.h"
#include "Openings.h"
#include "ProgramDb.h"
#include "Report.h"
#include "SmsListKit.h"
#include "SmsLists.h"
#include "UnitDM.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Plain pointers without ownership: destroying this struct frees no widget. The constructor
// creates them under the dialog, and Qt's parent chain deletes them.
struct TFRecieveSms::Controls {
    QLineEdit* E_SmsInfo = nullptr;
    qv::sms::DayPicker DTPicker_Begin, DTPicker_end;
    QLineEdit* E_name = nullptr;
    QLineEdit* E_nodeName = nullptr;
    QLineEdit* E_Company = nullptr;
    QLineEdit* E_num = nullptr;
    qv::grid::GridView* DBGE_list = nullptr;
    QLabel* L_count = nullptr;
    QPushButton* BB_query = nullptr;
    QPushButton* BB_reply = nullptr;
    QPushButton* BB_forward = nullptr;
    QPushButton* BB_delete = nullptr;
    QPushButton* BB_export = nullptr;
    QPushButton* BB_print = nullptr;
    QPushButton* BB_close = nullptr;
    QMenu* PM_list = nullptr;
    QAction* N_delete = nullptr;
    QAction* N_reply = nullptr;
    QAction* N_forward = nullptr;
    QAction* N_export = nullptr;
    QAction* N_viewCustom = nullptr;
    QAction* N_copy = nullptr;
    qv::ChangeWatch* changes = nullptr;
    QSet<qint64> markedHere; // rows this list marked read and already shows so
};

// The order counts here. The grid, buttons and menu must exist before layOutList arranges them,
// the number must be in its field before the first query, and the watch comes last, so it acts on
// a list already queried.
TFRecieveSms::TFRecieveSms(QWidget* parent, const QString& mobileNo)
    : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FRecieveSms"_s);
    setWindowTitle(u"已收短信"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    d->E_SmsInfo = make<QLineEdit>(this, "E_SmsInfo");
    d->DTPicker_Begin = qv::sms::makeDayPicker(this, "DTPicker_Begin", u"短信日期"_s);
    d->DTPicker_end = qv::sms::makeDayPicker(this, "DTPicker_end", u"短信日期"_s);
    d->E_name = make<QLineEdit>(this, "E_name");
    d->E_nodeName = make<QLineEdit>(this, "E_nodeName");
    d->E_Company = make<QLineEdit>(this, "E_Company");
    d->E_num = make<QLineEdit>(this, "E_num");
    d->BB_query = make<QPushButton>(this, "BB_query", u"查询(&F)"_s);

    d->DBGE_list = new qv::grid::GridView(this, "DBGE_list");
    qv::grid::SqlPageModel* m = d->DBGE_list->model();
    // The row styler and the slots also read isRead and sms_id by field name. No column shows
    // these two, so the query has to deliver them all the same.
    m->setColumns({{u"nodeName"_s, u"所属目录"_s, 80},
                   {u"CustomName"_s, u"姓名"_s, 80},
                   {u"CustomCompany"_s, u"公司名称"_s, 120},
                   {u"sms_time"_s, u"短信日期"_s, qv::grid::boldDateTimeWidth(d->DBGE_list->view(), 130)},
                   {u"MobileNo"_s, u"手机号码"_s, 100},
                   {u"sms_content"_s, u"短信内容"_s, 320},
                   {u"MobileType"_s, u"号码类型"_s, 60}});
    m->setKeyField(u"sms_id"_s);
    m->presetSortKeys({{u"sms_time"_s, true}});
    m->setRowStyler([](const qv::grid::Row& r) {
        qv::grid::RowStyle s;
        // A missing or null isRead converts to 0, so such a row counts as unread and is drawn
        // bold.
        s.bold = r.value(u"isRead"_s).toInt() == 0;
        return s;
    });
    d->DBGE_list->applyColumns();
    d->L_count = make<QLabel>(this, "L_count", u"0"_s);
    qv::sms::countInBackground(d->DBGE_list, this, [this] { showCount(); });

    d->BB_reply = make<QPushButton>(this, "BB_reply", u"回复(&R)"_s);
    d->BB_forward = make<QPushButton>(this, "BB_forward", u"转发(&F)"_s);
    d->BB_delete = make<QPushButton>(this, "BB_delete", u"删除(&D)"_s);
    d->BB_export = make<QPushButton>(this, "BB_export", u"导出(&E)"_s);
    d->BB_print = make<QPushButton>(this, "BB_print", u"打印(&P)"_s);
    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);

    d->PM_list = make<QMenu>(this, "PM_list");
    d->N_delete = qv::ui::action(d->PM_list, "N_delete", u"删除短信(&D)"_s, this, &TFRecieveSms::BB_deleteClick);
    d->N_reply = qv::ui::action(d->PM_list, "N_reply", u"回复短信(&R)"_s, this, &TFRecieveSms::BB_replyClick);
    d->N_forward = qv::ui::action(d->PM_list, "N_forward", u"转发短信(&F)"_s, this, &TFRecieveSms::BB_forwardClick);
    d->N_export = qv::ui::action(d->PM_list, "N_export", u"导出文件(&E)"_s, this, &TFRecieveSms::BB_exportClick);
    d->N_viewCustom =
        qv::ui::action(d->PM_list, "N_viewCustom", u"查看客户资料(&V)"_s, this, &TFRecieveSms::N_viewCustomClick);
    d->N_copy = qv::ui::action(d->PM_list, "N_copy", u"复制到通讯录(&C)"_s, this, &TFRecieveSms::N_copyClick);

    // The returned grid already belongs to the layout; its row 1 takes four more filters, label
    // and field alternating over columns 0 to 7.
    QGridLayout* filters = qv::sms::layOutList(
        this,
        {d->E_SmsInfo, u"短信日期介于"_s, d->DTPicker_Begin, d->DTPicker_end, d->BB_query, d->DBGE_list, d->L_count,
         {d->BB_reply, d->BB_forward, d->BB_delete, d->BB_export, d->BB_print, d->BB_close}, d->PM_list},
        [this] { updateMenu(); });
    filters->addWidget(new QLabel(u"姓名"_s, this), 1, 0);
    filters->addWidget(d->E_name, 1, 1);
    filters->addWidget(new QLabel(u"所属目录"_s, this), 1, 2);
    filters->addWidget(d->E_nodeName, 1, 3);
    filters->addWidget(new QLabel(u"公司名称"_s, this), 1, 4);
    filters->addWidget(d->E_Company, 1, 5);
    filters->addWidget(new QLabel(u"手机号码"_s, this), 1, 6);
    filters->addWidget(d->E_num, 1, 7);
    resize(900, 560);

    connect(d->BB_query, &QPushButton::clicked, this, &TFRecieveSms::BB_queryClick);
    connect(d->BB_reply, &QPushButton::clicked, this, &TFRecieveSms::BB_replyClick);
    connect(d->BB_forward, &QPushButton::clicked, this, &TFRecieveSms::BB_forwardClick);
    connect(d->BB_delete, &QPushButton::clicked, this, &TFRecieveSms::BB_deleteClick);
    connect(d->BB_export, &QPushButton::clicked, this, &TFRecieveSms::BB_exportClick);
    connect(d->BB_print, &QPushButton::clicked, this, &TFRecieveSms::BB_printClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(d->DBGE_list->view(), &QTableView::clicked, this,
            [this](const QModelIndex& i) { rowClicked(i.row()); });
    connect(d->DBGE_list, &qv::grid::GridView::rowDoubleClicked, this, &TFRecieveSms::rowDoubleClicked);

    qv::sms::applySmsRight(d->BB_export, d->BB_print, d->N_export);
    d->E_num->setText(mobileNo);
    BB_queryClick();
    // messages received, deleted or refiled anywhere show here, the row kept
    d->changes = new qv::ChangeWatch(this, {qv::Entity::ReceivedSms}, [this](const qv::ChangeBatch& b) {
        const QSet<qint64> ids = b.idsOf(qv::Entity::ReceivedSms);
        // True only when each changed id was marked read by this list. With markedHere {5, 7}, a
        // batch {5} needs no reload, while {5, 9} does because of 9. The isEmpty test is needed
        // because an empty set is contained in any set, so a batch without ids would otherwise be
        // skipped.
        const bool onlyMarked = b.last.value(qv::Entity::ReceivedSms) == qv::ChangeKind::Changed && !ids.isEmpty() &&
                                d->markedHere.contains(ids);
        // Cleared for every batch, so a mark excuses one notice at most and a later change to the
        // same row still reloads the list.
        d->markedHere.clear();
        if (onlyMarked)
            return; // those rows were read again one by one
        try {
            qv::reloadKeepingRow(*d->DBGE_list);
        } catch (const qv::db::DbError& e) {
            qv::reportError(lcDevice, this, QString(), e);
        }
        showCount();
    });
}

TFRecieveSms::~TFRecieveSms() = default;

// The other filters keep their contents, so the number narrows whatever they already select.
void TFRecieveSms::presetNumber(const QString& number)
{
    d->E_num->setText(number);
    BB_queryClick();
}

int TFRecieveSms::rowCount() const { return d->DBGE_list->model()->rowCount(); }

void TFRecieveSms::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Runs at each show of the dialog, not just the first; DM_ADOConn may be null.
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}

void TFRecieveSms::BB_queryClick()
{
    // A date box that fails its check stops the query, and the list stays as it was.
    if (!qv::ui::DateBox::checkAll(this))
        return;
    qv::sms::ReceivedFilter f;
    f.content = d->E_SmsInfo->text();
    f.begin = d->DTPicker_Begin.day();
    f.end = d->DTPicker_end.day();
    f.name = d->E_name->text();
    f.nodeName = d->E_nodeName->text();
    f.company = d->E_Company->text();
    f.mobile = d->E_num->text();
    const qv::sms::ListStatement s = qv::sms::receivedStatement(f);
    // After a failed query the error is reported and showCount still runs, so label and menu
    // follow what the grid holds now.
    try {
        d->DBGE_list->model()->setQuery(qv::programDb(), s.sql, s.params);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcDevice, this, QString(), e);
    }
    showCount();
}

void TFRecieveSms::showCount()
{
    d->L_count->setText(qv::sms::countText(d->DBGE_list));
    updateMenu();
}

// N_viewCustom is not switched here; its slot returns by itself when there is no current row.
void TFRecieveSms::updateMenu()
{
    const bool rows = rowCount() > 0;
    for (QAction* a : {d->N_delete, d->N_reply, d->N_forward, d->N_export, d->N_copy})
        a->setEnabled(rows);
}

// Marks a clicked unread row as read in the database, then rereads that row only. On success the
// id goes into markedHere, which must happen before the watch delivers the change, or the whole
// list would reload. If the row can't be refreshed, the id stays out and the flush brings on that
// reload.
void TFRecieveSms::rowClicked(int row)
{
    qv::grid::SqlPageModel* m = d->DBGE_list->model();
    if (row < 0 || m->value(row, u"isRead"_s).toInt() != 0)
        return;
    try {
        const int id = m->value(row, u"sms_id"_s).toInt();
        qv::sms::markRead(qv::programDb(), id);
        // only this row changed: it is read again and shown in the normal font
        if (m->refreshRow(row))
            d->markedHere.insert(id);
        else
            d->changes->flush(); // it left the list: the whole list again
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcDevice, this, QString(), e);
    }
}

// Qt reports the first click of a double click as a normal click, so rowClicked has had its turn
// at the read mark before the message opens.
void TFRecieveSms::rowDoubleClicked(int row)
{
    qv::grid::SqlPageModel* m = d->DBGE_list->model();
    qv::sms::viewMessage(this, d->DBGE_list, row, m->value(row, u"sms_content"_s).toString());
}

void TFRecieveSms::BB_replyClick()
{
    // Reply takes the whole selection, so one message can answer several senders; forwarding uses
    // just the current row, since it passes on a single text.
    const QList<int> rows = qv::sms::selectedOrCurrent(d->DBGE_list);
    if (rows.isEmpty())
        return;
    qv::sms::replyTo(this, d->DBGE_list, rows);
}

void TFRecieveSms::BB_forwardClick()
{
    const int row = d->DBGE_list->currentRow();
    if (row < 0)
        return;
    qv::sms::forwardText(this, d->DBGE_list->model()->value(row, u"sms_content"_s).toString());
}

void TFRecieveSms::BB_deleteClick()
{
    if (d->DBGE_list->currentRow() < 0)
        return;
    const QList<int> rows = qv::sms::selectedOrCurrent(d->DBGE_list);
    if (rows.isEmpty() || !qv::askYesNo(u"确定要删除所选记录吗？"_s, this))
        return;
    QList<int> ids;
    for (const QString& id : qv::sms::columnTexts(d->DBGE_list, rows, u"sms_id"_s))
        ids << id.toInt();
    try {
        qv::sms::deleteReceived(qv::programDb(), ids);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcDevice, this, QString(), e);
        // Nothing is flushed after a failure, so the list and the selection stay for another try.
        return;
    }
    d->changes->flush(); // the list without them at once
}

void TFRecieveSms::BB_exportClick() { qv::sms::exportSmsList(this, d->DBGE_list); }

void TFRecieveSms::BB_printClick() { qv::sms::printSmsList(this, d->DBGE_list, windowTitle()); }

void TFRecieveSms::N_viewCustomClick()
{
    const int row = d->DBGE_list->currentRow();
    if (row < 0)
        return;
    const QString number = d->DBGE_list->model()->value(row, u"MobileNo"_s).toString();
    QList<int> ids;
    try {
        ids = qv::sms::customersOfMobile(qv::programDb(), number);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcDevice, this, QString(), e);
        return;
    }
    // a number several customers share: the one the message was filed under
    const int named = ids.size() > 1 ? qv::sms::customerOfRow(this, d->DBGE_list, row) : 0;
    // One match opens directly. With several, say {12, 31}, a row filed under 31 opens 31, while a
    // row with no customer (0) opens the list of all who share the number. As named stays 0 unless
    // there are several matches, ids.first() is reached only with exactly one id.
    if (ids.size() == 1 || named > 0)
        qv::openWindow(qv::OpenCustomerEditor{.customId = named > 0 ? named : ids.first(), .caption = u"客户资料"_s},
                       this);
    else if (ids.size() > 1)
        qv::openWindow(qv::OpenCustomerList{.mobileExact = number}, this);
    else
        qv::hintWarning(u"不存在该客户资料。"_s, this);
}

void TFRecieveSms::N_copyClick()
{
    const int row = d->DBGE_list->currentRow();
    if (row < 0)
        return;
    qv::grid::SqlPageModel* m = d->DBGE_list->model();
    // No customId is set: the editor gets the sender's name, number and number type as fields for
    // a new record instead.
    qv::OpenCustomerEditor o{.caption = u"编辑人员信息"_s};
    o.newFields = qv::OpenCustomerEditor::NewFields{m->value(row, u"CustomName"_s).toString(),
                                                    m->value(row, u"MobileNo"_s).toString(),
                                                    m->value(row, u"MobileType"_s).toString()};
    qv::openWindow(o, this);
    d->changes->flush(); // a save refiles the number's messages: their change notice reloads the list
}
