#include "ComboKit.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeView>
#include <QWheelEvent>

#include <algorithm>
#include <memory>
#include <optional>

namespace qv::ui {

void makeEditable(QComboBox* combo)
{
    if (combo->isEditable())
        return;
    // setEditable would build the drop-down list first; its line edit, palette,
    // completer and focus policy are the same
    auto* edit = new QLineEdit(combo);
    edit->setPalette(combo->palette());
    combo->setLineEdit(edit);
}

void onValueChanged(QComboBox* box, QObject* context, std::function<void()> fn)
{
    // activated comes for every choice of an item, however made (the tree list's own
    // walks and finds send it too); a typed text is told once it is taken. A Return
    // that chose an item has told it through activated already.
    auto typed = std::make_shared<bool>(false);
    QObject::connect(box, &QComboBox::activated, context, [typed, fn] {
        *typed = false;
        fn();
    });
    if (QLineEdit* edit = box->lineEdit()) {
        QObject::connect(edit, &QLineEdit::textEdited, context, [typed] { *typed = true; });
        QObject::connect(edit, &QLineEdit::editingFinished, context, [typed, fn] {
            if (!*typed)
                return;
            *typed = false;
            fn();
        });
    }
}

QModelIndex shownItem(const QComboBox* box)
{
    if (!box || box->currentIndex() < 0)
        return {};
    if (const auto* tree = qobject_cast<const TreeDropBox*>(box))
        return tree->shownTreeItem();
    return box->model()->index(box->currentIndex(), box->modelColumn(), box->rootModelIndex());
}

QVariant shownData(const QComboBox* box, int role)
{
    // Qt keeps the item shown at any depth: its data is that item's
    return box && box->currentIndex() >= 0 ? box->currentData(role) : QVariant();
}

// ---- the tree list ----

TreeDropBox::TreeDropBox(QWidget* parent) : QComboBox(parent)
{
    // which item is shown: Qt tells only its row, which a child shares with others
    connect(this, &QComboBox::currentIndexChanged, this, [this](int row) {
        const auto fits = [this, row](const QModelIndex& i) {
            return i.isValid() && i.row() == row && i.data(Qt::DisplayRole) == currentData(Qt::DisplayRole) &&
                   i.data(Qt::UserRole) == currentData(Qt::UserRole);
        };
        QPersistentModelIndex shown;
        if (row < 0)
            shown = QPersistentModelIndex();
        else if (fits(m_next))
            shown = m_next;
        else if (m_tree && fits(m_tree->currentIndex())) // chosen in the open list
            shown = m_tree->currentIndex();
        else
            for (const QModelIndex& i : itemsInOrder())
                if (fits(i)) {
                    shown = i;
                    break;
                }
        m_shown = shown;
    });
}

QModelIndexList TreeDropBox::itemsInOrder() const
{
    QModelIndexList out;
    const QAbstractItemModel* m = model();
    const auto walk = [&](auto&& self, const QModelIndex& parent) -> void {
        for (int r = 0; r < m->rowCount(parent); ++r) {
            const QModelIndex i = m->index(r, modelColumn(), parent);
            out.append(i);
            self(self, m->index(r, 0, parent));
        }
    };
    walk(walk, QModelIndex());
    return out;
}

void TreeDropBox::showItem(const QModelIndex& item)
{
    m_next = item;
    if (!item.isValid()) {
        setCurrentIndex(-1);
    } else if (item.parent().isValid()) {
        // a child is made current under its parent
        setRootModelIndex(item.parent());
        setCurrentIndex(item.row());
        setRootModelIndex(QModelIndex());
    } else {
        setCurrentIndex(item.row());
    }
    m_next = QPersistentModelIndex();
}

bool TreeDropBox::showItemWith(const QVariant& value, int role)
{
    for (const QModelIndex& i : itemsInOrder())
        if (i.data(role) == value) {
            showItem(i);
            return true;
        }
    showItem({});
    return false;
}

void TreeDropBox::choose(const QModelIndex& item)
{
    if (!item.isValid() || item == shownItem(this))
        return;
    showItem(item);
    emit activated(item.row());
    emit textActivated(currentText());
}

void TreeDropBox::showPopup()
{
    if (!m_tree) {
        m_tree = new QTreeView(this);
        m_tree->setObjectName(QStringLiteral("treeList"));
        m_tree->setHeaderHidden(true);
        m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
        setView(m_tree);
    }
    m_typed.clear();
    setRootModelIndex(QModelIndex());
    m_tree->expandAll();
    QComboBox::showPopup();
    // the item shown is the current one of the list, at any depth
    const QModelIndex shown = shownItem(this);
    if (shown.isValid()) {
        m_tree->setCurrentIndex(shown);
        m_tree->scrollTo(shown);
    }
}

void TreeDropBox::keyPressEvent(QKeyEvent* e)
{
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const QModelIndexList items = itemsInOrder();
    const int at = int(items.indexOf(shownItem(this)));
    const int last = int(items.size()) - 1;
    const int page = std::max(1, maxVisibleItems() - 1);
    std::optional<int> to;
    if (mods == Qt::NoModifier) {
        switch (e->key()) {
        case Qt::Key_Up: to = std::max(0, at - 1); break;
        case Qt::Key_Down: to = std::min(last, at + 1); break;
        case Qt::Key_PageUp: to = std::max(0, at - page); break;
        case Qt::Key_PageDown: to = std::min(last, std::max(0, at) + page); break;
        case Qt::Key_Home: to = 0; break;
        case Qt::Key_End: to = last; break;
        default: break;
        }
    }
    if (to) {
        m_typed.clear();
        e->accept();
        if (*to >= 0 && *to <= last)
            choose(items.at(*to));
        return;
    }
    const QString text = e->text();
    if (!isEditable() && !text.isEmpty() && text.at(0).isPrint() && !(mods & ~Qt::ShiftModifier) &&
        e->key() != Qt::Key_Space) {
        e->accept();
        // the name typed so far goes on from the item shown; a letter no name goes on
        // with starts anew at the next item
        const auto find = [&](const QString& prefix, int from) {
            for (int k = 0; k <= last; ++k) {
                const int i = (std::max(0, from) + k) % int(items.size());
                if (items.at(i).data(Qt::DisplayRole).toString().startsWith(prefix, Qt::CaseInsensitive))
                    return i;
            }
            return -1;
        };
        QString wanted = m_typed + text;
        int hit = find(wanted, at);
        if (hit < 0) {
            wanted = text;
            hit = find(wanted, at + 1);
        }
        m_typed = hit < 0 ? QString() : wanted;
        if (hit >= 0)
            choose(items.at(hit));
        return;
    }
    m_typed.clear();
    QComboBox::keyPressEvent(e);
}

void TreeDropBox::wheelEvent(QWheelEvent* e)
{
    const int dy = e->angleDelta().y();
    if (dy == 0) {
        QComboBox::wheelEvent(e);
        return;
    }
    e->accept();
    m_typed.clear();
    const QModelIndexList items = itemsInOrder();
    const int at = int(items.indexOf(shownItem(this)));
    const int to = dy > 0 ? std::max(0, at - 1) : std::min(int(items.size()) - 1, at + 1);
    if (to >= 0 && to < items.size())
        choose(items.at(to));
}

} // namespace qv::ui
