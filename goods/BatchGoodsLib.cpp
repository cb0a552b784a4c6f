/*
 * Edits goods in a grid and keeps the changes pending until they are saved together. SetADOSql
 * loads the rows and remembers the type; the edit model lies over the loaded rows and collects the
 * changes, which the save hands to saveGoodsBatch. A refusal or a database error leaves the window
 * open with the edits still pending, while success clears them and closes. Saving and closing both
 * end in done(), which may store the column layout and drops whatever is unsaved.
 */
#include "BatchGoodsLib.h"

#include "BatchGoodsRules.h"
#include "Db.h"
#include "GridEdit.h"
#include "GridKit.h"
#include "IniFile.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "UnitDM.h"
#include "WindowKit.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QString kBatchLayoutFile = u"GLBatchGoods.ini"_s;
const QString kBatchLayoutSection = u"Sec_qvt"_s;
// The file name is appended as it is, so the folder has to bring its own trailing separator;
// without DM_ADOConn the path is relative to the working directory.
QString batchAppFolder() { return DM_ADOConn ? DM_ADOConn->getApplicationPath() : QString(); }
} // namespace

struct TFBatchGoodsLib::Controls {
    qv::grid::GridView* DBGE_list = nullptr;
    qv::grid::EditModel* edit = nullptr;
    QLabel* lblCount = nullptr;
    QPushButton* BB_save = nullptr;
    QPushButton* BB_close = nullptr;
};

TFBatchGoodsLib::TFBatchGoodsLib(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FBatchGoodsLib"_s);
    setWindowTitle(u"批量修改商品信息"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // The dialog deletes itself on closing, so it must be created with new and not be used through
    // a plain pointer afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1100, 600);

    d->DBGE_list = new qv::grid::GridView(this, "DBGE_list");
    auto* m = d->DBGE_list->model();
    m->setColumns(qv::goods::batchGoodsColumns());
    m->setKeyField(u"GoodsLibId"_s);
    d->edit = new qv::grid::EditModel(m, this);
    d->edit->setReadOnly(qv::goods::batchReadOnlyFields());
    qv::grid::attachEditing(d->DBGE_list, d->edit);
    d->DBGE_list->view()->installEventFilter(this);
    d->lblCount = make<QLabel>(this, "lblCount");
    d->BB_save = make<QPushButton>(this, "BB_save", u"保存(&S)"_s);
    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);
    // Push buttons in a dialog are auto-default, and Enter pressed in the grid could otherwise
    // trigger one of them.
    for (QPushButton* b : {d->BB_save, d->BB_close})
        b->setAutoDefault(false);

    auto* under = new QHBoxLayout;
    under->addWidget(d->lblCount);
    under->addStretch(1);
    under->addWidget(new QLabel(u"提示：拖动标题可以重新排列位置"_s, this));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(d->BB_save);
    buttons->addWidget(d->BB_close);
    auto* v = new QVBoxLayout(this);
    v->addWidget(d->DBGE_list, 1);
    v->addLayout(under);
    v->addLayout(buttons);

    connect(d->BB_save, &QPushButton::clicked, this, &TFBatchGoodsLib::BB_saveClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(d->DBGE_list, &qv::grid::GridView::layoutEdited, this, [this] {
        // Column changes made while the window is still being set up are not the user's and must
        // not raise the question in done().
        if (isVisible())
            m_layoutChanged = true;
    });
    // The count follows the edit model, so pending rows are counted before they are saved.
    connect(d->edit, &QAbstractItemModel::modelReset, this, &TFBatchGoodsLib::showCount);
    connect(d->edit, &QAbstractItemModel::rowsInserted, this, &TFBatchGoodsLib::showCount);
    connect(d->edit, &QAbstractItemModel::rowsRemoved, this, &TFBatchGoodsLib::showCount);

    // the layout, then every column shown; a user denied L6 sees no purchase price, cost or stock
    d->DBGE_list->setLoading(true);
    d->DBGE_list->applyColumns();
    const QString layout = batchAppFolder() + kBatchLayoutFile;
    if (QFile::exists(layout)) {
        d->DBGE_list->restoreLayout(qv::IniFile(layout), kBatchLayoutSection);
        for (int c = 0; c < m->columnCount(); ++c)
            d->DBGE_list->setColumnVisible(c, true);
    }
    // A true answer means the user is denied. This has to come after the loop above, which would
    // show these columns again.
    if (DM_ADOConn && DM_ADOConn->getRightByL(u"L6"_s))
        for (const QString& f : qv::goods::batchL6Fields())
            d->DBGE_list->setColumnVisible(m->columnOf(f), false);
    d->DBGE_list->setLoading(false);
}

TFBatchGoodsLib::~TFBatchGoodsLib() = default;

qv::grid::EditModel* TFBatchGoodsLib::editModel() const { return d->edit; }

void TFBatchGoodsLib::SetADOSql(int iTypeID)
{
    // The save stores added rows under this type; with a negative one it refuses them, as there is
    // no type to give them.
    m_typeId = iTypeID;
    const qv::goods::BatchGoodsQuery q = qv::goods::batchGoodsQuery(iTypeID);
    try {
        d->DBGE_list->model()->setQuery(qv::programDb(), q.sql, q.params);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, u"无法读取商品资料。"_s, e);
    }
    showCount();
}

