/*
 * Three modal dialogs around filing a customer into a directory: a tree to pick one directory, a
 * setup list of directories with a delay, and a chooser that closes itself after a count-down. The
 * setup dialog uses the tree dialog to add entries unless another picker is set, and changes reach
 * the settings file only on saving. The tree dialog accepts only a checked choice, whereas the
 * chooser also accepts on time-out, so its opener has to look at chosenIndex() as well.
 */
#include "FilingDialogs.h"

#include "MsgBox.h"
#include "WindowKit.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace qv::tel;

// ---- TFDialChangeNode ----

TFDialChangeNode::TFDialChangeNode(const QSqlDatabase& db, QWidget* parent) : QDialog(parent), m_db(db)
{
    setObjectName(u"FDialChangeNode"_s);
    setWindowTitle(u"请选择目标目录"_s);
    resize(360, 460);
    auto* lay = new QVBoxLayout(this);
    m_tree = qv::ui::make<QTreeWidget>(this, "DBTreeView1");
    m_tree->setHeaderHidden(true);
    lay->addWidget(m_tree);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(u"目标的目录："_s, this));
    m_name = qv::ui::make<QLineEdit>(this, "E_nodeName");
    m_name->setReadOnly(true);
    row->addWidget(m_name);
    // The hidden field holds the id of the current directory. Empty means that nothing is
    // selected, and BB_okClick() relies on that.
    m_id = qv::ui::make<QLineEdit>(this, "E_nodeId");
    m_id->setVisible(false);
    lay->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = qv::ui::make<QPushButton>(this, "BB_ok", u"确定(&M)"_s);
    auto* exit = qv::ui::make<QPushButton>(this, "BB_exit", u"退出(&X)"_s);
    buttons->addWidget(ok);
    buttons->addWidget(exit);
    lay->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &TFDialChangeNode::BB_okClick);
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    // Only the current directory shows the open folder: the one just left gets its closed icon
    // back here, and currentChanged() opens the new one.
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item, QTreeWidgetItem* previous) {
                if (previous)
                    previous->setIcon(0, style()->standardIcon(QStyle::SP_DirClosedIcon));
                currentChanged(item);
            });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &TFDialChangeNode::BB_okClick);
    loadTree();
}

// Works in two passes, because rows sorted by name can list a child before its parent. The first
// creates an item for each row, the second hangs it under its parent or at the top when the parent
// is unknown.
void TFDialChangeNode::loadTree()
{
    m_tree->clear();
    const QList<DirectoryRow> rows = directoryRows(m_db, directoriesSortedByName());
    QHash<int, QTreeWidgetItem*> items;
    QHash<int, int> parentOf;
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    for (const auto& r : rows) {
        auto* item = new QTreeWidgetItem(QStringList{r.name});
        item->setData(0, Qt::UserRole, r.id);
        item->setIcon(0, closed);
        items.insert(r.id, item);
        parentOf.insert(r.id, r.parentId);
    }
    // a directory whose parents lead back to itself is shown at the top, never lost
    auto inCycle = [&](int id) {
        int at = parentOf.value(id);
        // Follows the parents upwards from id. With 1 under 2 and 2 under 1, starting at 1 visits
        // 2, then 1, and returns true, so both go to the top. The step limit is for a directory 3
        // under 1: its walk circles through 1 and 2 without meeting 3, so it has to be stopped,
        // and 3 stays a child of 1.
        for (int steps = 0; steps <= rows.size() && items.contains(at); ++steps) {
            if (at == id)
                return true;
            at = parentOf.value(at);
        }
        return false;
    };
    for (const auto& r : rows) {
        QTreeWidgetItem* parent = items.value(r.parentId);
        if (parent && r.parentId != r.id && !inCycle(r.id))
            parent->addChild(items.value(r.id));
        else
            m_tree->addTopLevelItem(items.value(r.id));
    }
    m_tree->expandAll();
}

