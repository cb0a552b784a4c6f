/*
 * Shows the template library as a tree of classes beside the list of templates in the chosen
 * class. Selecting a node runs treeClick, which turns the node's name into m_classId, and openList
 * then queries the templates for that id and refreshes the count and menus. Changes to the classes
 * go through buildTree, which recreates the nodes and ends in the same treeClick; changes to
 * templates need only openList. m_building mutes the selection signal while nodes are replaced, so
 * one rebuild causes one query. The same window serves as a picker when it has an owner, and
 * pickTemplate wraps that use.
 */
#include "ManSmsLib.h"

#include "Browser.h"
#include "ChangedRow.h"
#include "Db.h"
#include "EditSMSType.h"
#include "EditSmsLib.h"
#include "GridExport.h"
#include "GridExportFile.h"
#include "GridKit.h"
#include "ManSMSType.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "SmsImport.h"
#include "FileChooser.h"
#include "SmsLibRules.h"
#include "WindowKit.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

struct TFManSmsLib::Controls {
    QTreeWidget* TV_class = nullptr;
    // Replaced by each buildTree, because clearing the tree deletes it. A node counts as a class
    // exactly when its parent is this item, which is the test used throughout.
    QTreeWidgetItem* root = nullptr;
    qv::grid::GridView* DBGE_list = nullptr;
    QLabel* L_count = nullptr;
    QPushButton* BB_add = nullptr;
    QPushButton* BB_edit = nullptr;
    QPushButton* BB_delete = nullptr;
    QPushButton* BB_type = nullptr;
    QPushButton* BB_import = nullptr;
    QPushButton* BB_export = nullptr;
    QPushButton* BB_close = nullptr;
    QMenu* PM_tree = nullptr;
    QAction* N_addType = nullptr;
    QAction* N_editType = nullptr;
    QAction* N_delType = nullptr;
    QMenu* PM_list = nullptr;
    QAction* N_add = nullptr;
    QAction* N_edit = nullptr;
    QAction* N_delete = nullptr;
    QIcon closedIcon, openIcon; // images 0 and 1 of the tree
};

