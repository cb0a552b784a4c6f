#pragma once
// Combo boxes of the window kit.
//
// The value a drop-down shows is the value its window takes, whatever chose it. A
// window hears a choice through onValueChanged alone, never through QComboBox's
// activated, a close of the list or a mouse press in it (each misses some way of
// choosing), and a save reads the box itself (shownItem, shownData, currentText) at
// the save, never a copy an earlier signal left:
//
//     qv::ui::onValueChanged(d->CB_fontSize, this, [this] { storeSize(); });
//     draft.nodeId = qv::ui::shownData(d->E_className).toInt();
#include <QComboBox>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QVariant>

#include <functional>

class QTreeView;

namespace qv::ui {

// Makes a combo box editable as QComboBox::setEditable(true) does, except that its
// drop-down list is built when it first drops down rather than now: a window with
// several editable lists opens without building drop-downs nobody opens.
void makeEditable(QComboBox* combo);

// Calls fn (while context lives) each time the user changed the value the box shows,
// however: a click in its list, the arrow keys and Return or Enter in the open list,
// Alt+Down or F4 and then the keys, the arrow keys, Page Up/Down, Home, End or the
// wheel on the closed box, typing an item's name; on an editable box also a typed
// text, once it is taken (Return, or the focus leaving the box). fn runs after the
// box shows the new value. A value the program sets is not told. Call it after the
// box is made editable (makeEditable, setEditable), when it is.
void onValueChanged(QComboBox* box, QObject* context, std::function<void()> fn);

// The item the box shows, at any depth of a tree list; invalid when it shows none.
QModelIndex shownItem(const QComboBox* box);
// The data of that item (Qt::UserRole: the id the window put there); invalid when none.
QVariant shownData(const QComboBox* box, int role = Qt::UserRole);

// A drop-down whose list is a tree (the directories): any item can be chosen, parents
// and children alike. The tree is made when the list first drops down and is shown
// expanded. On the closed box the arrow keys, Page Up/Down, Home, End and the wheel
// walk the items in the order the expanded tree shows them, and typing finds the next
// item whose text begins with what was typed, at any depth.
class TreeDropBox : public QComboBox {
    Q_OBJECT
public:
    explicit TreeDropBox(QWidget* parent = nullptr);
    // Shows the first item (in tree order) whose data of role equals value; false,
    // showing none, when no item has it.
    bool showItemWith(const QVariant& value, int role = Qt::UserRole);
    // The item shown, at any depth; invalid when none (shownItem for any drop-down).
    QModelIndex shownTreeItem() const { return m_shown; }
    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    // The items in the order the expanded tree shows them.
    QModelIndexList itemsInOrder() const;
    // Shows the item and tells it as the user's choice.
    void choose(const QModelIndex& item);
    void showItem(const QModelIndex& item);
    QTreeView* m_tree = nullptr; // made when the list first drops down
    QPersistentModelIndex m_shown; // the item shown
    QPersistentModelIndex m_next;  // the item being made the shown one
    QString m_typed;             // the name typed so far on the closed box
};

} // namespace qv::ui
