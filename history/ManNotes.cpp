/*
 * Runs the notebook window: a folder tree on the left and the notes of the chosen folder, or of a
 * search, on the right. Choosing a folder or pressing the query button builds a NotesFilter, and
 * openList() runs it and keeps it in m_filter so that later reloads repeat the same list. FTypeId
 * holds the folder that new notes go into, with -1 for the root. Changes to the notebook arrive
 * through a ChangeWatch, which rebuilds the tree and reloads the list while trying to keep the
 * selected folder and note.
 */
#include "ManNotes.h"

#include "Changes.h"
#include "Clock.h"
#include "Db.h"
#include "GridExport.h"
#include "GridKit.h"
#include "FileChooser.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "UnitDM.h"
#include "WindowKit.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace qv::history;
using qv::grid::GridView;

// Plain pointers to the window's controls; destroying this struct deletes none of them.
struct TFManNotes::Controls {
    QTreeWidget* TV_ClassLevel = nullptr;
    QMenu* PM_tree = nullptr;
    QAction* N_addType = nullptr;
    QAction* N_delType = nullptr;
    QAction* N_editType = nullptr;
    QCheckBox* chkStart = nullptr;
    QDateEdit* DTP_start = nullptr;
    QCheckBox* chkEnd = nullptr;
    QDateEdit* DTP_end = nullptr;
    QLineEdit* edtText = nullptr;
    QPushButton* BB_query = nullptr;
    GridView* DBGE_list = nullptr;
    QLabel* lblCount = nullptr;
    QMenu* PM_list = nullptr;
    QAction* N_append = nullptr;
    QAction* N_edit = nullptr;
    QAction* N_delete = nullptr;
    QAction* N_export = nullptr;
    QPushButton* BB_append = nullptr;
    QPushButton* BB_edit = nullptr;
    QPushButton* BB_delete = nullptr;
    QPushButton* BB_export = nullptr;
    QPushButton* BB_exit = nullptr;
};

namespace {

// Item data role that carries a folder's id in the tree; the root carries -1.
constexpr int kFolderIdRole = Qt::UserRole + 1;

QIcon folderIcon(const QStyle* style)
{
    // the selected folder shows open
    QIcon icon;
    icon.addPixmap(style->standardIcon(QStyle::SP_DirClosedIcon).pixmap(16), QIcon::Normal);
    icon.addPixmap(style->standardIcon(QStyle::SP_DirOpenIcon).pixmap(16), QIcon::Selected);
    return icon;
}

} // namespace

TFManNotes::TFManNotes(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    setObjectName(u"FManNotes"_s);
    setWindowTitle(u"记事本"_s);
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::WindowMaximizeButtonHint);
    // Has to be set before the tree and the list are filled, since both read through it.
    m_db = qv::programDb();
    buildControls();
    // FormCreate: the tree with the root selected, all notes
    buildTree();
    FTypeId = -1;
    // buildTree() selects the root with the tree's signals blocked, so the first list must be
    // loaded by an explicit call.
    TV_ClassLevelClick();
    // a note or folder saved by the editor, another window or another counter shows at once
    new qv::ChangeWatch(this, {qv::Entity::Notebook}, [this](const qv::ChangeBatch&) { notebookChanged(); });
}

// Defined here, where Controls is a complete type, because the unique_ptr needs that to delete it.
TFManNotes::~TFManNotes() = default;

