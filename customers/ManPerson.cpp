/*
 * The customer maintenance window: a directory tree beside the customer list. A click in the tree
 * makes a CustomerFilter, listStatement turns it with m_tree into SQL, and loadList runs it and
 * keeps it in m_loaded, which the fill and batch commands use as their scope. Commands that change
 * customers do not touch the list themselves: change notices reach othersSaved, and
 * m_changes->flush() after a command delivers them at once. rowStyle colours the rows from
 * m_repeat and m_threshold, so a change of either needs a restyle. done offers to save a layout
 * the user has changed.
 */
#include "ManPerson.h"
#include "SmsOpenings.h"

#include "BatchBirth.h"
#include "BoxColumns.h"
#include "BatchEdit.h"
#include "Changes.h"
#include "Clock.h"
#include "CustomerGrid.h"
#include "CustomerMaintenance.h"
#include "CustomerSideLists.h"
#include "Db.h"
#include "DirTree.h"
#include "DirectoryEditing.h"
#include "DirectoryRules.h"
#include "ExpExcelType.h"
#include "FileChooser.h"
#include "KeptRow.h"
#include "GridExport.h"
#include "MsgBox.h"
#include "Openings.h"
#include "ProgramDb.h"
#include "Report.h"
#include "UnitDM.h"
#include "ViewRepeat.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace qv::customers;

namespace {

// The window's state for the program run.
struct ManPersonState {
    // -1 means that no directory has been clicked; addClick then refuses, since a new customer
    // needs a directory. The value outlives the window.
    int nodeId = -1;
};
ManPersonState& manPersonState()
{
    static ManPersonState s;
    return s;
}

} // namespace

// Pointers to objects that the window owns through their Qt parents. The hash decides together
// with the row count which items of the grid menu are enabled.
struct TFManPerson::Controls {
    TDirTree* DBTreeView1 = nullptr;
    qv::grid::GridView* m_grid = nullptr; // DBGE_list
    QMenu* PM_tree = nullptr;
    QMenu* PM_grid = nullptr;
    QAction* N_addSame = nullptr;
    QAction* N_addChild = nullptr;
    QAction* N_modifyNode = nullptr;
    QAction* N_deleteNode = nullptr;
    QAction* N_add = nullptr;
    QAction* N_edit = nullptr;
    QAction* N_delete = nullptr;
    QAction* N_deleteSep = nullptr;
    QAction* N_sms = nullptr;
    QAction* N_repeat = nullptr;
    QAction* N_mobileType = nullptr;
    QAction* N_move = nullptr;
    QAction* N_showCols = nullptr;
    QAction* N_batchEdit = nullptr;
    QAction* N_batchBirth = nullptr;
    QAction* N_area = nullptr;
    QLabel* LB_count = nullptr;
    QLabel* LB_repeat = nullptr;
    QLabel* LB_green1 = nullptr;
    QLabel* LB_green2 = nullptr;
    QLineEdit* E_days = nullptr;
    QPushButton* BB_add = nullptr;
    QPushButton* BB_edit = nullptr;
    QPushButton* BB_delete = nullptr;
    QPushButton* BB_import = nullptr;
    QPushButton* BB_export = nullptr;
    QPushButton* BB_manageDir = nullptr;
    QPushButton* BB_close = nullptr;
    // what each menu item needs beside rows: its window built, the user's right
    QHash<QAction*, bool> allowed;
};

// ---------------------------------------------------------------- state of the run

int TFManPerson::selectedNodeId() { return manPersonState().nodeId; }
// After this, addClick asks the user to choose a directory again, even though the tree may still
// show a current node.
void TFManPerson::resetSelectedNode()
{
    manPersonState().nodeId = -1;
}

// ---------------------------------------------------------------- window

