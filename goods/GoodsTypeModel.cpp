/*
 * Serves a two-level tree of goods types to Qt's views and paints its plain rows. An index holds
 * no pointer: its internal id tells the level and, for a level-2 row, the owner's id, which
 * m_topRow turns into a position in m_tree.top. Whatever moves level-1 rows must therefore rebuild
 * that hash before the views hear that the change is over, as setTree and removeNode do. setCounts
 * changes numbers only, so the indexes views hold stay valid.
 */
#include "GoodsTypeModel.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

using namespace Qt::StringLiterals;

namespace qv::goods {

TypeTreeModel::TypeTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

// Level-1 ids 7, 3, 9 give 7→0, 3→1, 9→2. Once 7 is taken out, 3 must map to 0 and 9 to 1, or the
// level-2 indexes below them would resolve to the wrong owner.
void TypeTreeModel::indexTop()
{
    m_topRow.clear();
    m_topRow.reserve(qsizetype(m_tree.top.size()));
    for (int i = 0; i < int(m_tree.top.size()); ++i)
        m_topRow.insert(quintptr(m_tree.top[std::size_t(i)].id), i);
}

void TypeTreeModel::setTree(TypeTree tree)
{
    beginResetModel();
    m_tree = std::move(tree);
    // Before endResetModel, because the views ask for parents again during that call and parent()
    // reads the hash.
    indexTop();
    endResetModel();
}

void TypeTreeModel::setCounts(const TypeTree& fresh)
{
    m_tree.rootCount = fresh.rootCount;
    // the fresh counts by id, found once each: a search per node would grow with the square of the types
    QHash<int, int> counts;
    for (const TypeNode& a : fresh.top) {
        counts.insert(a.id, a.count);
        for (const TypeNode& c : a.children)
            counts.insert(c.id, c.count);
    }
    for (TypeNode& a : m_tree.top) {
        a.count = counts.value(a.id, a.count);
        for (TypeNode& c : a.children)
            c.count = counts.value(c.id, c.count);
    }
    const QModelIndex root = rootIndex();
    emit dataChanged(root, root, {Qt::DisplayRole});
    // Without level-1 types the last row below would be -1, which is no valid range to announce.
    if (m_tree.top.empty())
        return;
    emit dataChanged(index(0, 0, root), index(int(m_tree.top.size()) - 1, 0, root), {Qt::DisplayRole});
    // One dataChanged covers rows under a single parent only, so the children of each level-1 type
    // need a signal of their own.
    for (int i = 0; i < int(m_tree.top.size()); ++i)
        if (const int n = int(m_tree.top[std::size_t(i)].children.size()); n > 0) {
            const QModelIndex up = index(i, 0, root);
            emit dataChanged(index(0, 0, up), index(n - 1, 0, up), {Qt::DisplayRole});
        }
}

bool TypeTreeModel::removeNode(const QModelIndex& at)
{
    // nodeAt also turns down an index whose row or owner is no longer in the tree, so the erase
    // below has a valid position.
    if (!at.isValid() || at.model() != this || isRoot(at) || !nodeAt(at) || hasChildren(at))
        return false;
    // Taken while the tree and the hash still agree, since parent() looks the owner up there.
    const QModelIndex up = at.parent();
    const int row = at.row();
    beginRemoveRows(up, row, row);
    if (at.internalId() == kRootParent) {
        m_tree.top.erase(m_tree.top.begin() + row);
        indexTop();
    } else {
        // Level-1 rows do not move here, so the hash stays as it is. nodeAt has already found this
        // owner, so value() finds its id.
        auto& siblings = m_tree.top[std::size_t(m_topRow.value(at.internalId()))].children;
        siblings.erase(siblings.begin() + row);
    }
    endRemoveRows();
    return true;
}

QModelIndex TypeTreeModel::indexOfType(int typeId) const
{
    const QModelIndex root = rootIndex();
    if (typeId == 0)
        return root;
    // The third child of type 5 gets row 2 with internal id 5: the owner's id goes into the index,
    // not the child's own.
    for (int i = 0; i < int(m_tree.top.size()); ++i) {
        const TypeNode& a = m_tree.top[std::size_t(i)];
        if (a.id == typeId)
            return createIndex(i, 0, kRootParent);
        for (int j = 0; j < int(a.children.size()); ++j)
            if (a.children[std::size_t(j)].id == typeId)
                return createIndex(j, 0, quintptr(a.id));
    }
    return {};
}

const TypeNode* TypeTreeModel::topOf(const QModelIndex& child) const
{
    const auto it = m_topRow.constFind(child.internalId());
    return it == m_topRow.cend() ? nullptr : &m_tree.top[std::size_t(*it)];
}

const TypeNode* TypeTreeModel::nodeAt(const QModelIndex& at) const
{
    if (!at.isValid() || at.row() < 0 || isRoot(at))
        return nullptr;
    const auto row = std::size_t(at.row());
    if (at.internalId() == kRootParent)
        return row < m_tree.top.size() ? &m_tree.top[row] : nullptr;
    const TypeNode* up = topOf(at);
    return up && row < up->children.size() ? &up->children[row] : nullptr;
}

int TypeTreeModel::typeIdAt(const QModelIndex& at) const
{
    // The root is tested first, because nodeAt gives nullptr for it as well as for a bad index,
    // and the two need different answers.
    if (isRoot(at))
        return 0;
    const TypeNode* n = nodeAt(at);
    return n ? n->id : -1;
}

QModelIndex TypeTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column != 0 || row >= rowCount(parent))
        return {};
    if (!parent.isValid())
        return createIndex(row, 0, kNoParent);
    if (isRoot(parent))
        return createIndex(row, 0, kRootParent);
    // The parent has a node here: rowCount is above 0 only for no parent, the root, or a level-1
    // type that nodeAt finds, and the first two have returned.
    return createIndex(row, 0, quintptr(nodeAt(parent)->id));
}