// Creates the controls and connects them, but loads no data; the constructor does that afterwards,
// when every control the loading code touches exists.
void TFManNotes::buildControls()
{
    resize(900, 560);
    d->TV_ClassLevel = qv::ui::make<QTreeWidget>(this, "TV_ClassLevel");
    d->TV_ClassLevel->setHeaderHidden(true);
    d->TV_ClassLevel->setContextMenuPolicy(Qt::CustomContextMenu);
    d->PM_tree = qv::ui::make<QMenu>(this, "PM_tree");
    d->N_addType = qv::ui::action(d->PM_tree, "N_addType", u"添加文件夹"_s, this, &TFManNotes::addFolderClick);
    d->N_delType = qv::ui::action(d->PM_tree, "N_delType", u"删除文件夹"_s, this, &TFManNotes::deleteFolderClick);
    d->N_editType = qv::ui::action(d->PM_tree, "N_editType", u"修改文件夹"_s, this, &TFManNotes::editFolderClick);
    auto* left = new QWidget(this);
    auto* lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->addWidget(d->TV_ClassLevel, 1);
    lv->addWidget(qv::ui::make<QLabel>(left, "lblTreeHint", u"提示：右键可以管理记事本文件夹"_s));

    auto* right = new QWidget(this);
    auto* rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    auto* search = new QHBoxLayout;
    const QDate today = qv::Clock::today();
    d->chkStart = qv::ui::make<QCheckBox>(right, "chkStart", u"从"_s);
    d->DTP_start = qv::ui::make<QDateEdit>(right, "DTP_start");
    d->chkEnd = qv::ui::make<QCheckBox>(right, "chkEnd", u"到"_s);
    d->DTP_end = qv::ui::make<QDateEdit>(right, "DTP_end");
    // Both dates start at today but filter nothing until their check box is ticked.
    for (QDateEdit* e : {d->DTP_start, d->DTP_end}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(u"yyyy-MM-dd"_s);
        e->setDate(today);
    }
    d->edtText = qv::ui::make<QLineEdit>(right, "edtText");
    d->BB_query = qv::ui::make<QPushButton>(right, "BB_query", u"查询(&F)"_s);
    d->BB_query->setDefault(true);
    search->addWidget(d->chkStart);
    search->addWidget(d->DTP_start);
    search->addWidget(d->chkEnd);
    search->addWidget(d->DTP_end);
    search->addWidget(qv::ui::make<QLabel>(right, "lblText", u"标题或正文"_s));
    search->addWidget(d->edtText, 1);
    search->addWidget(d->BB_query);
    rv->addLayout(search);

    d->DBGE_list = new GridView(right, "DBGE_list");
    d->DBGE_list->model()->setColumns({{u"NotesDate"_s, u"记事日期"_s, 140},
                                       {u"NotesSubject"_s, u"摘要描述"_s, 220},
                                       {u"NotesDes"_s, u"记事内容"_s, 360}});
    // The key is not among the shown columns. Editing, deleting and finding a note again after a
    // reload all go by it.
    d->DBGE_list->model()->setKeyField(u"NotesDesId"_s);
    d->DBGE_list->applyColumns();
    d->DBGE_list->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    d->PM_list = qv::ui::make<QMenu>(this, "PM_list");
    d->N_append = qv::ui::action(d->PM_list, "N_append", u"新增(&A)"_s, this, &TFManNotes::BB_appendClick);
    d->N_edit = qv::ui::action(d->PM_list, "N_edit", u"修改(&E)"_s, this, &TFManNotes::BB_editClick);
    d->N_delete = qv::ui::action(d->PM_list, "N_delete", u"删除(&D)"_s, this, &TFManNotes::BB_deleteClick);
    d->N_export = qv::ui::action(d->PM_list, "N_export", u"导出(&E)"_s, this, &TFManNotes::BB_exportClick);
    rv->addWidget(d->DBGE_list, 1);

    d->lblCount = qv::ui::make<QLabel>(right, "lblCount", u"记录数："_s);
    d->BB_append = qv::ui::make<QPushButton>(right, "BB_append", u"新增(&A)"_s);
    d->BB_edit = qv::ui::make<QPushButton>(right, "BB_edit", u"修改(&E)"_s);
    d->BB_delete = qv::ui::make<QPushButton>(right, "BB_delete", u"删除(&D)"_s);
    d->BB_export = qv::ui::make<QPushButton>(right, "BB_export", u"导出(&E)"_s);
    d->BB_exit = qv::ui::make<QPushButton>(right, "BB_exit", u"关闭(&X)"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(d->lblCount);
    buttons->addStretch(1);
    for (QPushButton* b : {d->BB_append, d->BB_edit, d->BB_delete, d->BB_export, d->BB_exit}) {
        // Buttons in a dialog are auto-default, so a focused one would take the Enter key away
        // from the query button.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    rv->addLayout(buttons);

    auto* split = new QSplitter(this);
    split->addWidget(left);
    split->addWidget(right);
    // Extra width goes to the notes side when the window grows; the tree keeps its size.
    split->setStretchFactor(1, 1);
    split->setSizes({220, 680});
    auto* v = new QVBoxLayout(this);
    v->addWidget(split);

    // Clicking the folder that is already current does not change the current item, so this
    // connection is what brings its notes back after a search.
    connect(d->TV_ClassLevel, &QTreeWidget::itemClicked, this, &TFManNotes::TV_ClassLevelClick);
    // Covers selection by keyboard and by the right-click handler below, neither of which is an
    // ordinary item click.
    connect(d->TV_ClassLevel, &QTreeWidget::currentItemChanged, this, [this] {
        if (!d->TV_ClassLevel->signalsBlocked())
            TV_ClassLevelClick();
    });
    connect(d->TV_ClassLevel, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        // The folder under the pointer is selected first, so the menu acts on the one that was
        // clicked. A right-click on empty space keeps the current folder.
        if (QTreeWidgetItem* it = d->TV_ClassLevel->itemAt(p))
            d->TV_ClassLevel->setCurrentItem(it);
        updateMenus();
        d->PM_tree->popup(d->TV_ClassLevel->viewport()->mapToGlobal(p));
    });
    connect(d->DBGE_list->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        updateMenus();
        d->PM_list->popup(d->DBGE_list->view()->viewport()->mapToGlobal(p));
    });
    connect(d->DBGE_list, &GridView::rowDoubleClicked, this, [this] { BB_editClick(); });
    connect(d->BB_query, &QPushButton::clicked, this, &TFManNotes::BB_queryClick);
    connect(d->BB_append, &QPushButton::clicked, this, &TFManNotes::BB_appendClick);
    connect(d->BB_edit, &QPushButton::clicked, this, &TFManNotes::BB_editClick);
    connect(d->BB_delete, &QPushButton::clicked, this, &TFManNotes::BB_deleteClick);
    connect(d->BB_export, &QPushButton::clicked, this, &TFManNotes::BB_exportClick);
    connect(d->BB_exit, &QPushButton::clicked, this, &TFManNotes::BB_exitClick);
}

