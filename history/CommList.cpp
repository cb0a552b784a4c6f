/*
 * Shows one customer's contact records in a grid without in-place editing and opens the selected
 * one in a modal TFEditHis. setCusomInf stores the customer and calls reload, which gives the grid
 * model its query; before that call the model has columns but no records to show. A ChangeWatch
 * reads the grid again when contact records change, including after a save in the editor opened
 * from here. Both ways of reading catch a database error and report it, so the dialog stays open.
 */
#include "CommList.h"

#include "Changes.h"
#include "ContactRecords.h"
#include "Db.h"
#include "EditHis.h"
#include "GridKit.h"
#include "KeptRow.h"
#include "Report.h"
#include "UnitDM.h"
#include "WindowKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The widgets belong to the dialog through Qt's parent links; this struct only points to them and
// frees none.
struct TFCommList::Controls {
    qv::grid::GridView* DBGE_slave = nullptr;
    QLabel* lblCustom = nullptr;
    QPushButton* BB_editComm = nullptr;
    QPushButton* bb_exit = nullptr;
};

TFCommList::TFCommList(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    setObjectName(u"FCommList"_s);
    setWindowTitle(u"联系记录"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(820, 440);

    d->lblCustom = qv::ui::make<QLabel>(this, "lblCustom");
    d->DBGE_slave = new qv::grid::GridView(this, "DBGE_slave");
    qv::grid::SqlPageModel* m = d->DBGE_slave->model();
    m->setColumns({{u"recNo"_s, u"记录编号"_s, 80},
                   {u"recTime"_s, u"记录时间"_s, 130},
                   {u"whoDo"_s, u"经办人"_s, 70},
                   {u"howDo"_s, u"处理意见"_s, 120},
                   {u"isDone"_s, u"已处理"_s, 50},
                   {u"recSubject"_s, u"记录摘要"_s, 160},
                   {u"nextTime"_s, u"下次联系时间"_s, 130},
                   {u"NextContent"_s, u"下次联系内容"_s, 160}});
    // The id is not among the shown columns, yet BB_editCommClick reads it from the model to know
    // which record to open.
    m->setKeyField(u"CHistoryID"_s);
    m->presetSortKeys({{u"recNo"_s, true}});
    // Replaces the stored number of isDone by a yes or no text: 0 gives the no, any other value
    // the yes. An empty optional leaves the other columns without a text from here.
    m->setDisplayHook([](const qv::grid::Row& row, const qv::grid::Column& c) -> std::optional<QString> {
        if (c.field == u"isDone"_s)
            return row.value(c.field).toInt() != 0 ? u"是"_s : u"否"_s;
        return std::nullopt;
    });
    d->DBGE_slave->applyColumns();
    d->DBGE_slave->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto* note = qv::ui::make<QLabel>(this, "Label2", u"注：双击联系记录，可查看该联系记录的详细内容"_s);
    d->BB_editComm = qv::ui::make<QPushButton>(this, "BB_editComm", u"查看联系记录"_s);
    d->bb_exit = qv::ui::make<QPushButton>(this, "bb_exit", u"关闭(&X)"_s);
    for (QPushButton* b : {d->BB_editComm, d->bb_exit})
        b->setAutoDefault(false);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(note);
    bottom->addStretch(1);
    bottom->addWidget(d->BB_editComm);
    bottom->addWidget(d->bb_exit);
    auto* v = new QVBoxLayout(this);
    v->addWidget(d->lblCustom);
    v->addWidget(d->DBGE_slave, 1);
    v->addLayout(bottom);

    connect(d->BB_editComm, &QPushButton::clicked, this, &TFCommList::BB_editCommClick);
    connect(d->DBGE_slave, &qv::grid::GridView::rowDoubleClicked, this, [this] { BB_editCommClick(); });
    connect(d->bb_exit, &QPushButton::clicked, this, &QDialog::reject);
    // the customer's records saved anywhere show here, the row kept
    m_changes = new qv::ChangeWatch(this, {qv::Entity::ContactRecord}, [this](const qv::ChangeBatch&) {
        try {
            qv::reloadKeepingRow(*d->DBGE_slave);
        } catch (const qv::db::DbError& e) {
            qv::reportError(lcHistory, this, u"无法读取联系记录。"_s, e);
        }
    });
}

// Defined here because unique_ptr needs the complete Controls type to delete it, and the header
// only declares it.
TFCommList::~TFCommList() = default;

void TFCommList::setCusomInf(int iCustomId, const QString& sCustomName)
{
    m_customId = iCustomId;
    m_customName = sCustomName;
    d->lblCustom->setText(sCustomName + u"历史联系记录："_s);
    reload();
}

void TFCommList::reload()
{
    // Without the data module the heading is already set, but no query is run.
    if (!DM_ADOConn)
        return;
    try {
        d->DBGE_slave->model()->setQuery(DM_ADOConn->ADOConn(), qv::history::contactListSql(), {m_customId});
        // Each reload asks again for the serial order of the constructor.
        d->DBGE_slave->model()->setSortKeys({{u"recNo"_s, true}});
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcHistory, this, u"无法读取联系记录。"_s, e);
    }
}

void TFCommList::BB_editCommClick()
{
    d->DBGE_slave->view()->setFocus();
    const int row = d->DBGE_slave->currentRow();
    // An empty grid or one without a current row has nothing to open.
    if (row < 0 || row >= d->DBGE_slave->model()->rowCount())
        return;
    const qint64 id = d->DBGE_slave->model()->value(row, u"CHistoryID"_s).toLongLong();
    qv::ui::Modal<TFEditHis> editor(nullptr);
    editor->setWindowTitle(u"客户交流记录编辑"_s);
    // When EditState returns false the editor is never shown and the list stays as it is.
    if (!editor->EditState(id))
        return;
    editor->showNotes();
    editor.exec();
    m_changes->flush(); // a save shows through its change notice, before the user sees the list again
}

void TFCommList::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The notice check runs when the program shows the dialog, not when the window system restores
    // it.
    if (!e->spontaneous() && DM_ADOConn)
        DM_ADOConn->checkNotice();
}