// The owner alone decides the mode: with one, a double click accepts the dialog; without one, it
// opens the editor.
TFManSmsLib::TFManSmsLib(QWidget* owner) : QDialog(owner), d(std::make_unique<Controls>()), m_picker(owner != nullptr)
{
    using qv::ui::make;
    setObjectName(u"FManSmsLib"_s);
    setWindowTitle(u"短信库管理"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    d->closedIcon = QIcon::fromTheme(u"folder"_s);
    d->openIcon = QIcon::fromTheme(u"folder-open"_s, d->closedIcon);

    d->TV_class = make<QTreeWidget>(this, "TV_class");
    d->TV_class->setHeaderHidden(true);
    d->TV_class->setToolTip(u"右键可添加、修改、删除分类"_s);
    d->TV_class->setContextMenuPolicy(Qt::CustomContextMenu);
    d->DBGE_list = new qv::grid::GridView(this, "DBGE_list");
    d->DBGE_list->model()->setColumns({{u"SmsContent"_s, u"短信内容"_s, 520}});
    d->DBGE_list->model()->setKeyField(u"SmsID"_s);
    d->DBGE_list->applyColumns();
    d->DBGE_list->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    d->L_count = make<QLabel>(this, "L_count", u"记录数：0"_s);
    d->BB_add = make<QPushButton>(this, "BB_add", u"新增(&A)"_s);
    d->BB_edit = make<QPushButton>(this, "BB_edit", u"修改(&E)"_s);
    d->BB_delete = make<QPushButton>(this, "BB_delete", u"删除(&D)"_s);
    d->BB_type = make<QPushButton>(this, "BB_type", u"管理短信类别"_s);
    d->BB_import = make<QPushButton>(this, "BB_import", u"导入(&I)"_s);
    d->BB_export = make<QPushButton>(this, "BB_export", u"导出(&E)"_s);
    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);

    d->PM_tree = qv::ui::make<QMenu>(this, "PM_tree");
    d->N_addType = qv::ui::action(d->PM_tree, "N_addType", u"添加短信类别"_s, this, &TFManSmsLib::N_addTypeClick);
    d->N_editType = qv::ui::action(d->PM_tree, "N_editType", u"修改短信类别"_s, this, &TFManSmsLib::N_editTypeClick);
    d->N_delType = qv::ui::action(d->PM_tree, "N_delType", u"删除短信类别"_s, this, &TFManSmsLib::N_delTypeClick);
    d->PM_list = qv::ui::make<QMenu>(this, "PM_list");
    d->N_add = qv::ui::action(d->PM_list, "N_add", u"新增"_s, this, &TFManSmsLib::BB_addClick);
    d->N_edit = qv::ui::action(d->PM_list, "N_edit", u"修改"_s, this, &TFManSmsLib::BB_editClick);
    d->N_delete = qv::ui::action(d->PM_list, "N_delete", u"删除"_s, this, &TFManSmsLib::BB_deleteClick);

    auto* splitter = new QSplitter(this);
    splitter->addWidget(d->TV_class);
    auto* right = new QWidget(splitter);
    auto* rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->addWidget(d->DBGE_list, 1);
    rv->addWidget(d->L_count);
    splitter->addWidget(right);
    // Only the list side has a stretch factor, so extra width goes to the message texts while the
    // tree keeps about its 200 pixels.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({200, 560});
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {d->BB_add, d->BB_edit, d->BB_delete, d->BB_type, d->BB_import, d->BB_export})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(d->BB_close);
    auto* v = new QVBoxLayout(this);
    v->addWidget(splitter, 1);
    v->addLayout(buttons);
    resize(800, 500);

    connect(d->BB_add, &QPushButton::clicked, this, &TFManSmsLib::BB_addClick);
    connect(d->BB_edit, &QPushButton::clicked, this, &TFManSmsLib::BB_editClick);
    connect(d->BB_delete, &QPushButton::clicked, this, &TFManSmsLib::BB_deleteClick);
    connect(d->BB_type, &QPushButton::clicked, this, &TFManSmsLib::BB_typeClick);
    connect(d->BB_import, &QPushButton::clicked, this, &TFManSmsLib::BB_importClick);
    connect(d->BB_export, &QPushButton::clicked, this, &TFManSmsLib::BB_exportClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(d->DBGE_list, &qv::grid::GridView::rowDoubleClicked, this, &TFManSmsLib::rowDoubleClicked);
    // The icons are switched even while m_building is set, so a class selected by a rebuild still
    // gets its open folder. Only the query behind treeClick is held back. The root is left out and
    // keeps the closed icon.
    connect(d->TV_class, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* now, QTreeWidgetItem* before) {
                // a class node shows image 1 while it is selected
                if (before && before != d->root)
                    before->setIcon(0, d->closedIcon);
                if (now && now != d->root)
                    now->setIcon(0, d->openIcon);
                if (!m_building)
                    treeClick();
            });
    // The enabled states are worked out again at each opening, so they fit the node and rows of
    // that moment. The buttons are not disabled along with them, which is why the click handlers
    // check for a current row or class themselves.
    connect(d->PM_tree, &QMenu::aboutToShow, this, &TFManSmsLib::updateMenus);
    connect(d->PM_list, &QMenu::aboutToShow, this, &TFManSmsLib::updateMenus);
    connect(d->TV_class, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        // The node under the pointer becomes current before the menu opens, because the menu
        // commands act on the current item. This also switches the template list to that class. A
        // click on empty space leaves the selection alone.
        if (QTreeWidgetItem* it = d->TV_class->itemAt(p))
            d->TV_class->setCurrentItem(it);
        d->PM_tree->popup(d->TV_class->viewport()->mapToGlobal(p));
    });
    connect(d->DBGE_list->view(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { d->PM_list->popup(d->DBGE_list->view()->viewport()->mapToGlobal(p)); });
    // Has to come after the controls, menus and connections are made: the build runs through
    // treeClick and openList into updateMenus, which uses the menu actions and the count label.
    buildTree(QString());
    // a template or class saved elsewhere shows at once; the class and the template
    // shown stay current while they still exist
    new qv::ChangeWatch(this, {qv::Entity::SmsTemplate}, [this](const qv::ChangeBatch&) {
        // Class name and template key are both taken before the rebuild, which deletes the tree
        // items and queries the list anew. If the class is gone, the root is selected; if the
        // template is gone, the row chosen by openList stays.
        QTreeWidgetItem* it = d->TV_class->currentItem();
        const QString shownClass = it && it->parent() == d->root ? it->text(0) : QString();
        const int shown = qv::currentKey(*d->DBGE_list);
        buildTree(shownClass);
        if (const int at = shown < 0 ? -1 : d->DBGE_list->model()->findRow(shown); at >= 0)
            d->DBGE_list->setCurrentRow(at);
    });
}