QModelIndex TypeTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || isRoot(child))
        return {};
    if (child.internalId() == kRootParent)
        return rootIndex();
    // The stored id is looked up afresh, so a child of type 9 gets the right parent even after 9
    // has moved from row 2 to row 1.
    const auto it = m_topRow.constFind(child.internalId());
    return it == m_topRow.cend() ? QModelIndex() : createIndex(*it, 0, kRootParent);
}

int TypeTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return 1;
    // By Qt's convention only column 0 has children.
    if (parent.column() != 0)
        return 0;
    if (isRoot(parent))
        return int(m_tree.top.size());
    if (parent.internalId() == kRootParent)
        if (const TypeNode* n = nodeAt(parent))
            return int(n->children.size());
    return 0;
}

int TypeTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool TypeTreeModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

QVariant TypeTreeModel::data(const QModelIndex& at, int role) const
{
    // Every other role gets nothing, so an item is text alone, which is the case TypeTreeDelegate
    // paints itself.
    if (role != Qt::DisplayRole && role != KeyRole)
        return {};
    if (isRoot(at))
        return role == KeyRole ? QVariant(0)
                               : QVariant(u"所有商品类别("_s + QString::number(m_tree.rootCount) + u")"_s);
    const TypeNode* n = nodeAt(at);
    if (!n)
        return {};
    return role == KeyRole ? QVariant(n->id) : QVariant(nodeText(*n));
}

Qt::ItemFlags TypeTreeModel::flags(const QModelIndex& at) const
{
    if (!at.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // a level-2 type never has children: the view asks no further
    if (!isRoot(at) && at.internalId() != kRootParent)
        f |= Qt::ItemNeverHasChildren;
    return f;
}

void TypeTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    constexpr auto kPlain = QStyleOptionViewItem::HasDisplay;
    // A check box, an icon, a wrapped text, the focus or an open editor needs more than the short
    // way below draws, so such an item goes to the standard painting.
    if ((opt.features & ~QStyleOptionViewItem::ViewItemFeatures(kPlain | QStyleOptionViewItem::Alternate))
        || (opt.state & (QStyle::State_HasFocus | QStyle::State_Editing)) || opt.text.isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // the text's place as the style gives it to an item of text alone
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    // With a focus margin of 2 the text keeps 3 pixels free on both sides, so an item 100 wide
    // leaves it 94.
    const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
    QTextOption to;
    to.setWrapMode(QTextOption::ManualWrap);
    to.setTextDirection(opt.direction);
    to.setAlignment(QStyle::visualAlignment(opt.direction, opt.displayAlignment));
    QTextLayout layout(opt.text, opt.font);
    layout.setTextOption(to);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(textRect.width());
    line.setPosition(QPointF(0, 0));
    // ManualWrap breaks only at separators inside the text, so a second line exists only when the
    // text holds one.
    const bool oneLine = !layout.createLine().isValid();
    layout.endLayout();
    if (!oneLine || line.naturalTextWidth() > textRect.width()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    painter->save();
    painter->setClipRect(opt.rect);
    // The panel with background and selection comes first, as it would cover text drawn before it.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    QPalette::ColorGroup cg = (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    // An enabled item in a window that is not active takes the Inactive colours.
    if (cg == QPalette::Normal && !(opt.state & QStyle::State_Active))
        cg = QPalette::Inactive;
    painter->setPen(
        opt.palette.color(cg, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
    // The line sits at (0, 0) in its layout, so this corner alone places it: centred vertically, a
    // text 14 high in a row of 20 starts 3 pixels down.
    const QRect at = QStyle::alignedRect(opt.direction, opt.displayAlignment, layout.boundingRect().size().toSize(),
                                         textRect);
    line.draw(painter, at.topLeft());
    painter->restore();
}

} // namespace qv::goods