TFManPerson::TFManPerson(QWidget* owner) : QDialog(owner), d(std::make_unique<Controls>())
{
    setObjectName(u"FManPerson"_s);
    setWindowTitle(u"客户资料维护"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(1180, 720);
    // Has to run first: the steps below use its controls, and the rights further down overwrite
    // entries it has put into allowed.
    buildUi();

    // the tree, its first node current without choosing it
    buildTree();
    if (d->DBTreeView1->topLevelItemCount() > 0) {
        // A current item set by code does not fire itemClicked, so treeClicked does not run: the
        // list is not narrowed and no directory counts as chosen.
        d->DBTreeView1->setCurrentItem(d->DBTreeView1->topLevelItem(0));
        d->DBTreeView1->scrollToTop();
    }
    // the not-contacted threshold and its count, the duplicates
    m_threshold = showStoredThreshold(d->E_days);
    recountLabel();
    loadDuplicates();
    // every customer, then the saved layout, the user fields shown or hidden, and
    // last the phone columns the user may not see
    d->m_grid->applyColumns();
    loadList(CustomerFilter{});
    restoreCustomerLayout(*d->m_grid);
    applyUserFieldCaptions(*d->m_grid, true);
    const bool noDelete = qv::rightRefused(u"L1"_s);
    d->N_delete->setVisible(!noDelete);
    d->N_deleteSep->setVisible(!noDelete);
    d->BB_delete->setEnabled(!noDelete);
    // Needed besides hiding the item, because updateMenu sets the enabled state again from this
    // hash each time the menu opens.
    d->allowed[d->N_delete] = !noDelete;
    if (qv::rightRefused(u"L3"_s))
        d->BB_export->setEnabled(false);
    if (qv::rightRefused(u"L14"_s)) {
        // Hiding the columns alone would not last: through this menu item the user could show them
        // again.
        d->allowed[d->N_showCols] = false;
        // Comes after the saved layout is restored, since a layout saved earlier may show these
        // very columns.
        hideRefusedPhoneColumns(*d->m_grid);
    }
    applyDefaultSort();
    m_layoutChanged = false;
    // Closes everything and then opens the top nodes only, so the tree starts with two levels in
    // view.
    d->DBTreeView1->collapseAll();
    for (int i = 0; i < d->DBTreeView1->topLevelItemCount(); ++i)
        d->DBTreeView1->topLevelItem(i)->setExpanded(true);
    updateMenu();
    // customers and directories saved anywhere show here, the current customer kept
    m_changes = new qv::ChangeWatch(this, {qv::Entity::Customer, qv::Entity::Directory},
                                    [this](const qv::ChangeBatch& b) { othersSaved(b); });
}

// Stands here because Controls is complete only in this file, and the unique_ptr has to delete it.
TFManPerson::~TFManPerson() = default;

qv::grid::GridView* TFManPerson::grid() const { return d->m_grid; }
qv::grid::SqlPageModel* TFManPerson::model() const { return d->m_grid->model(); }

void TFManPerson::buildUi()
{
    using qv::ui::make;
    // ---- tree and its menu
    d->DBTreeView1 = new TDirTree(this);
    d->DBTreeView1->setObjectName(u"DBTreeView1"_s);
    d->DBTreeView1->setFolderIcons(true);
    d->DBTreeView1->setHeaderHidden(true);
    d->DBTreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    // a directory renamed in place takes no more than its column holds
    qv::ui::bindItemEditors(d->DBTreeView1, u"S_ClassType"_s, u"nodeName"_s, u"目录名称"_s);
    d->PM_tree = new QMenu(this);
    d->PM_tree->setObjectName(u"PM_tree"_s);
    d->N_addSame = qv::ui::action(d->PM_tree, "N_addSame", u"增加同级目录"_s, this, &TFManPerson::addSameClick);
    d->N_addChild = qv::ui::action(d->PM_tree, "N_addChild", u"增加子级目录"_s, this, &TFManPerson::addChildClick);
    d->N_modifyNode = qv::ui::action(d->PM_tree, "N_modifyNode", u"修改所选目录"_s, this, &TFManPerson::renameNodeClick);
    d->N_deleteNode = qv::ui::action(d->PM_tree, "N_deleteNode", u"删除所选目录"_s, this, &TFManPerson::deleteNodeClick);
    connect(d->PM_tree, &QMenu::aboutToShow, this, [this] {
        // All four commands need a current node, the one for a directory on the same level
        // included. Tested at each opening, since the tree may have been rebuilt in between.
        const bool node = d->DBTreeView1->currentItem() != nullptr;
        for (QAction* a : {d->N_addSame, d->N_addChild, d->N_modifyNode, d->N_deleteNode})
            a->setEnabled(node);
    });
    connect(d->DBTreeView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { d->PM_tree->popup(d->DBTreeView1->viewport()->mapToGlobal(p)); });
    // itemClicked, not the change of the current item: rebuilding the tree or selecting a node by
    // code must not load another list.
    connect(d->DBTreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* i) { treeClicked(i); });
    connect(d->DBTreeView1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* i) {
        // The editable flag marks a rename in progress: renameNodeClick sets it, and this handler
        // clears it once the name has been handled. Other changes to an item do not have it and
        // are passed over.
        if (i && i->flags().testFlag(Qt::ItemIsEditable)) {
            const int id = TDirTree::idOf(i);
            const bool renamed = renameDirectoryReported(this, id, i->text(0));
            // Clearing the flag and putting the stored name back both fire itemChanged; blocked,
            // they cannot start this handler again.
            const QSignalBlocker b(d->DBTreeView1);
            i->setFlags(i->flags() & ~Qt::ItemIsEditable);
            if (!renamed) // the tree shows the name stored
                if (const auto stored = qv::customers::directoryName(qv::programDb(), id))
                    i->setText(0, *stored);
        }
    });

    // ---- grid and its menu
    d->m_grid = new qv::grid::GridView(this, "DBGE_list");
    model()->setColumns(customerGridColumns(SalesmanColumn::AfterPostCode));
    // Identifies rows by customer, which locate needs to find one again after the rows have moved.
    model()->setKeyField(u"CustomId"_s);
    d->m_grid->view()->setToolTip(u"按住CTRL键点击鼠标左键可以非连续批量选中记录"_s);
    d->m_grid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    // Captures the window and not the values: the styler reads m_repeat and m_threshold when it is
    // called, so restyle is enough after a change.
    model()->setRowStyler([this](const qv::grid::Row& row) { return rowStyle(row); });
    showCustomerTexts(*model(), &m_tree);
    connect(d->m_grid, &qv::grid::GridView::layoutEdited, this, [this] {
        // Edits reported while the window is still being set up are not the user's and must not
        // bring up the question in done.
        if (isVisible())
            m_layoutChanged = true;
    });
    connect(d->m_grid, &qv::grid::GridView::rowDoubleClicked, this, [this](int) { editClick(); });
    connect(d->m_grid, &qv::grid::GridView::selectionCountChanged, this, [this](int n) {
        if (n >= 2 && isVisible())
            QToolTip::showText(QCursor::pos(), u"已经选中"_s + QString::number(n) + u"条记录。"_s, d->m_grid, {}, 1000);
    });

    d->PM_grid = new QMenu(this);
    d->PM_grid->setObjectName(u"PM_grid"_s);
    auto act = [&](const char* name, const QString& text, auto slot) {
        return qv::ui::action(d->PM_grid, name, text, this, slot);
    };
    d->N_add = act("N_add", u"新增(&A)"_s, &TFManPerson::addClick);
    d->N_edit = act("N_edit", u"修改(&E)"_s, &TFManPerson::editClick);
    // Kept so that it can be hidden together with N_delete when the user may not delete.
    d->N_deleteSep = d->PM_grid->addSeparator();
    d->N_delete = act("N_delete", u"删除(&D)"_s, &TFManPerson::deleteClick);
    d->PM_grid->addSeparator();
    d->N_sms = act("N_sms", u"发短信(&S)"_s, &TFManPerson::smsClick);
    d->N_repeat = act("N_repeat", u"查看重复行(&R)"_s, &TFManPerson::repeatClick);
    d->N_mobileType = act("N_mobileType", u"填充号码类型(&T)"_s, &TFManPerson::carrierFillClick);
    d->N_move = act("N_move", u"移入其它目录(&M)"_s, &TFManPerson::moveClick);
    d->PM_grid->addSeparator();
    d->N_showCols = act("N_showCols", u"显示/隐藏列(&H)"_s, &TFManPerson::showHideColumns);
    d->N_batchEdit = act("N_batchEdit", u"批量修改(&B)"_s, &TFManPerson::batchEditClick);
    d->N_batchBirth = act("N_batchBirth", u"批量添加生日提醒(&N)"_s, &TFManPerson::batchBirthClick);
    d->PM_grid->addSeparator();
    d->N_area = act("N_area", u"填充手机号码归属地"_s, &TFManPerson::areaFillClick);
    // Has to follow the last act call, so that every item has an entry. Items start as allowed,
    // and the constructor then takes away what the user's rights refuse.
    for (QAction* a : d->PM_grid->actions())
        if (!a->isSeparator())
            d->allowed[a] = true;
    connect(d->PM_grid, &QMenu::aboutToShow, this, &TFManPerson::updateMenu);
    connect(d->m_grid->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        d->PM_grid->popup(d->m_grid->view()->viewport()->mapToGlobal(p));
    });

    // ---- bottom bar
    auto* bar = new QWidget(this);
    bar->setObjectName(u"Panel_bottom"_s);
    auto* b = new QHBoxLayout(bar);
    b->setContentsMargins(4, 2, 4, 2);
    b->addWidget(new QLabel(u"人数："_s, bar));
    d->LB_count = make<QLabel>(bar, "LB_count", u"0"_s);
    b->addWidget(d->LB_count);
    d->LB_repeat = make<QLabel>(bar, "LB_repeat", u"红色标识为手机号码重复的客户"_s);
    d->LB_repeat->setStyleSheet(u"color: rgb(255,0,0);"_s);
    d->LB_repeat->setCursor(Qt::PointingHandCursor);
    d->LB_repeat->setToolTip(u"点击查看重复的记录"_s);
    b->addWidget(d->LB_repeat);
    const NotContactedControls green = addNotContactedControls(bar, b);
    d->LB_green1 = green.LB_green1;
    d->E_days = green.E_days;
    d->LB_green2 = green.LB_green2;
    b->addStretch();
    d->BB_add = make<QPushButton>(bar, "BB_add", u"新增(&A)"_s);
    d->BB_edit = make<QPushButton>(bar, "BB_edit", u"修改(&E)"_s);
    d->BB_delete = make<QPushButton>(bar, "BB_delete", u"删除(&D)"_s);
    d->BB_import = make<QPushButton>(bar, "BB_import", u"导入(&I)"_s);
    d->BB_export = make<QPushButton>(bar, "BB_export", u"导出(&E)"_s);
    d->BB_manageDir = make<QPushButton>(bar, "BB_manageDir", u"管理目录"_s);
    d->BB_close = make<QPushButton>(bar, "BB_close", u"关闭(&X)"_s);
    for (QPushButton* p : {d->BB_add, d->BB_edit, d->BB_delete, d->BB_import, d->BB_export, d->BB_manageDir, d->BB_close}) {
        // Otherwise Enter in the days box would press one of these buttons, as a dialog does with
        // its automatic default button.
        p->setAutoDefault(false);
        b->addWidget(p);
    }

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(u"Splitter"_s);
    split->addWidget(d->DBTreeView1);
    split->addWidget(d->m_grid);
    split->setStretchFactor(1, 1);
    split->setSizes({190, 990});
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(2, 2, 2, 2);
    v->setSpacing(2);
    v->addWidget(split, 1);
    v->addWidget(bar);

    connect(d->BB_add, &QPushButton::clicked, this, &TFManPerson::addClick);
    connect(d->BB_edit, &QPushButton::clicked, this, &TFManPerson::editClick);
    connect(d->BB_delete, &QPushButton::clicked, this, &TFManPerson::deleteClick);
    connect(d->BB_import, &QPushButton::clicked, this, &TFManPerson::importClick);
    connect(d->BB_export, &QPushButton::clicked, this, &TFManPerson::exportClick);
    connect(d->BB_manageDir, &QPushButton::clicked, this, &TFManPerson::manageDirClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::reject);
    // Fires for each typed character and not only at the end of the input, so the colours follow
    // while the user types.
    connect(d->E_days, &QLineEdit::textChanged, this, &TFManPerson::daysChanged);
    // A QLabel has no clicked signal; eventFilter turns the release of the mouse on these three
    // into their commands.
    for (QLabel* l : {d->LB_repeat, d->LB_green1, d->LB_green2})
        l->installEventFilter(this);
}

