/*
 * Lists the template classes from the program database in a modal window and edits them through
 * TFEditSMSType. A change follows one path: take the id of the current row, act, set m_changed,
 * reload with openList and, after adding or editing, find the row again by its id. In the end
 * m_changed decides the dialog result, so a caller can tell from exec whether its own copy of the
 * classes is out of date.
 */
#include "ManSMSType.h"

#include "Changes.h"
#include "Db.h"
#include "EditSMSType.h"
#include "GridKit.h"
#include "KeptRow.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "SmsLibRules.h"
#include "WindowKit.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

struct TFManSMSType::Controls {
    qv::grid::GridView* DBGE_list = nullptr;
    QPushButton* BB_add = nullptr;
    QPushButton* BB_edit = nullptr;
    QPushButton* BB_delete = nullptr;
    QPushButton* BB_close = nullptr;
};

TFManSMSType::TFManSMSType(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FManSMSType"_s);
    setWindowTitle(u"短信类别管理"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // The window is deleted once it closes, so it has to live on the heap, and the outcome has to
    // come from exec and not from the closed window.
    setAttribute(Qt::WA_DeleteOnClose);
    d->DBGE_list = new qv::grid::GridView(this, "DBGE_list");
    d->DBGE_list->model()->setColumns({{u"ClassName"_s, u"短信类别"_s, 300}});
    d->DBGE_list->model()->setKeyField(u"ClassId"_s);
    d->DBGE_list->applyColumns();
    d->BB_add = make<QPushButton>(this, "BB_add", u"新增(&A)"_s);
    d->BB_edit = make<QPushButton>(this, "BB_edit", u"修改(&E)"_s);
    d->BB_delete = make<QPushButton>(this, "BB_delete", u"删除(&D)"_s);
    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {d->BB_add, d->BB_edit, d->BB_delete, d->BB_close})
        buttons->addWidget(b);
    auto* v = new QVBoxLayout(this);
    v->addWidget(d->DBGE_list, 1);
    v->addLayout(buttons);
    resize(420, 360);

    connect(d->BB_add, &QPushButton::clicked, this, &TFManSMSType::BB_addClick);
    connect(d->BB_edit, &QPushButton::clicked, this, &TFManSMSType::BB_editClick);
    connect(d->BB_delete, &QPushButton::clicked, this, &TFManSMSType::BB_deleteClick);
    connect(d->BB_close, &QPushButton::clicked, this, &TFManSMSType::close);
    connect(d->DBGE_list, &qv::grid::GridView::rowDoubleClicked, this, &TFManSMSType::BB_editClick);
    openList();
    // classes added, renamed or deleted anywhere show here, the row kept
    new qv::ChangeWatch(this, {qv::Entity::SmsTemplate}, [this](const qv::ChangeBatch&) {
        // m_changed stays as it is here: a change that merely arrives through the watch must not
        // turn this window's result into OK.
        try {
            qv::reloadKeepingRow(*d->DBGE_list);
        } catch (const qv::db::DbError& e) {
            qv::reportError(lcDevice, this, u"无法读取短信类别。"_s, e);
        }
    });
}

TFManSMSType::~TFManSMSType() = default;

void TFManSMSType::openList()
{
    try {
        d->DBGE_list->model()->presetSortKeys({{u"ClassName"_s, false}});
        d->DBGE_list->model()->setQuery(qv::programDb(), qv::smslib::classListSql());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcDevice, this, u"无法读取短信类别。"_s, e);
    }
    // A row is made current only when the reload left none, so a position that survived is not
    // overwritten. With no classes there is no current row and currentClassId gives -1.
    if (d->DBGE_list->model()->rowCount() > 0 && d->DBGE_list->currentRow() < 0)
        d->DBGE_list->setCurrentRow(0);
}

int TFManSMSType::currentClassId() const
{
    const int row = d->DBGE_list->currentRow();
    return row < 0 ? -1 : d->DBGE_list->model()->value(row, u"ClassId"_s).toInt();
}

void TFManSMSType::BB_addClick()
{
    qv::ui::Modal<TFEditSMSType> w(this);
    w->BB_addClick();
    if (!w.exec())
        return;
    // The editor may already be gone after exec, hence the test before its id is read.
    const int id = w ? w->classId() : -1;
    m_changed = true;
    openList();
    const int row = d->DBGE_list->model()->findRow(id);
    if (row >= 0)
        d->DBGE_list->setCurrentRow(row);
}

void TFManSMSType::BB_editClick()
{
    const int id = currentClassId();
    if (id < 0)
        return;
    qv::ui::Modal<TFEditSMSType> w(this);
    w->EditState(QString::number(id));
    if (!w.exec())
        return;
    m_changed = true;
    openList();
    // Looked up by id because a new name can move the class in the list: one renamed from row 0
    // may come back at row 4.
    const int row = d->DBGE_list->model()->findRow(id);
    if (row >= 0)
        d->DBGE_list->setCurrentRow(row);
}

void TFManSMSType::BB_deleteClick()
{
    const int id = currentClassId();
    if (id < 0)
        return;
    if (!qv::askYesNo(u"确定要删除所选记录吗？"_s, this))
        return;
    try {
        // A class that still holds templates is refused. That path returns before m_changed is
        // set, as does a database error, so neither counts as a change.
        if (qv::smslib::deleteClass(qv::programDb(), id) == qv::smslib::ClassDelete::HoldsTemplates) {
            qv::hintWarning(u"该短信类别下已经录入短信，不能删除！"_s, this);
            return;
        }
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcDevice, this, u"删除失败。"_s, e);
        return;
    }
    m_changed = true;
    openList();
}

// Esc and closing the window both end here, since QDialog routes its close event through reject.
// Closing after a successful edit therefore gives Accepted.
void TFManSMSType::reject() { done(m_changed ? QDialog::Accepted : QDialog::Rejected); }
