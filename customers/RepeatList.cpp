/*
 * Lists the customers of a set of ids in a grid and opens one in the customer editor on a double
 * click. setCustomIds stores the ids and reload queries them; a customer change notice runs the
 * same reload, which tries to keep the current customer selected. When the editor has saved,
 * openRow passes this on through customerSaved.
 */
#include "RepeatList.h"

#include "Changes.h"
#include "Db.h"
#include "DuplicateCheck.h"
#include "MsgBox.h"
#include "Openings.h"
#include "Report.h"
#include "WindowOpeners.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFRepeatList::TFRepeatList(const QSqlDatabase& db, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      m_db(db)
{
    setObjectName(u"FRepeatList"_s);
    setWindowTitle(u"重复客户列表"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(760, 320);
    m_model = new QSqlQueryModel(this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(u"DBGE_list"_s);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setModel(m_model);
    connect(m_grid, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { openRow(i.row()); });
    auto* close = new QPushButton(u"关闭(&C)"_s, this);
    close->setObjectName(u"BB_close"_s);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // the customers listed, saved or deleted anywhere, show as they are now
    m_watch = new qv::ChangeWatch(this, {qv::Entity::Customer}, [this](const qv::ChangeBatch&) {
        // The customer's id is taken before the reload, because the new query resets the model and
        // row numbers may then mean other customers.
        const QModelIndex at = m_grid->currentIndex();
        reload(at.isValid() ? customIdAt(at.row()) : -1);
    });
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(m_grid);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(close);
    lay->addLayout(row);
}

void TFRepeatList::setCustomIds(const QList<int>& ids)
{
    m_ids = ids;
    reload(-1);
}

void TFRepeatList::reload(int keepCustomId)
{
    QSqlQuery q(m_db);
    try {
        q = qv::customers::repeatListQuery(m_db, m_ids);
    } catch (const qv::db::DbError& e) {
        // After a failed read q is still the query that never ran, so the model is given no result
        // and the grid shows no rows.
        qv::reportError(lcCustomers, this, u"无法读取重复客户。"_s, e);
    }
    m_model->setQuery(std::move(q));
    const QStringList captions = qv::customers::repeatListCaptions();
    // Column 0 holds the customer id that customIdAt reads and is hidden below, so the first
    // caption belongs to column 1.
    for (int c = 0; c < captions.size(); ++c)
        m_model->setHeaderData(c + 1, Qt::Horizontal, captions[c]);
    m_grid->setColumnHidden(0, true);
    // Stays 0 when the customer is no longer listed or the caller passed -1, so the first row is
    // selected then.
    int row = 0;
    for (int r = 0; r < rowCount(); ++r)
        if (customIdAt(r) == keepCustomId)
            row = r;
    if (rowCount() > 0)
        m_grid->selectRow(row);
}

int TFRepeatList::rowCount() const
{
    return m_model->rowCount();
}

// A row outside the list gives 0, since an invalid index has no data to convert.
int TFRepeatList::customIdAt(int row) const
{
    return m_model->index(row, 0).data().toInt();
}

void TFRepeatList::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_noticed)
        return;
    // Set before the box opens, so that a show event arriving while it is open does not bring up a
    // second one.
    m_noticed = true;
    qv::messageBox(this, u"该记录已经存在。"_s, u"提示"_s, qv::MbIcon::Warning);
}

void TFRepeatList::openRow(int row)
{
    // Read before the editor opens, since a change notice may reload the list meanwhile and move
    // the rows.
    const int id = customIdAt(row);
    // modal above the list, which waits for it
    const auto r = qv::openWindow(qv::OpenCustomerEditor{.customId = id, .caption = u"查看客户资料"_s});
    m_watch->flush(); // what the editor saved shows before the list answers
    if (r.saved)
        emit customerSaved();
}