void TFManPerson::updateMenu()
{
    const bool rows = model()->rowCount() > 0;
    for (auto it = d->allowed.cbegin(); it != d->allowed.cend(); ++it) {
        QAction* a = it.key();
        // These three can be used on an empty list, the others need rows. With no rows and the
        // right to the columns refused, only N_add and N_area stay enabled.
        const bool always = a == d->N_add || a == d->N_showCols || a == d->N_area;
        a->setEnabled(it.value() && (always || rows));
    }
}

void TFManPerson::buildTree()
{
    // m_tree is also what listStatement builds its SQL from, so the tree on screen and the filters
    // change together.
    m_tree = readDirectoryTree();
    // Filling the items would otherwise fire itemChanged into the rename handler.
    const QSignalBlocker b(d->DBTreeView1);
    d->DBTreeView1->load(m_tree);
}

std::optional<int> TFManPerson::currentTreeId() const { return d->DBTreeView1->currentId(); }

// ---------------------------------------------------------------- the list

void TFManPerson::loadList(const CustomerFilter& f)
{
    // Override cursors are stacked, so this call is matched by exactly one restore at the end; the
    // catch below does not leave the method, which keeps the pair whole.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    d->m_grid->setLoading(true);
    const SqlText s = listStatement(f, m_tree);
    try {
        model()->setQuery(qv::programDb(), s.sql, s.params);
    } catch (const qv::db::DbError& e) {
        qCWarning(lcCustomers).noquote() << "customer maintenance:" << e.text();
    }
    // From here on the fill and batch commands work on this filter, and treeClicked compares the
    // next click with it.
    m_loaded = f;
    m_hasLoaded = true;
    // The selection goes by row, and the same rows now hold other customers; a command must not
    // act on those by mistake.
    d->m_grid->view()->clearSelection();
    d->LB_count->setText(QString::number(model()->rowCount()));
    d->m_grid->setLoading(false);
    QApplication::restoreOverrideCursor();
    updateMenu();
}

