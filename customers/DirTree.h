#pragma once
// The directory tree control of the directory windows: shows a DirectoryTree
// (S_ClassType), one item per directory with its ClassId, optionally with a
// check box before every node or with dragging of nodes onto other nodes. The
// control writes nothing itself: a drop is handed on (directoryDropped) and the
// window re-files the row through the tree rules, then reloads.
#include "CustomerQuery.h"

#include <QHash>
#include <QTreeWidget>
#include <optional>

class TDirTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit TDirTree(QWidget* parent = nullptr);

    // Fills the control from the rows (children in the tree's order) with every node open.
    void load(const qv::customers::DirectoryTree& tree);
    const qv::customers::DirectoryTree& tree() const { return m_tree; }

    static int idOf(const QTreeWidgetItem* item);
    QTreeWidgetItem* itemOf(int id) const { return m_items.value(id); }
    // The current node's ClassId; nullopt when no node is current.
    std::optional<int> currentId() const;
    // Makes the node current and scrolls to it; false when it is not shown.
    bool selectId(int id);
    // Makes the first node current and scrolls it to the top.
    void selectFirst();
    // Every node in tree order (depth first, as shown).
    QList<QTreeWidgetItem*> itemsInOrder() const;

    // Nodes drawn with a closed folder, an open one while selected.
    void setFolderIcons(bool on) { m_icons = on; }
    void setCheckBoxes(bool on) { m_checks = on; }
    void setDragMoves(bool on);

signals:
    // A node was dropped onto another one (never onto itself or a node below it).
    void directoryDropped(int id, int targetId);

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    bool acceptsDrop(const QPoint& pos, int* id = nullptr, int* target = nullptr) const;

    qv::customers::DirectoryTree m_tree;
    QHash<int, QTreeWidgetItem*> m_items;
    bool m_icons = false;
    bool m_checks = false;
};
