/*
 * The modal window for editing the customer directories: the tree on the left, the commands, the
 * default directory and the filing rules on the right. Adding, deleting and moving a directory go
 * to the database first and then through reloadTree, which fills the tree again and refreshes the
 * name box. m_loading tells the program's own changes of tree items from a rename typed by the
 * user. m_rules and the rows of the rule table are filled together by reloadRules, so a row number
 * is an index into m_rules. On closing, done may keep the window open and otherwise turns
 * m_changed into the modal result.
 */
#include "ManContact.h"
#include "BoxColumns.h"
#include "Changes.h"
#include "DirectoryEditing.h"
#include "ProgramDb.h"

#include "CustomerPlaces.h"
#include "Db.h"
#include "DirTree.h"
#include "InputBox.h"
#include "MsgBox.h"
#include "Report.h"
#include "UnitDM.h"
#include "WindowKit.h"

#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace qv::customers;

namespace {



const QString kRuleTitle = u"根据销售额自动分类客户设置"_s;
const QString kNotANumber = u"输入的最低销售金额必须是数值："_s;

// Asks for a rule's lowest sales amount; empty when the user cancels, or types
// no number (then told so).
std::optional<double> askLowest(QWidget* parent, const QString& prompt, const QString& value)
{
    // An empty answer ends here without a message; only a text that parseAmount does not accept is
    // shown back to the user.
    const QString text = qv::inputBox(kRuleTitle, prompt, value, parent);
    if (text.isEmpty())
        return std::nullopt;
    // The test below asks whether there is a number, not whether it is zero: 0 is a valid lowest
    // amount, and done even asks for a rule that has it.
    const auto amount = qv::customers::parseAmount(text);
    if (!amount)
        qv::showMessage(kNotANumber + text, parent);
    return amount;
}

// The data module re-files by the changed rules from now on.
void applyRefilingRules(QWidget* parent)
{
    // The callers have stored the rule by now, so a failure is only shown and nothing is taken
    // back. Without the data module there is nothing to tell.
    if (DM_ADOConn && !DM_ADOConn->SetDirAutoOrNot())
        qv::hintError(DM_ADOConn->lastError(), parent);
}

QLabel* redTip(QWidget* parent, const char* name, const QString& text)
{
    auto* l = qv::ui::make<QLabel>(parent, name, text);
    // Each tip is one long line; without the wrap its full width would become the least width of
    // the window.
    l->setWordWrap(true);
    // red through the palette: a style sheet would give the label a style of its
    // own to make, polish and ask at every size and paint
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Qt::red);
    l->setPalette(p);
    return l;
}

} // namespace

// Holds pointers only. The widgets and menus are children of the window and Qt deletes them with
// it, so freeing this struct frees no control.
struct TFManContact::Controls {
    TDirTree* DBTreeView1 = nullptr;
    QLineEdit* E_curNode = nullptr;
    QPushButton* BB_addSame = nullptr;
    QPushButton* BB_addChild = nullptr;
    QPushButton* BB_modify = nullptr;
    QPushButton* BB_delete = nullptr;
    QPushButton* BB_exit = nullptr;
    QLineEdit* E_defaultNode = nullptr;
    QCheckBox* CB_sortByName = nullptr;
    QLabel* LB_rule = nullptr;
    QTableWidget* DBG_rule = nullptr;
    QMenu* PM_tree = nullptr;
    QMenu* PM_rule = nullptr;
};

