#pragma once
// The goods library's type tree as an item model: the root "所有商品类别" (key 0) over the
// level-1 types and their level-2 types, each shown as name + "(" + count + ")". The
// texts are made when a view asks for them, so a large tree costs only its painted rows.
#include "GoodsLibRules.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QStyledItemDelegate>

namespace qv::goods {

class TypeTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // Qt::UserRole of an index: the type's id, 0 for the root.
    static constexpr int KeyRole = Qt::UserRole;

    explicit TypeTreeModel(QObject* parent = nullptr);

    // Shows the tree afresh (a model reset).
    void setTree(TypeTree tree);
    const TypeTree& tree() const { return m_tree; }
    // New counts for the nodes shown, found by id; nodes missing from `fresh` keep theirs.
    // The shape of the tree stays.
    void setCounts(const TypeTree& fresh);
    // Takes a node without children out of the tree (not the root). False when it has some.
    bool removeNode(const QModelIndex& index);

    QModelIndex rootIndex() const { return createIndex(0, 0, kNoParent); }
    // The node of a type (0: the root); invalid when it is not shown.
    QModelIndex indexOfType(int typeId) const;
    // The type's id at index; -1 for an invalid one.
    int typeIdAt(const QModelIndex& index) const;
    // The node at index, nullptr for the root and an invalid one.
    const TypeNode* nodeAt(const QModelIndex& index) const;
    // Whether the index is the root "所有商品类别".
    static bool isRoot(const QModelIndex& index) { return index.isValid() && index.internalId() == kNoParent; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // An index's internal id names its parent: kNoParent for the root, kRootParent for a
    // level-1 type, the id of its level-1 type for a level-2 type (an id, not a row, so the
    // indexes a view keeps stay right when a level-1 type above is taken out).
    static constexpr quintptr kNoParent = ~quintptr(0);
    static constexpr quintptr kRootParent = ~quintptr(0) - 1;

    // the level-1 type of a level-2 index, nullptr when it is gone
    const TypeNode* topOf(const QModelIndex& child) const;
    void indexTop();

    TypeTree m_tree;
    QHash<quintptr, int> m_topRow; // a level-1 type's row by its id
};

// Paints a node of the tree as the style's item delegate does, laying its one line of text
// out once: the standard painting lays the text out twice, once to place it and once to
// draw it. A node that is edited, has the focus or whose text does not fit is painted by
// the standard delegate (focus frame, elided text).
class TypeTreeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace qv::goods