// Rebuilds the tree from the database and leaves the root selected. Callers that want another
// folder must select it again, and must reload the list themselves. If reading fails, the error is
// reported and only the root is shown.
void TFManNotes::buildTree()
{
    QList<NotesFolder> folders;
    try {
        folders = loadFolders(m_db);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcHistory, this, u"无法读取记事本文件夹。"_s, e);
    }
    // Clearing the tree and setting the current item would otherwise emit currentItemChanged and
    // load the list in the middle of the rebuild.
    const QSignalBlocker block(d->TV_ClassLevel);
    d->TV_ClassLevel->clear();
    auto* root = new QTreeWidgetItem(d->TV_ClassLevel, {u"我的记事本"_s});
    root->setData(0, kFolderIdRole, -1);
    const QIcon icon = folderIcon(style());
    for (const NotesFolder& f : folders) {
        auto* it = new QTreeWidgetItem(root, {f.NotesTypeName});
        it->setData(0, kFolderIdRole, f.NotesTypeId);
        it->setIcon(0, icon);
    }
    d->TV_ClassLevel->expandAll();
    d->TV_ClassLevel->setCurrentItem(root);
}

int TFManNotes::selectedFolder() const
{
    const QTreeWidgetItem* it = d->TV_ClassLevel->currentItem();
    // Only the root has no parent, so -1 stands both for the root and for no selection at all.
    if (!it || !it->parent())
        return -1;
    return it->data(0, kFolderIdRole).toInt();
}