TFManContact::TFManContact(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FManContact"_s);
    setWindowTitle(u"管理目录"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(720, 540);

    d->DBTreeView1 = make<TDirTree>(this, "DBTreeView1");
    d->DBTreeView1->setDragMoves(true);
    d->DBTreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    // No click or key opens an editor in the tree. Editing starts only in BB_modifyClick, which
    // sets the flags a rename needs.
    d->DBTreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    qv::ui::bindItemEditors(d->DBTreeView1, u"S_ClassType"_s, u"nodeName"_s, u"目录名称"_s);

    d->E_curNode = make<QLineEdit>(this, "E_curNode");
    d->E_curNode->setReadOnly(true);
    d->BB_addSame = make<QPushButton>(this, "BB_addSame", u"增加同级目录"_s);
    d->BB_addChild = make<QPushButton>(this, "BB_addChild", u"增加子级目录"_s);
    d->BB_modify = make<QPushButton>(this, "BB_modify", u"修改所选目录"_s);
    d->BB_delete = make<QPushButton>(this, "BB_delete", u"删除所选目录"_s);
    d->BB_exit = make<QPushButton>(this, "BB_exit", u"退出(&X)"_s);
    d->E_defaultNode = make<QLineEdit>(this, "E_defaultNode");
    d->E_defaultNode->setReadOnly(true);
    d->CB_sortByName = make<QCheckBox>(this, "CB_sortByName", u"按照目录名称拼音排序"_s);
    d->LB_rule = make<QLabel>(this, "LB_rule", u"根据收款总额自动分类客户设置："_s);
    d->DBG_rule = make<QTableWidget>(this, "DBG_rule");
    d->DBG_rule->setColumnCount(2);
    d->DBG_rule->setHorizontalHeaderLabels({u"目录名称"_s, u"最低收款总额"_s});
    d->DBG_rule->setSelectionBehavior(QAbstractItemView::SelectRows);
    d->DBG_rule->setSelectionMode(QAbstractItemView::SingleSelection);
    // The cells are for reading only: an amount changes through N_ruleModifyClick, which writes it
    // to the database and fills the table again.
    d->DBG_rule->setEditTriggers(QAbstractItemView::NoEditTriggers);
    d->DBG_rule->verticalHeader()->hide();
    d->DBG_rule->horizontalHeader()->setStretchLastSection(true);
    d->DBG_rule->setContextMenuPolicy(Qt::CustomContextMenu);

    d->PM_tree = new QMenu(this);
    d->PM_tree->setObjectName(u"PM_tree"_s);
    qv::ui::action(d->PM_tree, "N_addSame", u"增加同级目录"_s, this, &TFManContact::BB_addSameClick);
    qv::ui::action(d->PM_tree, "N_addChild", u"增加子级目录"_s, this, &TFManContact::BB_addChildClick);
    qv::ui::action(d->PM_tree, "N_modify", u"修改所选目录"_s, this, &TFManContact::BB_modifyClick);
    qv::ui::action(d->PM_tree, "N_delete", u"删除所选目录"_s, this, &TFManContact::BB_deleteClick);
    d->PM_tree->addSeparator();
    qv::ui::action(d->PM_tree, "N_setDefault", u"设为默认目录"_s, this, &TFManContact::N_setDefaultClick);
    qv::ui::action(d->PM_tree, "N_cancelDefault", u"取消默认目录"_s, this, &TFManContact::N_cancelDefaultClick);
    d->PM_tree->addSeparator();
    qv::ui::action(d->PM_tree, "N_setAuto", u"设置自动分类目录"_s, this, &TFManContact::N_setAutoClick);
    d->PM_rule = new QMenu(this);
    d->PM_rule->setObjectName(u"PM_rule"_s);
    qv::ui::action(d->PM_rule, "N_ruleModify", u"修改"_s, this, &TFManContact::N_ruleModifyClick);
    qv::ui::action(d->PM_rule, "N_ruleDelete", u"删除"_s, this, &TFManContact::N_ruleDeleteClick);

    auto* tip1 = redTip(this, "LB_tip1",
                        u"小提示1：如果需要按照拼音名称排序，可以将目录名称前面加上数字，比如：01意向客户 "
                        u"02远期客户等等。并勾选“按照目录名称拼音排序”的复选框。"_s);
    auto* tip2 = redTip(this, "LB_tip2",
                        u"小提示2：如果需要根据收款总额自动分类客户，则按如下操作方法：上图左侧目录列表中右键可以"
                        u"添加需要设置的目录，上图右侧下方右键可以修改或者删除已设置的目录。注：只有销售时才自动分类客户。"_s);

    // ---- layout: the tree on the left, the commands and settings on the right
    auto* right = new QVBoxLayout;
    auto* cur = new QGridLayout;
    cur->addWidget(new QLabel(u"当前目录："_s, this), 0, 0);
    cur->addWidget(d->E_curNode, 0, 1);
    right->addLayout(cur);
    for (QPushButton* b : {d->BB_addSame, d->BB_addChild, d->BB_modify, d->BB_delete, d->BB_exit}) {
        b->setAutoDefault(false); // Enter never adds or deletes a directory
        right->addWidget(b);
    }
    auto* def = new QGridLayout;
    def->addWidget(new QLabel(u"新增客户默认目录："_s, this), 0, 0);
    def->addWidget(d->E_defaultNode, 0, 1);
    right->addLayout(def);
    right->addWidget(d->CB_sortByName);
    right->addWidget(d->LB_rule);
    right->addWidget(d->DBG_rule, 1);
    // Takes up the free height while the rule table is hidden, so the buttons stay together at the
    // top; with the table shown, its stretch of 1 takes the room instead.
    right->addStretch(0);
    auto* top = new QHBoxLayout;
    top->addWidget(d->DBTreeView1, 3);
    top->addLayout(right, 2);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(top, 1);
    lay->addWidget(tip1);
    lay->addWidget(tip2);

    connect(d->BB_addSame, &QPushButton::clicked, this, &TFManContact::BB_addSameClick);
    connect(d->BB_addChild, &QPushButton::clicked, this, &TFManContact::BB_addChildClick);
    connect(d->BB_modify, &QPushButton::clicked, this, &TFManContact::BB_modifyClick);
    connect(d->BB_delete, &QPushButton::clicked, this, &TFManContact::BB_deleteClick);
    connect(d->BB_exit, &QPushButton::clicked, this, &QDialog::close);
    // clicked, not toggled: setChecked further down does not fire it, so opening the window
    // neither writes the sort setting back nor reads the tree twice.
    connect(d->CB_sortByName, &QCheckBox::clicked, this, &TFManContact::CB_sortByNameClick);
    connect(d->DBTreeView1, &QTreeWidget::currentItemChanged, this, [this] { currentChanged(); });
    connect(d->DBTreeView1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* i) { itemRenamed(i); });
    connect(d->DBTreeView1, &TDirTree::directoryDropped, this, &TFManContact::directoryDropped);
    // A scroll area gives this point in the coordinates of its viewport, so the viewport has to
    // map it; mapping by the tree itself would shift the menu by the frame and the header.
    connect(d->DBTreeView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { d->PM_tree->popup(d->DBTreeView1->viewport()->mapToGlobal(p)); });
    connect(d->DBG_rule, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { d->PM_rule->popup(d->DBG_rule->viewport()->mapToGlobal(p)); });

    // ---- opening
    d->CB_sortByName->setChecked(treeSortedByName(folder()));
    try {
        // The order matters: readDefault(true) looks the name up in the tree that reloadTree has
        // just filled. A database error in one step skips the steps after it, and the window still
        // opens.
        reloadTree(std::nullopt);
        readDefault(true);
        reloadRules();
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, this, u"无法读取目录。"_s, e);
    }
    // Without a rule the list is hidden; N_setAutoClick brings it out with the first rule.
    setRulesVisible(!m_rules.isEmpty());
    // directories added, renamed, moved or deleted anywhere: the tree is read again on
    // the directory shown
    new qv::ChangeWatch(this, {qv::Entity::Directory}, [this](const qv::ChangeBatch&) {
        try {
            // The id is read before the load replaces the items. If that directory was deleted
            // elsewhere, selectId fails and the first node becomes current.
            reloadTree(d->DBTreeView1->currentId());
        } catch (const qv::db::DbError& e) {
            // The user did not ask for this reading, so a failure goes to the log and no box
            // appears.
            qCWarning(lcCustomers).noquote() << "directories:" << e.text();
        }
    });
}