void TFDialChangeNode::currentChanged(QTreeWidgetItem* item)
{
    // No current item, for example after the tree was cleared: both fields are emptied so that an
    // old id cannot be confirmed.
    if (!item) {
        m_name->clear();
        m_id->clear();
        return;
    }
    item->setIcon(0, style()->standardIcon(QStyle::SP_DirOpenIcon));
    m_name->setText(item->text(0));
    m_id->setText(item->data(0, Qt::UserRole).toString());
}

// Preselects a directory at any depth. Making it current fires the tree's signal, which fills the
// name and id fields. A text that is no number, or an id not in the tree, leaves the selection as
// it was.
void TFDialChangeNode::setNodeID(const QString& ANodeID)
{
    bool ok = false;
    const int id = ANodeID.trimmed().toInt(&ok);
    if (!ok)
        return;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toInt() == id) {
            m_tree->setCurrentItem(*it);
            return;
        }
}

QString TFDialChangeNode::nodeId() const { return m_id->text(); }
QString TFDialChangeNode::nodeName() const { return m_name->text(); }

// Confirms the choice, from the button or a double click. The id text must be a number, which
// fails while nothing is selected. The return code has to be set before close(), since
// closeEvent() reads it to tell a choice from a plain exit.
void TFDialChangeNode::BB_okClick()
{
    bool ok = false;
    m_id->text().trimmed().toInt(&ok);
    if (!ok) {
        qv::hintWarning(u"请选择目标目录。"_s, this);
        return;
    }
    m_returnCode = 1;
    close();
}

// The result code becomes the modal result: OK only after a valid choice.
void TFDialChangeNode::closeEvent(QCloseEvent* e)
{
    // The base class would reject a visible dialog on closing, so a confirmed choice is accepted
    // here and does not reach it.
    if (m_returnCode == 1) {
        accept();
        e->accept();
        return;
    }
    QDialog::closeEvent(e);
}

// ---- TFDialNodeSetup ----

TFDialNodeSetup::TFDialNodeSetup(const QSqlDatabase& db, QWidget* parent) : QDialog(parent), m_db(db)
{
    setObjectName(u"FDialNodeSetup"_s);
    setWindowTitle(u"拨号完成自动转入目录设置"_s);
    resize(520, 420);
    auto* lay = new QVBoxLayout(this);
    auto* add = qv::ui::make<QPushButton>(this, "BB_add", u"添加自动转入的目录"_s);
    auto* top = new QHBoxLayout;
    top->addWidget(add);
    top->addStretch();
    lay->addLayout(top);
    m_list = qv::ui::make<QTableWidget>(this, "DBG_node");
    m_list->setColumnCount(2);
    m_list->setHorizontalHeaderLabels({u"序号"_s, u"目录名称"_s});
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->verticalHeader()->setVisible(false);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_delete = qv::ui::action(m_list, "N_delete", u"删除所选目录"_s, this, &TFDialNodeSetup::N_deleteClick);
    lay->addWidget(m_list);
    auto* delayRow = new QHBoxLayout;
    delayRow->addWidget(new QLabel(u"超过"_s, this));
    m_delay = qv::ui::make<QSpinBox>(this, "SE_delay");
    m_delay->setRange(1, 999);
    m_delay->setValue(6);
    delayRow->addWidget(m_delay);
    delayRow->addWidget(new QLabel(u"秒后自动关闭选择目录窗口"_s, this));
    delayRow->addStretch();
    lay->addLayout(delayRow);
    auto* note = qv::ui::make<QLabel>(this, "L_note",
        u"说明：最多可以添加6个自动转入的目录。只有一个目录时，拨号完成后客户直接转入该目录；"
        u"有多个目录时，每次拨号完成后弹出选择目录窗口，如果没有选择，窗口在设定的时间后自动关闭，"
        u"客户转入第一个（默认）目录。在列表上点右键可以删除所选目录。设置在保存后生效。"_s);
    note->setWordWrap(true);
    lay->addWidget(note);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* save = qv::ui::make<QPushButton>(this, "BB_save", u"保存(&S)"_s);
    auto* closeButton = qv::ui::make<QPushButton>(this, "BB_close", u"关闭(&C)"_s);
    buttons->addWidget(save);
    buttons->addWidget(closeButton);
    lay->addLayout(buttons);
    connect(add, &QPushButton::clicked, this, &TFDialNodeSetup::BB_addClick);
    connect(save, &QPushButton::clicked, this, &TFDialNodeSetup::BB_saveClick);
    connect(closeButton, &QPushButton::clicked, this, &TFDialNodeSetup::BB_closeClick);
    // This also fires when the saved delay is loaded below, which is why the constructor clears
    // the flag at its end.
    connect(m_delay, &QSpinBox::valueChanged, this, [this] { m_changed = true; });

    const FilingSetup saved = readFilingSetup(m_db, filingSetupFile());
    // The spin box limits the value to its range of 1 to 999, so a stored 0 would show as 1.
    m_delay->setValue(saved.delay);
    for (const auto& n : saved.nodes)
        addRow(n);
    if (!m_nodes.isEmpty())
        m_list->selectRow(0);
    m_changed = false;
}