// Moves the selection only: the list and FTypeId stay as they were until TV_ClassLevelClick()
// runs. An id that is not in the tree falls back to the root, which is how callers ask for the
// root with -1.
void TFManNotes::selectFolder(int notesTypeId)
{
    QTreeWidgetItem* root = d->TV_ClassLevel->topLevelItem(0);
    QTreeWidgetItem* target = root;
    for (int i = 0; root && i < root->childCount(); ++i)
        if (root->child(i)->data(0, kFolderIdRole).toInt() == notesTypeId)
            target = root->child(i);
    const QSignalBlocker block(d->TV_ClassLevel);
    d->TV_ClassLevel->setCurrentItem(target);
}

// Loads the notes of the selected folder. It starts from a fresh filter, so the criteria of an
// earlier search are dropped.
void TFManNotes::TV_ClassLevelClick()
{
    FTypeId = selectedFolder();
    NotesFilter f;
    // At the root the folder criterion stays unset, which lists the notes of all folders.
    if (FTypeId != -1)
        f.folder = FTypeId;
    openList(f);
}

bool TFManNotes::openList(const NotesFilter& f)
{
    // Stored before the query runs, so a later reload repeats this request even if it fails now.
    m_filter = f;
    const NotesQuery q = notesQuery(f);
    try {
        d->DBGE_list->model()->presetSortKeys(qv::grid::parseSortText(QString::fromUtf16(kNotesOrder)));
        d->DBGE_list->model()->setQuery(m_db, q.sql, q.params);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcHistory, this, u"无法读取记事。"_s, e);
        // The count and the menus are refreshed on failure too, so they match whatever rows the
        // model holds.
        updateCount();
        return false;
    }
    // Every successful load starts on the first row; callers that want another one select it
    // afterwards.
    if (d->DBGE_list->model()->rowCount() > 0)
        d->DBGE_list->setCurrentRow(0);
    updateCount();
    return true;
}

// Repeats the last filter and returns to the same note. It is found by its key, not its row
// number, because rows may have been added, removed or re-sorted. If the note is no longer listed,
// the first row chosen by openList() stays selected.
void TFManNotes::reloadList()
{
    const int row = d->DBGE_list->currentRow();
    const QVariant key = row >= 0 ? d->DBGE_list->model()->value(row, u"NotesDesId"_s) : QVariant();
    if (!openList(m_filter))
        return;
    if (key.isValid()) {
        const int at = d->DBGE_list->model()->findRow(key);
        if (at >= 0)
            d->DBGE_list->setCurrentRow(at);
    }
}

// The rebuild puts the selection on the root, so the folder is noted first and restored after it.
void TFManNotes::notebookChanged()
{
    const int folder = selectedFolder();
    buildTree();
    selectFolder(folder);
    // If folder 7 was selected and has been deleted, selectFolder(7) ends on the root and
    // selectedFolder() gives -1. The two differ, so the list is loaded anew for the root.
    // Otherwise the current filter is kept, including a running search.
    if (selectedFolder() != folder) {
        TV_ClassLevelClick(); // the shown folder is gone: every note
        return;
    }
    reloadList();
}

void TFManNotes::updateCount()
{
    d->lblCount->setText(u"记录数："_s + QString::number(d->DBGE_list->model()->rowCount()));
    updateMenus();
}

// Only the menu entries are switched off here. The buttons stay enabled, which is why the edit and
// delete handlers check for a current row themselves.
void TFManNotes::updateMenus()
{
    const bool rows = d->DBGE_list->model()->rowCount() > 0;
    d->N_edit->setEnabled(rows);
    d->N_delete->setEnabled(rows);
    d->N_export->setEnabled(rows);
    const QTreeWidgetItem* root = d->TV_ClassLevel->topLevelItem(0);
    const bool folder = selectedFolder() != -1 && root && root->childCount() > 0;
    d->N_delType->setEnabled(folder);
    d->N_editType->setEnabled(folder);
}