void TFManPerson::othersSaved(const qv::ChangeBatch& b)
{
    if (b.has(qv::Entity::Directory)) {
        // Taken before buildTree replaces the items. If the directory is gone, the call of
        // selectId below finds nothing to select.
        const std::optional<int> current = currentTreeId();
        buildTree();
        if (current) {
            const QSignalBlocker block(d->DBTreeView1);
            d->DBTreeView1->selectId(*current);
        }
    }
    // A notice about directories alone leaves the customer list, the duplicates and the counts as
    // they are.
    if (!b.has(qv::Entity::Customer))
        return;
    try {
        qv::reloadKeepingRow(*d->m_grid);
    } catch (const qv::db::DbError& e) {
        qCWarning(lcCustomers).noquote() << "customer maintenance:" << e.text();
    }
    // A saved, added or deleted customer can change the row count, the duplicates and the
    // not-contacted count, so all three are worked out again after the list.
    d->LB_count->setText(QString::number(model()->rowCount()));
    loadDuplicates();
    recountLabel();
    updateMenu();
}

void TFManPerson::applyDefaultSort()
{
    // the grid runs its statement again only when the order changes
    applyDefaultCustomerSort(*model());
}

void TFManPerson::locate(int customId)
{
    const int row = model()->findRow(customId);
    // A customer that the listed filter leaves out is not found, and the current row then stays
    // where it is.
    if (row >= 0)
        d->m_grid->setCurrentRow(row, true);
}