// m_positions and m_nodes run in parallel, one entry per row. The position text is made before the
// node is appended, while the size still equals the new row's index: the third directory gets the
// text for 2.
void TFDialNodeSetup::addRow(const FilingNode& node)
{
    m_positions.append(filingPositionText(int(m_nodes.size())));
    m_nodes.append(node);
    showRows();
}

// Rebuilds the table from the two lists. The table owns its items and deletes the old one when a
// cell is set again, so repeated calls do not pile them up.
void TFDialNodeSetup::showRows()
{
    m_list->setRowCount(int(m_nodes.size()));
    for (int i = 0; i < m_nodes.size(); ++i) {
        m_list->setItem(i, 0, new QTableWidgetItem(m_positions[i]));
        m_list->setItem(i, 1, new QTableWidgetItem(m_nodes[i].name));
    }
    // With no rows left there is nothing to delete, so the menu entry is disabled until a
    // directory is added.
    m_delete->setEnabled(!m_nodes.isEmpty());
}

void TFDialNodeSetup::BB_addClick()
{
    // The limit is tested before the picker opens, so the user does not choose a directory that
    // would then be refused.
    if (m_nodes.size() >= kMaxFilingNodes) {
        qv::hintWarning(u"可选目录最多只能添加6个。"_s, this);
        return;
    }
    std::optional<FilingNode> picked;
    if (m_picker) {
        picked = m_picker();
    } else {
        qv::ui::Modal<TFDialChangeNode> pick(m_db);
        // The id can be converted without another check, because TFDialChangeNode accepts only
        // after BB_okClick() has parsed it as a number.
        if (pick.exec() && pick)
            picked = FilingNode{pick->nodeId().toInt(), pick->nodeName()};
    }
    // A picker left without a choice changes nothing, and the dialog does not count as modified.
    if (!picked)
        return;
    addRow(*picked);
    m_list->selectRow(int(m_nodes.size()) - 1);
    m_changed = true;
}

void TFDialNodeSetup::N_deleteClick()
{
    const int row = m_list->currentRow();
    // The current row is -1 when no cell is current, and the menu action can still be triggered
    // then.
    if (row < 0 || row >= m_nodes.size())
        return;
    // Both lists must lose the same index, or the remaining names would stand beside the wrong
    // position texts. The texts are not renumbered.
    m_nodes.removeAt(row);
    m_positions.removeAt(row);
    showRows();
    m_changed = true;
}

// Saves only a list of two or more directories; none and one are refused with different messages.
// When the file cannot be written, the dialog stays open and still counts as modified, so closing
// it asks first.
void TFDialNodeSetup::BB_saveClick()
{
    if (m_nodes.isEmpty()) {
        qv::hintWarning(u"请选择自动转入目录。"_s, this);
        return;
    }
    if (m_nodes.size() == 1) {
        qv::hintWarning(u"至少需要添加两个自动转入目录，请点添加按钮操作。"_s, this);
        return;
    }
    if (!writeFilingSetup(filingSetupFile(), m_nodes, m_delay->value())) {
        qv::hintError(u"无法保存设置：%1"_s.arg(filingSetupFile()), this);
        return;
    }
    m_changed = false;
    qv::hintInfo(u"保存完成。"_s, this);
    // Set before accept(), so that a close event on the way out does not bring up the question
    // about unsaved changes.
    m_closing = true;
    accept();
}