// Defined here because the unique_ptr needs the complete Controls type to delete it, and the
// header only declares that type.
TFManContact::~TFManContact() = default;

// File names are put straight behind this text, so it has to end with a separator. Without the
// data module it is empty, and the names are then relative to the working directory.
QString TFManContact::folder() const { return DM_ADOConn ? DM_ADOConn->getApplicationPath() : QString(); }

void TFManContact::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}

// Reads the directories again and makes the wanted one current; without a wanted id, or when the
// tree does not hold it, the first node is taken.
void TFManContact::reloadTree(std::optional<int> select)
{
    // Filling the tree can fire itemChanged, and itemRenamed would store each such change as a
    // rename; the flag makes it return at once.
    m_loading = true;
    d->DBTreeView1->load(loadDirectories(qv::programDb(), d->CB_sortByName->isChecked()));
    if (!select || !d->DBTreeView1->selectId(*select))
        d->DBTreeView1->selectFirst();
    m_loading = false;
    // Called directly as well, so the name box is right even when no signal about a new current
    // item came, for example when the tree is now empty.
    currentChanged();
}

void TFManContact::currentChanged()
{
    const QTreeWidgetItem* item = d->DBTreeView1->currentItem();
    d->E_curNode->setText(item ? item->text(0) : QString());
}