// The customers a command works on: the selected rows, else the current row, else none. Falling
// back to the current row also selects it, so the user sees which customer is meant.
QList<int> TFManPerson::chosenIds()
{
    QList<int> rows = d->m_grid->selectedRows();
    if (rows.isEmpty() && d->m_grid->currentRow() >= 0) {
        d->m_grid->setCurrentRow(d->m_grid->currentRow(), true);
        rows.append(d->m_grid->currentRow());
    }
    QList<int> ids;
    // Ids are handed on instead of row numbers, which would mean other customers after a reload.
    for (int r : rows)
        ids.append(model()->value(r, u"CustomId"_s).toInt());
    return ids;
}

QStringList TFManPerson::forbiddenFields() const { return phoneFieldsRefused(*model()); }

qv::grid::RowStyle TFManPerson::rowStyle(const qv::grid::Row& r) const
{
    qv::grid::RowStyle s;
    if (m_repeat.contains(r.value(u"CustomId"_s).toInt()))
        s.text = QColor(255, 0, 0);
    // Tested after the duplicates, so green wins: a customer with a repeated number who is also
    // overdue for contact shows green text, not red.
    if (isNotContacted(r.value(u"alarmDate"_s), m_threshold, qv::Clock::now())) {
        s.text = QColor(0, 128, 0);
        s.highlight = QColor(0, 255, 255);
    }
    return s;
}

void TFManPerson::loadDuplicates()
{
    try {
        m_repeat = duplicateMobileIds(qv::programDb());
    } catch (const qv::db::DbError& e) {
        qCWarning(lcCustomers).noquote() << "duplicates:" << e.text();
        // Old ids would keep rows red that may no longer be duplicates; after a failure no row is
        // marked.
        m_repeat.clear();
    }
    if (!m_repeat.isEmpty())
        d->LB_repeat->setText(u"红色标识为手机号码重复的客户("_s + QString::number(m_repeat.size()) + u')');
    // The rows on screen were styled with the old set and do not change by themselves.
    model()->restyle();
}

void TFManPerson::recountLabel()
{
    try {
        // Counts with the same threshold that rowStyle uses. When the count fails, the text is not
        // set and the label keeps its earlier number.
        d->LB_green2->setText(u"天没联系的客户("_s + QString::number(notContactedCount(qv::programDb(), m_threshold)) +
                              u')');
    } catch (const qv::db::DbError& e) {
        qCWarning(lcCustomers).noquote() << "not contacted:" << e.text();
    }
}

// ---------------------------------------------------------------- tree

void TFManPerson::treeClicked(QTreeWidgetItem* item)
{
    if (!item)
        return;
    const int id = TDirTree::idOf(item);
    // Remembered even when the list below is not loaded again, because addClick files the new
    // customer under this directory.
    manPersonState().nodeId = id;
    CustomerFilter f;
    f.directory = id;
    const SqlText now = listStatement(f, m_tree);
    const SqlText loaded = listStatement(m_loaded, m_tree);
    // Compares the statements and their parameters, not the filters. A second click on the same
    // directory gives the same SQL and the same values, so the query is not run again.
    if (!m_hasLoaded || now.sql.trimmed() != loaded.sql.trimmed() || now.params != loaded.params)
        loadList(f);
    // Also runs when the list was not loaded again, so a click in the tree brings back the default
    // order after the user has sorted by a column.
    applyDefaultSort();
}