void TFDialNodeSetup::BB_closeClick() { close(); }

// Whatever was filled in before the window appeared does not count as a change by the user.
void TFDialNodeSetup::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    m_changed = false;
}

void TFDialNodeSetup::closeEvent(QCloseEvent* e)
{
    // Asks only when there are unsaved changes and no save is finishing. Answering no ignores the
    // event, which keeps the dialog open with its edits.
    if (!m_closing && m_changed && !qv::askYesNo(u"设置已修改，您没有保存，确定要退出吗？"_s, this)) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

// ---- TFSelectMoveNode ----

TFSelectMoveNode::TFSelectMoveNode(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"FSelectMoveNode"_s);
    setWindowTitle(u"请选择要转移到的目录"_s);
    auto* lay = new QVBoxLayout(this);
    m_group = qv::ui::make<QGroupBox>(this, "RG_node", u"请选择（点击选中后自动关闭窗口）"_s);
    // The group gets its layout here, still empty; setEntries() adds the radio buttons to it
    // later.
    new QVBoxLayout(m_group);
    m_buttons = new QButtonGroup(this);
    lay->addWidget(m_group);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(u"倒计时"_s, this));
    m_countText = qv::ui::make<QLabel>(this, "L_seconds", QString::number(m_seconds));
    row->addWidget(m_countText);
    row->addWidget(new QLabel(u"秒后自动关闭窗口，并默认选中第一个"_s, this));
    row->addStretch();
    lay->addLayout(row);
    m_timer = new QTimer(this);
    m_timer->setObjectName(u"Timer1"_s);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &TFSelectMoveNode::TimerTimer);
    // The button's id is its index in the list given to setEntries(). A click that arrives while
    // the window is hidden is ignored, so it neither sets a choice nor accepts the dialog.
    // Stopping the timer keeps the count-down from accepting a second time.
    connect(m_buttons, &QButtonGroup::idClicked, this, [this](int id) {
        if (!isVisible())
            return;
        m_chosen = id;
        m_timer->stop();
        accept();
    });
}

void TFSelectMoveNode::SetDelay(int ASec)
{
    m_seconds = ASec;
    m_countText->setText(QString::number(ASec));
}

void TFSelectMoveNode::setEntries(const QStringList& names)
{
    // buttons() returns a list of its own, so deleting while walking it is fine. A deleted button
    // leaves its group and layout by itself, which makes the method usable again for a new list.
    for (QAbstractButton* b : m_buttons->buttons())
        delete b;
    for (int i = 0; i < names.size(); ++i) {
        auto* r = new QRadioButton(names[i], m_group);
        r->setObjectName(u"RB_node%1"_s.arg(i));
        m_group->layout()->addWidget(r);
        m_buttons->addButton(r, i);
    }
}

void TFSelectMoveNode::showEvent(QShowEvent* e)
{
    const int entries = int(m_buttons->buttons().size());
    // Allows 40 pixels per entry and room for at least one: three entries give 120, none gives 40.
    // The window then takes the group's top edge, this height and 60 more for the count-down row.
    m_group->setFixedHeight(40 * std::max(entries, 1));
    setFixedHeight(m_group->geometry().top() + m_group->height() + 60);
    // The count-down begins when the window is shown, so time spent between construction and
    // display does not shorten it.
    m_timer->start();
    QDialog::showEvent(e);
}

// Counts down first and tests afterwards, so 0 is still displayed for one interval. Starting from
// 6, six ticks show 5 down to 0 and the seventh reaches -1 and closes.
void TFSelectMoveNode::TimerTimer()
{
    --m_seconds;
    if (m_seconds < 0) {
        m_timer->stop();
        // Time-out accepts just as a click does, but m_chosen stays -1, which is how the opener
        // can tell the two apart.
        accept();
        return;
    }
    m_countText->setText(QString::number(m_seconds));
}