void TFBatchGoodsLib::showCount() { d->lblCount->setText(u"记录数："_s + QString::number(d->edit->rowCount())); }

void TFBatchGoodsLib::addRow()
{
    const int row = d->edit->addRow();
    QTableView* v = d->DBGE_list->view();
    // The user can drag columns, so the cursor goes to the one shown first: with GoodsName dragged
    // to the front, visual 0 is logical 1.
    v->setCurrentIndex(d->edit->index(row, v->horizontalHeader()->logicalIndex(0)));
}

void TFBatchGoodsLib::deleteCurrentRow()
{
    const QModelIndex cur = d->DBGE_list->view()->currentIndex();
    if (!cur.isValid())
        return;
    if (!qv::askYesNo(u"删除记录吗？"_s, this))
        return;
    // The row is only marked in the pending edits; the database row goes when the batch is saved.
    d->edit->deleteRow(cur.row());
}

bool TFBatchGoodsLib::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == d->DBGE_list->view() && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        QTableView* v = d->DBGE_list->view();
        { // the grid's own keys (while a cell is edited its editor has the keys): Insert adds a row, Down on the last row too, Ctrl+Delete deletes
            // In an empty grid the current row is -1 and so is rowCount() - 1, so Down adds the
            // first row; with 5 rows it does so on row 4.
            if (k->key() == Qt::Key_Insert
                || (k->key() == Qt::Key_Down && v->currentIndex().row() == d->edit->rowCount() - 1)) {
                addRow();
                return true;
            }
            if (k->key() == Qt::Key_Delete && (k->modifiers() & Qt::ControlModifier)) {
                deleteCurrentRow();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, e);
}

void TFBatchGoodsLib::BB_saveClick()
{
    if (!qv::grid::commitOpenEditor(d->DBGE_list)) // a cell still being typed is taken first;
        return;                                     // a refused one was told and stays to correct
    QString refusal;
    QList<qv::goods::StockMove> stocks;
    try {
        // All changes go in one transaction. A stock is moved by the typed difference: shown 10
        // and typed 12 adds 2, so a stock that another counter's sale brought to 8 becomes 10, not
        // 12. The list is filled only after the commit.
        refusal = qv::goods::saveGoodsBatch(qv::programDb(), d->edit->edits(), m_typeId, &stocks);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, u"无法保存。"_s, e);
        return;
    }
    // A refusal comes back as text, not as an exception, for example for new rows without a goods
    // type or goods that may not be deleted. Nothing has been written then, and the user can
    // correct the edits and save again.
    if (!refusal.isEmpty()) {
        qv::hintWarning(refusal, this);
        return;
    }
    d->edit->clear();
    // the stocks another counter's sale or stock-in moved meanwhile, as stored
    qv::hintInfo(u"保存完成！"_s + qv::goods::stockMovedText(stocks), this);
    accept();
}

void TFBatchGoodsLib::done(int r)
{
    // A second close can arrive while the layout question is open; the flag lets only the first
    // one through, so the question is not asked twice. It is never reset, so one instance closes
    // once.
    if (m_closing)
        return;
    m_closing = true;
    if (m_layoutChanged && qv::askYesNo(u"商品列表布局已经改变，保存当前布局吗？"_s, this)) {
        const QString file = batchAppFolder() + kBatchLayoutFile;
        qv::IniFile ini(file);
        // A layout that cannot be written is reported, but the window still closes.
        if (!d->DBGE_list->saveLayout(ini, kBatchLayoutSection))
            qv::reportError(lcGoods, this, u"无法保存列表布局。"_s, u"无法写入 "_s + file);
    }
    d->edit->clear(); // unsaved edits are dropped without a question
    QDialog::done(r);
}