void TFManNotes::BB_queryClick()
{
    // The selected folder is not put into the filter. FTypeId is left alone, so a note added after
    // a search still goes into the folder selected in the tree.
    NotesFilter f;
    f.search = true;
    if (d->chkStart->isChecked())
        f.from = d->DTP_start->date();
    if (d->chkEnd->isChecked())
        f.to = d->DTP_end->date();
    f.text = d->edtText->text().trimmed();
    openList(f);
}

// A note needs a folder to belong to. The two checks tell apart a notebook without folders and one
// where the root is selected, so the user learns whether to create a folder or to choose one.
void TFManNotes::BB_appendClick()
{
    const QTreeWidgetItem* root = d->TV_ClassLevel->topLevelItem(0);
    if (!root || root->childCount() == 0) {
        qv::messageBox(this, u"请先建立记事文件夹！"_s, u"提示"_s, qv::MbIcon::Warning);
        d->TV_ClassLevel->setFocus();
        return;
    }
    if (FTypeId == -1) {
        qv::messageBox(this, u"请选择记事文件夹！"_s, u"提示"_s, qv::MbIcon::Warning);
        d->TV_ClassLevel->setFocus();
        return;
    }
    qv::ui::Modal<TFEditNotesDes> dlg(this);
    // The folder is handed over before the new note is started.
    dlg->setNotesType(FTypeId);
    dlg->setWindowTitle(u"编辑记事内容"_s);
    dlg->BB_appendClick();
    // Reloading this way puts the selection on the first row, whereas editing goes through
    // reloadList() to stay on the edited note.
    if (dlg.exec())
        openList(m_filter);
}

void TFManNotes::BB_editClick()
{
    const int row = d->DBGE_list->currentRow();
    if (row < 0)
        return;
    const qint64 id = d->DBGE_list->model()->value(row, u"NotesDesId"_s).toLongLong();
    qv::ui::Modal<TFEditNotesDes> dlg(this);
    dlg->setWindowTitle(u"编辑记事内容"_s);
    // When the note cannot be loaded for editing, the editor is not shown and the list stays as it
    // is.
    if (!dlg->EditState(id))
        return;
    if (dlg.exec())
        reloadList();
}

void TFManNotes::BB_deleteClick()
{
    d->DBGE_list->view()->setFocus();
    const int row = d->DBGE_list->currentRow();
    if (row < 0)
        return;
    if (qv::messageBox(this, u"确定要删除所选记录吗？"_s, u"提示"_s, qv::MbIcon::Question,
                       qv::MbButtons::YesNo) != qv::MbResult::Yes)
        return;
    try {
        deleteNote(m_db, d->DBGE_list->model()->value(row, u"NotesDesId"_s).toLongLong());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcHistory, this, u"无法删除记事。"_s, e);
        return;
    }
    // This resets the selection to the first row, so the old position is restored below. With five
    // notes, deleting row 4 leaves four and selects min(4, 3) = 3, the new last one; deleting row
    // 1 selects row 1 again, now the note that followed.
    openList(m_filter);
    const int rows = d->DBGE_list->model()->rowCount();
    if (rows > 0)
        d->DBGE_list->setCurrentRow(std::min(row, rows - 1));
}

// Writes the rows of the current list with the columns shown in the grid. Both kinds of error are
// reported here, so callers need not do it; an export that returns false without throwing shows no
// message.
bool TFManNotes::exportTo(const QString& path)
{
    bool done = false;
    try {
        done = qv::grid::exportRows(*d->DBGE_list->model(), qv::grid::shownColumns(*d->DBGE_list), path);
    } catch (const qv::grid::ExportError& e) {
        qv::reportError(lcHistory, this, u"导出失败。"_s, e.text());
        return false;
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcHistory, this, u"导出失败。"_s, e);
        return false;
    }
    // success is the export's own answer, not a file of that name found afterwards
    if (done)
        qv::hintInfo(u"导出完成"_s, this);
    return done;
}