void TFManPerson::addSameClick()
{
    std::optional<int> parent;
    // A top node has no parent item, and parent then stays empty; otherwise the new directory goes
    // under the same parent as the current one.
    if (const QTreeWidgetItem* cur = d->DBTreeView1->currentItem(); cur && cur->parent())
        parent = TDirTree::idOf(cur->parent());
    if (const auto id = addDirectoryReported(this, parent, u"新目录"_s)) {
        buildTree();
        // Selecting by code is not a click: the list keeps its filter, and new customers still go
        // to the directory clicked last.
        d->DBTreeView1->selectId(*id);
    }
}

void TFManPerson::addChildClick()
{
    const auto cur = currentTreeId();
    if (!cur)
        return;
    if (const auto id = addDirectoryReported(this, *cur, d->DBTreeView1->currentItem()->text(0) + u"的子目录"_s)) {
        buildTree();
        d->DBTreeView1->selectId(*id);
    }
}

void TFManPerson::renameNodeClick()
{
    QTreeWidgetItem* item = d->DBTreeView1->currentItem();
    if (!item)
        return;
    {
        // setFlags fires itemChanged with the flag already set, which the handler in buildUi would
        // take for a finished rename and store at once.
        const QSignalBlocker b(d->DBTreeView1);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    d->DBTreeView1->editItem(item, 0);
}

void TFManPerson::deleteNodeClick()
{
    const auto id = currentTreeId();
    // The order of the two tests matters: the id and the current item are used only after it is
    // known that there is an id.
    if (!id || !deleteDirectoryAsked(this, *id, d->DBTreeView1->currentItem()->text(0)))
        return;
    buildTree();
}

void TFManPerson::manageDirClick()
{
    if (!qv::openWindow(qv::OpenDirectoryManager{.caption = u"目录管理"_s}, this))
        return;
    buildTree();
    // The directory clicked last may have been deleted in that window, so a new customer needs a
    // fresh choice.
    resetSelectedNode();
}

// ---------------------------------------------------------------- customers

void TFManPerson::addClick()
{
    if (selectedNodeId() < 0) {
        qv::hintWarning(u"请从左边树中选择目录。"_s, this);
        return;
    }
    const auto r = qv::openWindow(
        qv::OpenCustomerEditor{.customId = -1, .nodeId = selectedNodeId(), .caption = u"新增客户资料"_s}, this);
    if (!r.saved)
        return;
    m_changes->flush(); // the list with the new customer, which becomes current
    // Works only after the flush, since the row is not in the list before. If the list shows
    // another directory, the customer is not found and nothing moves.
    locate(r.customId);
}

void TFManPerson::editClick()
{
    const int row = d->m_grid->currentRow();
    if (row < 0)
        return;
    // The id is read before the editor opens, because a reload in the meantime can put another
    // customer in this row.
    const int id = model()->value(row, u"CustomId"_s).toInt();
    qv::openWindow(qv::OpenCustomerEditor{.customId = id, .caption = u"编辑客户资料"_s}, this);
    m_changes->flush(); // a save shows through its change notice, before the user sees the list again
}

void TFManPerson::deleteClick()
{
    // The right is tested here too, so the refusal does not depend on the button and the menu item
    // alone.
    if (d->m_grid->currentRow() < 0 || qv::rightRefused(u"L1"_s))
        return;
    const QString text = u"确定要删除所选记录吗？？？\n\r\n\r删除后将不可恢复！！！\n\r\n\r请认真弄懂这些文字的含义！！！\n\r\n\r"
                         u"如果你点了“是”，删除的记录就没有了！！！"_s;
    if (qv::messageBox(this, text, u"严重警告"_s, qv::MbIcon::Warning, qv::MbButtons::YesNo) != qv::MbResult::Yes)
        return;
    // The ids are collected only after the user has agreed. When the deletion did not go through,
    // nothing is flushed and the list stays as it is.
    if (!deleteCustomersReported(this, chosenIds()))
        return;
    m_changes->flush(); // the list without them at once
}

void TFManPerson::moveClick()
{
    if (d->m_grid->currentRow() < 0) {
        qv::hintWarning(u"请选择要移动的客户。"_s, this);
        return;
    }
    const auto node = qv::openWindow(qv::OpenMoveToDirectory{}, this);
    if (!node)
        return;
    // Read after the directory is chosen, so that the selection as it stands at that moment is
    // moved. With no selection, chosenIds takes the current row.
    const QList<int> ids = chosenIds();
    int moved = 0;
    try {
        moved = moveCustomers(qv::programDb(), ids, *node);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, this, u"无法移动。"_s, e);
        return;
    }
    m_changes->flush();
    // The number comes from moveCustomers and not from the size of the selection, so the message
    // gives what was moved.
    qv::hintInfo(u"操作完成。\n\r\n\r共移动了"_s + QString::number(moved) + u"条记录。"_s, this);
}