TFManSmsLib::~TFManSmsLib() = default;

// Selects the class called selectName, or the root when the name is empty or no longer found.
// Callers pass a copy of the name, never a node, since no node outlives the clear.
void TFManSmsLib::buildTree(const QString& selectName)
{
    m_building = true;
    d->TV_class->clear();
    d->root = new QTreeWidgetItem(d->TV_class, {u"所有短信类别"_s});
    d->root->setIcon(0, d->closedIcon);
    QTreeWidgetItem* select = d->root;
    // When the classes cannot be read the root still stands alone in the tree, so the window stays
    // usable and lists the templates without a class filter.
    try {
        for (const auto& c : qv::smslib::loadClasses(qv::programDb())) {
            auto* it = new QTreeWidgetItem(d->root, {c.name});
            it->setIcon(0, d->closedIcon);
            if (!selectName.isEmpty() && c.name == selectName)
                select = it;
        }
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcDevice, this, u"无法读取短信类别。"_s, e);
    }
    d->TV_class->expandAll();
    // Selected while m_building is still set; otherwise the signal would query once here and the
    // explicit treeClick below a second time.
    d->TV_class->setCurrentItem(select);
    m_building = false;
    treeClick();
}

void TFManSmsLib::treeClick()
{
    // Reset first, so the root, a name not found and a failed lookup all end with -1, the value
    // for all classes. The nodes carry only names, so the id is looked up at each selection.
    m_classId = -1;
    QTreeWidgetItem* it = d->TV_class->currentItem();
    if (it && it->parent() == d->root) {
        try {
            m_classId = qv::smslib::classIdByName(qv::programDb(), it->text(0)).value_or(-1);
        } catch (const qv::db::DbError& e) {
            qv::reportError(lcDevice, this, u"无法读取短信类别。"_s, e);
        }
    }
    openList();
}

void TFManSmsLib::openList()
{
    const auto q = qv::smslib::templateList(m_classId);
    try {
        d->DBGE_list->model()->setQuery(qv::programDb(), q.sql, q.params);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcDevice, this, u"无法读取短信模板。"_s, e);
    }
    // Counted from the model after the query, so the label and the menu states describe the rows
    // on show even when the query failed.
    const int rows = d->DBGE_list->model()->rowCount();
    if (rows > 0 && d->DBGE_list->currentRow() < 0)
        d->DBGE_list->setCurrentRow(0);
    d->L_count->setText(u"记录数："_s + QString::number(rows));
    updateMenus();
}

void TFManSmsLib::updateMenus()
{
    const bool rows = d->DBGE_list->model()->rowCount() > 0;
    d->N_edit->setEnabled(rows);
    d->N_delete->setEnabled(rows);
    QTreeWidgetItem* it = d->TV_class->currentItem();
    // The root itself has no parent item and so fails this test, which keeps editing and deleting
    // of classes off for it.
    const bool classNode = d->root && d->root->childCount() > 0 && it && it->parent() == d->root;
    d->N_editType->setEnabled(classNode);
    d->N_delType->setEnabled(classNode);
}