void TFManNotes::BB_exportClick()
{
    const QString xls = u"Excel文件(*.xls)"_s;
    const qv::FileChoice c = qv::chooseFile(this, qv::FileQuestion::saveAs(u"导出文件"_s, xls + u";;文本文件(*.txt)"_s));
    if (c.path.isEmpty())
        return;
    QString path = c.path;
    // Only the file name is tested, so a dot in a directory name does not count. "notes" becomes
    // "notes.xls", or "notes.txt" under the text filter, while "notes.v2" is left unchanged. No
    // reported filter counts as the Excel one.
    if (!QFileInfo(path).fileName().contains(u'.'))
        path += c.filter == xls || c.filter.isEmpty() ? u".xls"_s : u".txt"_s;
    exportTo(path);
}

void TFManNotes::BB_exitClick() { reject(); }

void TFManNotes::addFolderClick()
{
    qv::ui::Modal<TFEditNotesType> dlg(this);
    dlg->BB_appendClick();
    if (!dlg.exec())
        return;
    // The rebuilt tree has the root selected, so after adding a folder the list shows all notes
    // and the new folder still has to be chosen.
    buildTree();
    d->TV_ClassLevel->setFocus();
    TV_ClassLevelClick();
}

void TFManNotes::editFolderClick()
{
    const int id = selectedFolder();
    if (id == -1)
        return;
    // Copied before the dialog opens, because rebuilding the tree deletes its items.
    const QString oldName = d->TV_ClassLevel->currentItem()->text(0);
    qv::ui::Modal<TFEditNotesType> dlg(this);
    if (!dlg->EditState(id))
        return;
    if (!dlg.exec())
        return;
    // Stays empty when reading fails, and the selection then goes to the root just as it does
    // after a rename.
    std::optional<NotesFolder> now;
    try {
        now = loadFolder(m_db, id);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcHistory, this, u"无法读取记事本文件夹。"_s, e);
    }
    buildTree();
    // the same folder again while its name stayed, else the root
    selectFolder(now && now->NotesTypeName == oldName ? id : -1);
    d->TV_ClassLevel->setFocus();
    TV_ClassLevelClick();
}

void TFManNotes::deleteFolderClick()
{
    const int id = selectedFolder();
    if (id == -1)
        return;
    QTreeWidgetItem* item = d->TV_ClassLevel->currentItem();
    if (qv::messageBox(this, u"确定要删除类别："_s + item->text(0) + u"　吗？"_s, u"提示"_s, qv::MbIcon::Question,
                       qv::MbButtons::YesNo) != qv::MbResult::Yes)
        return;
    // Three outcomes are told apart: a folder with notes is refused and stays in the tree, while a
    // deleted one and one already missing from the database both lose their item. Only a real
    // deletion gets the closing message.
    FolderDelete r = FolderDelete::Missing;
    try {
        r = deleteFolder(m_db, id);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcHistory, this, u"无法删除记事本文件夹。"_s, e);
        return;
    }
    if (r == FolderDelete::HasNotes) {
        qv::messageBox(this, u"该文件夹下已经有内容，不能删除！"_s, u"提示"_s, qv::MbIcon::Warning);
        return;
    }
    {
        // Deleting the current item makes the tree pick another one, which would load the list at
        // once. The block ends with this scope, and the call below then loads the list once for
        // whichever item is current.
        const QSignalBlocker block(d->TV_ClassLevel);
        delete item;
    }
    d->TV_ClassLevel->setFocus();
    TV_ClassLevelClick();
    if (r == FolderDelete::Deleted)
        qv::hintInfo(u"删除完成。"_s, this);
}

void TFManNotes::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. Skipping them leaves the check to the times the program itself shows the window.
    if (e->spontaneous())
        return;
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}