void TFManPerson::smsClick()
{
    // Needs a real selection: unlike chosenIds, it does not fall back to the current row.
    const QList<int> rows = d->m_grid->selectedRows();
    if (d->m_grid->currentRow() < 0 || rows.isEmpty())
        return;
    // each number with its row's customer, whoever else has it
    QStringList numbers;
    QList<int> customIds;
    for (int r : rows) {
        // An empty number is kept, so that both lists stay in step: rows with numbers A, none and
        // B and the ids 5, 8 and 9 give "A;;B" beside 5, 8, 9.
        numbers.append(model()->value(r, u"mobileNo"_s).toString());
        customIds.append(model()->value(r, u"CustomId"_s).toInt());
    }
    qv::openWindow(qv::OpenSendOneSms{.mobileNo = numbers.join(u';'), .customIds = customIds}, this);
}

void TFManPerson::carrierFillClick()
{
    if (!qv::askYesNo(u"确定要填充手机号码类型吗？\n\r例如，139开头的手机号码类型为移动，130开头的手机号码类型为联通，等等。"_s, this))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // Works on the filter of the list, not on the selected rows.
        fillCarriers(qv::programDb(), m_loaded, m_tree);
    } catch (const qv::db::DbError& e) {
        // Comes before the report, so that the box does not open under the wait cursor. Each way
        // out restores the cursor once.
        QApplication::restoreOverrideCursor();
        qv::reportError(lcCustomers, this, u"无法填充号码类型。"_s, e);
        return;
    }
    QApplication::restoreOverrideCursor();
    m_changes->flush();
    qv::hintInfo(u"填充完成。"_s, this);
}

void TFManPerson::areaFillClick()
{
    if (!qv::askYesNo(u"确定要将列表中没有填写城市和区号的记录根据手机号码归属地填充吗？"_s, this))
        return;
    int filled = 0;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        filled = fillAreas(qv::programDb(), m_loaded, m_tree, [](const QString& prefix, MobilePlace& p) {
            // Answers false without the data module, which means that no place is known for the
            // prefix.
            return DM_ADOConn && DM_ADOConn->GetMobileWhere(prefix, p.province, p.city, p.postCode, p.areaCode);
        });
    } catch (const qv::db::DbError& e) {
        QApplication::restoreOverrideCursor();
        qv::reportError(lcCustomers, this, u"无法填充归属地。"_s, e);
        return;
    }
    QApplication::restoreOverrideCursor();
    // Delivered before the message, so the list behind it already shows the filled places.
    m_changes->flush();
    qv::hintInfo(u"操作完成。\r\n共填充"_s + QString::number(filled) + u"条记录。"_s, this);
}

void TFManPerson::batchEditClick()
{
    // the batch windows get the listed filter (a directory, or every customer), never SQL text
    const bool layout = m_layoutChanged;
    qv::ui::Modal<TFBatchEdit> w(this);
    w->SetAdoSql(m_loaded, m_tree);
    w.exec();
    m_changes->flush(); // what it saved shows through its change notice
    // Puts the earlier value back: a layout edit reported during the batch window and the reload
    // is not the user's and must not cause the question on closing.
    m_layoutChanged = layout;
}

void TFManPerson::batchBirthClick()
{
    const bool layout = m_layoutChanged;
    qv::ui::Modal<TFBatchBirth> w(this);
    w->setBirthSql(m_loaded, m_tree);
    w.exec();
    m_changes->flush(); // what it saved shows through its change notice
    m_layoutChanged = layout;
}

void TFManPerson::repeatClick()
{
    qv::ui::Modal<TFViewRepeat> finder(nullptr);
    finder.exec();
    m_changes->flush(); // what it deleted, moved or edited shows through the change notices
}

void TFManPerson::importClick()
{
    qv::openWindow(qv::OpenCustomerImport{}, nullptr);
    m_changes->flush(); // imported customers show through their change notice
}