QString TFManSmsLib::GetSmsContent() const
{
    const int row = d->DBGE_list->currentRow();
    return row < 0 ? QString() : d->DBGE_list->model()->value(row, u"SmsContent"_s).toString();
}

void TFManSmsLib::BB_addClick()
{
    // A new template needs a class to belong to, and at the root m_classId is -1, so adding is
    // turned away there.
    if (m_classId < 0) {
        qv::hintWarning(u"请先选择短信类别！"_s, this);
        d->TV_class->setFocus();
        return;
    }
    qv::ui::Modal<TFEditSmsLib> w(this);
    // The class is handed over before the editor is switched to adding, and both happen before it
    // is shown.
    w->setTypeid(m_classId);
    w->BB_addClick();
    // an editor without its classes is not shown: the reason was
    if (w->loadFailed() || !w.exec())
        return;
    openList();
}

void TFManSmsLib::BB_editClick()
{
    const int row = d->DBGE_list->currentRow();
    if (row < 0)
        return;
    // The key is kept instead of the row number, because the reload may reorder the list. A
    // template moved to another class may no longer be listed; then findRow gives no row and the
    // selection is left as openList set it.
    const QVariant id = d->DBGE_list->model()->value(row, u"SmsID"_s);
    qv::ui::Modal<TFEditSmsLib> w(this);
    if (!w->EditState(id.toString()) || !w.exec())
        return;
    openList();
    const int at = d->DBGE_list->model()->findRow(id);
    if (at >= 0)
        d->DBGE_list->setCurrentRow(at);
}

void TFManSmsLib::BB_deleteClick()
{
    const int current = d->DBGE_list->currentRow();
    if (current < 0)
        return;
    if (!qv::askYesNo(u"确定要删除所选记录吗？"_s, this))
        return;
    // The whole selection is deleted, with the current row standing in when nothing is selected.
    // With rows 2 and 5 selected, the ids of both go into a single deleteTemplates call.
    QList<int> rows = d->DBGE_list->selectedRows();
    if (rows.isEmpty())
        rows = {current};
    QList<int> ids;
    for (int r : rows)
        ids.append(d->DBGE_list->model()->value(r, u"SmsID"_s).toInt());
    try {
        qv::smslib::deleteTemplates(qv::programDb(), ids);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcDevice, this, u"删除失败。"_s, e);
    }
    // Reloaded after a failure too, so the list shows what the database really holds.
    openList();
}

void TFManSmsLib::rowDoubleClicked(int row)
{
    if (row < 0 || d->DBGE_list->model()->rowCount() == 0)
        return;
    d->DBGE_list->setCurrentRow(row); // the template double-clicked is the one taken
    // Accepting keeps the current row, from which GetSmsContent then reads the text. This is the
    // only place where the dialog is accepted.
    if (m_picker)
        accept();
    else
        BB_editClick();
}

void TFManSmsLib::N_addTypeClick()
{
    qv::ui::Modal<TFEditSMSType> w(this);
    w->BB_addClick();
    if (w.exec())
        buildTree(QString());
}

void TFManSmsLib::N_editTypeClick()
{
    QTreeWidgetItem* it = d->TV_class->currentItem();
    if (!it || it->parent() != d->root)
        return;
    // The name is copied because a rebuild deletes the node, and it is needed afterwards to select
    // the class again.
    const QString oldName = it->text(0);
    std::optional<int> id;
    try {
        id = qv::smslib::classIdByName(qv::programDb(), oldName);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcDevice, this, u"无法读取短信类别。"_s, e);
        return;
    }
    if (!id) {
        // renamed or deleted on another counter since the tree was read: the tree shows
        // the classes as they are now
        qv::hintWarning(u"短信类别“%1”已不存在，可能已被其他用户修改或删除。"_s.arg(oldName), this);
        buildTree(oldName);
        return;
    }
    qv::ui::Modal<TFEditSMSType> w(this);
    if (w->EditState(QString::number(*id)) && w.exec())
        buildTree(oldName); // the root when that name is gone
}