void TFManContact::readDefault(bool treeJustRead)
{
    const QString path = folder() + u"nodeid.ini"_s;
    // No file means that no default was ever set; this is not an error, and the box stays as it
    // is.
    if (!QFile::exists(path))
        return;
    bool unreadable = false;
    const int id = readDefaultNode(path, &unreadable);
    // An unreadable file is told apart from a file without a default: the first gives a message,
    // the second a negative id and silence.
    if (unreadable) {
        qv::showMessage(u"error code:006"_s, this);
        return;
    }
    if (id < 0)
        return;
    if (treeJustRead) {
        // the names were read with the tree a moment ago
        const DirectoryTree& tree = d->DBTreeView1->tree();
        // An id whose directory is no longer in the tree is passed over, so a stale default shows
        // no name.
        if (tree.contains(id))
            d->E_defaultNode->setText(tree.name(id));
        return;
    }
    if (const auto name = directoryName(qv::programDb(), id))
        d->E_defaultNode->setText(*name);
}

void TFManContact::reloadRules()
{
    m_rules = loadRefilingRules(qv::programDb());
    // The old items need no clean-up: the table deletes the rows cut off here, and setItem deletes
    // the item it replaces.
    d->DBG_rule->setRowCount(int(m_rules.size()));
    for (int r = 0; r < m_rules.size(); ++r) {
        d->DBG_rule->setItem(r, 0, new QTableWidgetItem(m_rules[r].nodeName));
        // Two decimals, so a limit of 8000 shows as 8000.00.
        auto* amount = new QTableWidgetItem(QString::number(m_rules[r].lowest, 'f', 2));
        amount->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        d->DBG_rule->setItem(r, 1, amount);
    }
    // Makes the first rule current, so that the commands of the rule menu have a row to work on
    // after each reading.
    if (!m_rules.isEmpty())
        d->DBG_rule->setCurrentCell(0, 0);
}

void TFManContact::setRulesVisible(bool on)
{
    // Kept as a flag of its own because isVisible on a child is also false while the window itself
    // is hidden; done reads this flag.
    m_rulesShown = on;
    d->LB_rule->setVisible(on);
    d->DBG_rule->setVisible(on);
}

std::optional<int> TFManContact::currentRuleIndex() const
{
    const int r = d->DBG_rule->currentRow();
    // The current row is -1 when there is none. The upper bound guards the use of the result as an
    // index into m_rules.
    if (r < 0 || r >= m_rules.size())
        return std::nullopt;
    return r;
}