void TFManPerson::showHideColumns()
{
    // The flag is set only when columns were really chosen; with the right refused, the choice
    // does not open at all.
    if (!qv::rightRefused(u"L14"_s) && chooseShownColumns(this, *d->m_grid))
        m_layoutChanged = true;
}

// ---------------------------------------------------------------- export

void TFManPerson::exportClick()
{
    const qv::FileQuestion q{
        .save = true,
        .caption = u"导出"_s,
        .filters = qv::joinFilters({u"Excel文件 (*.xls)"_s, u"HTML网页 (*.htm *.html)"_s, u"文本文件 (*.txt)"_s,
                                    u"CSV文件 (*.csv)"_s}),
        .dir = DM_ADOConn ? DM_ADOConn->getApplicationPath() : QString()};
    const QString path = qv::chooseFile(this, q).path;
    if (path.isEmpty())
        return;
    bool slow = false;
    // Only the Excel file offers the choice between quick and slow; for the other types slow stays
    // false. The ending is compared without regard to case, so XLS counts too.
    if (QFileInfo(path).suffix().compare(u"xls"_s, Qt::CaseInsensitive) == 0) {
        qv::ui::Modal<TFExpExcelType> how(this);
        how->setMemoEnabled(false); // only the grid is written
        // Besides a cancelled choice, this covers a window that no longer exists after exec;
        // quick() below needs it.
        if (!how.exec() || !how)
            return;
        slow = !how->quick();
    }
    exportTo(path, slow);
}

bool TFManPerson::exportTo(const QString& path, bool slow)
{
    // Taken out of both ways of exporting, so phone columns the user may not see do not reach the
    // file either way.
    const QStringList refused = forbiddenFields();
    if (!slow)
        return exportCustomerRows(this, *model(), qv::grid::shownColumns(*d->m_grid, refused), path);
    // every column, hidden ones included, as stored (the other-directory list too)
    QList<qv::grid::Column> cols;
    // Leaves out the row-number column, which is no stored field, and the refused fields. Hidden
    // columns stay in.
    for (const qv::grid::Column& c : model()->columns())
        if (!c.rowNumber && !refused.contains(c.field, Qt::CaseInsensitive))
            cols.append(c);
    // A second model, so that the list on screen keeps its rows and columns. It gets no
    // showCustomerTexts, which is why the values come out as stored.
    qv::grid::SqlPageModel stored;
    stored.setColumns(cols);
    stored.setKeyField(model()->keyField());
    // Set before the query, so the rows come in the order the user sees.
    stored.presetSortKeys(model()->sortKeys());
    try {
        // The same statement and parameters as the list, so the file has the rows of the listed
        // filter and not of the selection.
        stored.setQuery(model()->database(), model()->sql(), model()->params());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, this, u"导出失败。"_s, e);
        return false;
    }
    return exportCustomerRows(this, stored, cols, path);
}

// ---------------------------------------------------------------- not contacted

void TFManPerson::daysChanged()
{
    const auto days = storeTypedThreshold(this, d->E_days);
    // Without a usable number the threshold becomes 0, which turns off notContactedClick. The rows
    // are styled again in either case, but the count is taken only for a real number.
    m_threshold = days.value_or(0);
    model()->restyle();
    if (days)
        recountLabel();
}

void TFManPerson::notContactedClick()
{
    if (m_threshold <= 0)
        return;
    loadDuplicates();
    // Starts from an empty filter, so the directory clicked last does not narrow the result. That
    // directory stays remembered for new customers.
    loadList(withQuickFilter(CustomerFilter{}, QuickFilter::NotContactedAll, m_threshold));
}

// ---------------------------------------------------------------- events

void TFManPerson::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
    // Counts only what the user changes once the window is up; edits reported while it is being
    // shown are forgotten.
    m_layoutChanged = false;
}

bool TFManPerson::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonRelease) {
        if (o == d->LB_repeat)
            repeatClick();
        else if (o == d->LB_green1 || o == d->LB_green2)
            notContactedClick();
    }
    // The event is passed on even after a command has run, so the labels still handle the mouse as
    // usual.
    return QDialog::eventFilter(o, e);
}

void TFManPerson::done(int r)
{
    // A second call can come while the question below is open; it returns at once, so the user is
    // not asked twice.
    if (m_closing)
        return;
    m_closing = true;
    // The layout is written only after a yes. When writing fails, the error is reported and the
    // window closes all the same.
    if (m_layoutChanged && qv::askYesNo(u"客户列表布局已经改变，保存当前布局吗？"_s, this) &&
        !saveCustomerLayout(*d->m_grid))
        qv::reportError(lcCustomers, this, u"无法保存列表布局。"_s, u"无法写入 "_s + customerLayoutFile());
    QDialog::done(r);
}