void TFManSmsLib::N_delTypeClick()
{
    QTreeWidgetItem* it = d->TV_class->currentItem();
    if (!it || it->parent() != d->root)
        return;
    const QString name = it->text(0);
    if (!qv::askYesNo(u"确定要删除类别："_s + name + u"　吗？"_s, this))
        return;
    try {
        const std::optional<int> id = qv::smslib::classIdByName(qv::programDb(), name);
        // An id that is not found means the class is already gone; that is treated as deleted, and
        // only the node is left to remove. A class holding templates keeps its node.
        if (id && qv::smslib::deleteClass(qv::programDb(), *id) == qv::smslib::ClassDelete::HoldsTemplates) {
            qv::hintWarning(u"该短信类别下已经录入短信，不能删除！"_s, this);
            return;
        }
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcDevice, this, u"删除失败。"_s, e);
        return;
    }
    // Removing the current node makes the tree pick another one by itself. With the signal muted
    // no query runs for that passing choice, and the single treeClick below lists the templates
    // for the root.
    m_building = true;
    delete it;
    d->TV_class->setCurrentItem(d->root);
    m_building = false;
    treeClick();
    qv::hintInfo(u"删除完成。"_s, this);
}

void TFManSmsLib::BB_typeClick()
{
    QTreeWidgetItem* it = d->TV_class->currentItem();
    const QString keep = it && it->parent() == d->root ? it->text(0) : QString();
    qv::ui::Modal<TFManSMSType> w(this);
    // The class manager returns OK only when something was changed through it, so merely looking
    // leaves the tree alone. If the kept class was renamed or deleted there, the root is selected.
    if (w.exec())
        buildTree(keep);
}

void TFManSmsLib::BB_importClick()
{
    qv::ui::Modal<TFSmsImport> w(this);
    // an import without its classes is not shown: the reason was
    if (w->loadFailed() || !w.exec())
        return;
    openList();
}

void TFManSmsLib::BB_exportClick()
{
    const auto q = qv::FileQuestion::saveAs(u"导出文件"_s, qv::joinFilters({u"Excel文件(*.xls)"_s, u"文本文件(*.txt)"_s}));
    const qv::FileChoice c = qv::chooseFile(this, q);
    if (c.path.isEmpty())
        return;
    // The final path depends on both the typed name and the chosen file type, so everything below
    // uses this path and not c.path.
    const QString path = qv::smslib::exportPath(c.path, c.filterIndex(q));
    if (!qv::grid::writeGridFile(lcDevice, this, *d->DBGE_list, path))
        return;
    qv::grid::ExportFormat format{};
    // The format is read back from the path. Only an Excel file is opened afterwards; a text
    // export goes straight to the closing message.
    const bool excel = qv::grid::formatForPath(path, &format) && format == qv::grid::ExportFormat::Xls;
    // an Excel sheet opens in the desktop's program for it
    if (excel && QFileInfo::exists(path) && !qv::openInBrowser(QUrl::fromLocalFile(path), this, qv::OpenTold::ExitOnly)) {
        qv::messageBox(this, u"Excel可能没有安装。"_s, u"提示"_s, qv::MbIcon::Error);
        return;
    }
    qv::hintInfo(u"导出完成"_s, this);
}

namespace qv::smslib {

// The owner must not be null, since without one the window is not a picker and a double click
// would edit instead of accept. An empty template comes back as an empty string, which differs
// from nullopt for a closed window.
std::optional<QString> pickTemplate(QWidget* owner)
{
    qv::ui::Modal<TFManSmsLib> w(owner);
    // The window is tested again after exec because it may have been destroyed while it was open,
    // and its text is read only if it still exists.
    if (!w.exec() || !w)
        return std::nullopt;
    return w->GetSmsContent();
}

} // namespace qv::smslib