// ---------------------------------------------------------------- tree commands

void TFManContact::addNode(std::optional<int> parent, const QString& name)
{
    // Without an id back, neither m_changed nor the tree is touched. With one, the new directory
    // becomes the current node.
    if (const auto id = addDirectoryReported(this, parent, name)) {
        m_changed = true;
        reloadTree(*id);
    }
}

void TFManContact::BB_addSameClick()
{
    // beside the selected node: under its parent as the tree shows it
    std::optional<int> parent;
    // For a node under the directory with id 7, the new one gets parent 7. For a top node, or with
    // nothing selected, the parent stays empty.
    if (const QTreeWidgetItem* cur = d->DBTreeView1->currentItem(); cur && cur->parent())
        parent = TDirTree::idOf(cur->parent());
    addNode(parent, u"新目录"_s);
}

void TFManContact::BB_addChildClick()
{
    const auto id = d->DBTreeView1->currentId();
    if (!id)
        return;
    // Uses currentItem without a test, so it relies on currentId being empty whenever there is no
    // current item.
    addNode(*id, d->DBTreeView1->currentItem()->text(0) + u"的子目录"_s);
}

void TFManContact::BB_modifyClick()
{
    QTreeWidgetItem* item = d->DBTreeView1->currentItem();
    if (!item)
        return;
    m_changed = true; // a rename counts once it starts
    // setFlags fires itemChanged just as a new text does. Without the flag, itemRenamed would
    // store the old name before the user has typed anything.
    m_loading = true;
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    m_loading = false;
    // Only opens the editor and returns; the new name arrives later through itemChanged in
    // itemRenamed. An item without the editable flag would not open.
    d->DBTreeView1->editItem(item, 0);
}

void TFManContact::itemRenamed(QTreeWidgetItem* item)
{
    if (m_loading || !item)
        return;
    renameDirectoryReported(this, TDirTree::idOf(item), item->text(0));
    // A new text does not change which item is current, so no signal would refresh the name box.
    if (item == d->DBTreeView1->currentItem())
        currentChanged();
}

void TFManContact::BB_deleteClick()
{
    const auto id = d->DBTreeView1->currentId();
    if (!id)
        return;
    if (!deleteDirectoryAsked(this, *id, d->DBTreeView1->currentItem()->text(0)))
        return;
    m_changed = true;
    // The deleted directory cannot be selected again, so the tree starts at its first node.
    reloadTree(std::nullopt);
}

void TFManContact::directoryDropped(int id, int targetId)
{
    try {
        // The stored move decides: with another result the tree is not read again and the window
        // does not count as changed. After a move the directory stays current at its new place.
        if (moveDirectory(qv::programDb(), id, targetId) == MoveResult::Moved) {
            m_changed = true;
            reloadTree(id);
        }
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, this, u"无法移动目录。"_s, e);
    }
}

void TFManContact::CB_sortByNameClick(bool byName)
{
    // The setting is stored first; reloadTree then reads the check box, which already has its new
    // state when clicked arrives.
    setTreeSortedByName(folder(), byName);
    try {
        reloadTree(std::nullopt);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, this, u"无法读取目录。"_s, e);
    }
}

// ---------------------------------------------------------------- default directory

void TFManContact::N_setDefaultClick()
{
    const auto id = d->DBTreeView1->currentId();
    if (!id)
        return;
    if (!writeDefaultDirectory(folder(), *id)) {
        qv::showMessage(u"error code:006"_s, this);
        return;
    }
    try {
        // Reads the file just written instead of using the selected node's text, so the box shows
        // what is stored, with the name asked from the database.
        readDefault(false);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, this, u"无法读取目录。"_s, e);
    }
}

void TFManContact::N_cancelDefaultClick()
{
    if (!clearDefaultDirectory(folder())) {
        qv::showMessage(u"取消默认目录出错。"_s, this);
        return;
    }
    d->E_defaultNode->clear();
}

