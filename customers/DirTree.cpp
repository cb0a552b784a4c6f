#include "DirTree.h"

#include "DirectoryRules.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QIcon>
#include <QStyle>
#include <QTreeWidgetItemIterator>

#include <functional>

namespace {

// A node keeps its name and ClassId in members rather than as item values: the
// lists and values QTreeWidgetItem would make (and free) for every directory are
// most of the cost of opening a large tree.
class DirItem : public QTreeWidgetItem {
public:
    DirItem(int id, const QString& name) : QTreeWidgetItem(UserType), m_id(id), m_name(name) {}

    QVariant data(int column, int role) const override
    {
        if (column == 0) {
            if (role == Qt::DisplayRole || role == Qt::EditRole)
                return m_name;
            if (role == Qt::UserRole)
                return m_id;
        }
        return QTreeWidgetItem::data(column, role);
    }
    void setData(int column, int role, const QVariant& value) override
    {
        if (column == 0 && (role == Qt::DisplayRole || role == Qt::EditRole)) {
            const QString name = value.toString();
            if (name == m_name)
                return; // unchanged: no itemChanged, as for any item
            m_name = name;
            emitDataChanged();
            return;
        }
        if (column == 0 && role == Qt::UserRole) {
            m_id = value.toInt();
            emitDataChanged();
            return;
        }
        QTreeWidgetItem::setData(column, role, value);
    }
    QTreeWidgetItem* clone() const override
    {
        auto* copy = new DirItem(m_id, m_name);
        *static_cast<QTreeWidgetItem*>(copy) = *this;
        for (int i = 0; i < childCount(); ++i)
            copy->addChild(child(i)->clone());
        return copy;
    }

private:
    int m_id;
    QString m_name;
};

} // namespace

TDirTree::TDirTree(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // every row is one line with the same icon or box: the view lays the rows out
    // from one height instead of asking each item for its size
    setUniformRowHeights(true);
}

void TDirTree::setDragMoves(bool on)
{
    setDragEnabled(on);
    setAcceptDrops(on);
    viewport()->setAcceptDrops(on);
    setDropIndicatorShown(on);
    setDragDropMode(on ? QAbstractItemView::InternalMove : QAbstractItemView::NoDragDrop);
}

void TDirTree::load(const qv::customers::DirectoryTree& tree)
{
    m_tree = tree;
    m_items.clear();
    clear();
    QIcon icon;
    if (m_icons) {
        // image 0 normally, image 1 while selected
        const QStyle* s = style();
        icon.addPixmap(s->standardIcon(QStyle::SP_DirClosedIcon).pixmap(16), QIcon::Normal);
        icon.addPixmap(s->standardIcon(QStyle::SP_DirOpenIcon).pixmap(16), QIcon::Selected);
    }
    // iterative, so a deep tree cannot exhaust the stack; the items are made apart from
    // the view and handed to it at once, so the view takes them in one go rather than
    // item by item
    QList<QTreeWidgetItem*> topItems;
    QList<std::pair<QTreeWidgetItem*, int>> pending;
    m_items.reserve(m_tree.rows().size());
    const QList<int> tops = m_tree.children(0);
    for (auto it = tops.crbegin(); it != tops.crend(); ++it)
        pending.append({nullptr, *it});
    while (!pending.isEmpty()) {
        const auto [parentItem, id] = pending.takeLast();
        QTreeWidgetItem*& slot = m_items[id];
        if (slot)
            continue;
        auto* item = new DirItem(id, m_tree.name(id));
        slot = item;
        if (parentItem)
            parentItem->addChild(item);
        else
            topItems.append(item);
        if (m_icons)
            item->setIcon(0, icon);
        if (m_checks) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, Qt::Unchecked);
        }
        const QList<int> kids = m_tree.children(id);
        for (auto k = kids.crbegin(); k != kids.crend(); ++k)
            pending.append({item, *k});
    }
    addTopLevelItems(topItems);
    // every node with children opens; the view only notes them here and lays the
    // rows out once, when it is shown (expandAll would lay out every row and keep
    // an expanded mark for every leaf as well)
    for (QTreeWidgetItem* item : std::as_const(m_items))
        if (item->childCount() > 0)
            item->setExpanded(true);
}

int TDirTree::idOf(const QTreeWidgetItem* item) { return item ? item->data(0, Qt::UserRole).toInt() : 0; }

std::optional<int> TDirTree::currentId() const
{
    if (!currentItem())
        return std::nullopt;
    return idOf(currentItem());
}

bool TDirTree::selectId(int id)
{
    QTreeWidgetItem* item = m_items.value(id);
    if (!item)
        return false;
    setCurrentItem(item);
    scrollToItem(item);
    return true;
}

void TDirTree::selectFirst()
{
    if (topLevelItemCount() == 0)
        return;
    setCurrentItem(topLevelItem(0));
    scrollToItem(topLevelItem(0), QAbstractItemView::PositionAtTop);
}

QList<QTreeWidgetItem*> TDirTree::itemsInOrder() const
{
    QList<QTreeWidgetItem*> out;
    for (QTreeWidgetItemIterator it(const_cast<TDirTree*>(this)); *it; ++it)
        out.append(*it);
    return out;
}

bool TDirTree::acceptsDrop(const QPoint& pos, int* id, int* target) const
{
    const QTreeWidgetItem* dragged = currentItem();
    const QTreeWidgetItem* onto = itemAt(pos);
    if (!dragged || !onto) // a drop lands only on a directory
        return false;
    const int from = idOf(dragged);
    const int to = idOf(onto);
    if (qv::customers::isSelfOrBelow(m_tree, from, to))
        return false;
    if (id)
        *id = from;
    if (target)
        *target = to;
    return true;
}

void TDirTree::dragEnterEvent(QDragEnterEvent* e)
{
    if (e->source() == this)
        e->acceptProposedAction();
    else
        e->ignore();
}

void TDirTree::dragMoveEvent(QDragMoveEvent* e)
{
    QTreeWidget::dragMoveEvent(e); // scrolling and the indicator
    if (e->source() == this && acceptsDrop(e->position().toPoint()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void TDirTree::dropEvent(QDropEvent* e)
{
    int id = 0;
    int target = 0;
    if (e->source() != this || !acceptsDrop(e->position().toPoint(), &id, &target)) {
        e->ignore();
        return;
    }
    // the items are not moved here: the window writes the row and reloads
    e->setDropAction(Qt::IgnoreAction);
    e->accept();
    emit directoryDropped(id, target);
}