// ---------------------------------------------------------------- re-filing rules

void TFManContact::N_setAutoClick()
{
    const auto id = d->DBTreeView1->currentId();
    if (!id) {
        qv::showMessage(u"请选择目录。"_s, this);
        return;
    }
    const QString name = d->DBTreeView1->currentItem()->text(0);
    // A directory has at most one rule. For a second one the user is sent to the list, where the
    // existing amount can be changed or deleted.
    if (ruleOfDirectory(m_rules, *id) >= 0) {
        qv::showMessage(name + u" 目录已经设置。\r\n\r\n请在右下区域列表中右键修改或者删除。"_s, this);
        return;
    }
    const auto amount = askLowest(this, u"请输入目录 "_s + name + u" 最低销售金额："_s + QString(13, u' '), QString());
    if (!amount)
        return;
    try {
        addRefilingRule(qv::programDb(), *id, *amount);
        setRulesVisible(true);
        reloadRules();
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, this, u"无法保存设置。"_s, e);
        // Leaves before the two lines below: after a failed write the data module is not told, and
        // done does not count the rules as changed.
        return;
    }
    applyRefilingRules(this);
    m_rulesChanged = true;
}

void TFManContact::N_ruleModifyClick()
{
    const auto row = currentRuleIndex();
    if (!row)
        return;
    // A copy, because the question runs while m_rules belongs to the window and reloadRules
    // replaces the whole list.
    const qv::customers::RefilingRule rule = m_rules[*row];
    const auto amount =
        askLowest(this, rule.nodeName + u" 最低销售金额："_s + QString(11, u' '), QString::number(rule.lowest));
    if (!amount)
        return;
    try {
        setRuleAmount(qv::programDb(), rule.autoClassId, *amount);
        reloadRules();
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, this, u"无法保存设置。"_s, e);
        return;
    }
    m_rulesChanged = true;
}

void TFManContact::N_ruleDeleteClick()
{
    const auto row = currentRuleIndex();
    if (!row)
        return;
    const qv::customers::RefilingRule rule = m_rules[*row];
    if (!qv::askYesNo(u"确定要删除该目录："_s + rule.nodeName + u" 的设置？"_s, this))
        return;
    try {
        deleteRefilingRule(qv::programDb(), rule.autoClassId);
        reloadRules();
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, this, u"无法删除设置。"_s, e);
        return;
    }
    // Hides the list again once the last rule is gone; also, done then no longer asks about the
    // rule for 0.
    setRulesVisible(!m_rules.isEmpty());
    applyRefilingRules(this);
    m_rulesChanged = true;
}

// ---------------------------------------------------------------- closing

void TFManContact::done(int)
{
    // Asks only when the rules were changed in this window, the list is still shown and no rule
    // covers 0. With rules at 8000 and 10000, a customer whose total falls to 7000 would match
    // neither.
    if (m_rulesChanged && m_rulesShown && lacksZeroRule(m_rules)) {
        const auto answer = qv::messageBox(
            this,
            u"您设置的根据收款总额自动分类客户没有包含金额为0的设置，\r\n返回检查吗？\r\n\r\n"
            u"如果没有该设置，顾客退货后有可能无法正确分类该客户，比\r\n如10000是金牌客户，8000是银牌客户，"
            u"某顾客是金牌客户，退\r\n货后收款变成了7000金额，系统无法将该顾客从金牌客户转移\r\n"
            u"到适合的分类，该顾客的目录将维持不变。"_s,
            u"提示"_s, qv::MbIcon::Warning, qv::MbButtons::YesNo);
        // Leaving without QDialog::done keeps the window visible, and the close event is then
        // ignored; the next attempt to close asks again.
        if (answer == qv::MbResult::Yes)
            return; // back to the window
    }
    QDialog::done(m_changed ? QDialog::Accepted : QDialog::Rejected);
}
