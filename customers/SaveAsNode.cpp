/*
 * Lets the user pick a directory from a tree and confirm it as the target of a move; no customer
 * is moved here. The constructor loads the tree, a change of the current node copies its name and
 * id into two boxes, and the move button reads the id back from the hidden one. After a yes the id
 * is kept in m_chosen, and the customer list's module state gets it too when such a list owns the
 * dialog.
 */
#include "SaveAsNode.h"
#include "ProgramDb.h"

#include "Db.h"
#include "DirTree.h"
#include "DirectoryRules.h"
#include "MsgBox.h"
#include "Report.h"
#include "SearchPerson.h"
#include "UnitDM.h"
#include "WindowKit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {
} // namespace

struct TFSaveAsNode::Controls {
    TDirTree* DBTreeView1 = nullptr;
    QLineEdit* E_nodeName = nullptr;
    QLineEdit* E_classId = nullptr; // hidden: ClassId of the current node
    QPushButton* BB_move = nullptr;
    QPushButton* BB_exit = nullptr;
};

TFSaveAsNode::TFSaveAsNode(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FSaveAsNode"_s);
    setWindowTitle(u"请选择要移入的目录"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(360, 440);

    d->DBTreeView1 = make<TDirTree>(this, "DBTreeView1");
    d->DBTreeView1->setFolderIcons(true);
    d->E_nodeName = make<QLineEdit>(this, "E_nodeName");
    d->E_nodeName->setReadOnly(true);
    d->E_classId = make<QLineEdit>(this, "E_classId");
    d->E_classId->setVisible(false);
    d->BB_move = make<QPushButton>(this, "BB_move", u"移入(&M)"_s);
    d->BB_exit = make<QPushButton>(this, "BB_exit", u"退出(&X)"_s);

    auto* lay = new QVBoxLayout(this);
    lay->addWidget(d->DBTreeView1, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(u"要移入的目录："_s, this));
    row->addWidget(d->E_nodeName, 1);
    row->addWidget(d->E_classId);
    lay->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(d->BB_move);
    buttons->addWidget(d->BB_exit);
    lay->addLayout(buttons);

    connect(d->BB_move, &QPushButton::clicked, this, &TFSaveAsNode::BB_moveClick);
    connect(d->BB_exit, &QPushButton::clicked, this, &QDialog::close);
    connect(d->DBTreeView1, &QTreeWidget::currentItemChanged, this, [this] { currentChanged(); });

    try {
        const QString folder = DM_ADOConn ? DM_ADOConn->getApplicationPath() : QString();
        d->DBTreeView1->load(qv::customers::loadDirectories(qv::programDb(), qv::customers::treeSortedByName(folder)));
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, this, u"无法读取目录。"_s, e);
    }
    d->DBTreeView1->selectFirst();
    // A tree left empty by a failed load has no current item to signal, so this call brings the
    // two boxes in line with the tree either way.
    currentChanged();
}

TFSaveAsNode::~TFSaveAsNode() = default;

void TFSaveAsNode::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}

void TFSaveAsNode::currentChanged()
{
    const QTreeWidgetItem* item = d->DBTreeView1->currentItem();
    d->E_nodeName->setText(item ? item->text(0) : QString());
    // No item gives an empty text rather than "0": BB_moveClick's toInt then fails and the user is
    // asked to choose a directory.
    d->E_classId->setText(item ? QString::number(TDirTree::idOf(item)) : QString());
}

void TFSaveAsNode::BB_moveClick()
{
    bool ok = false;
    const int id = d->E_classId->text().trimmed().toInt(&ok);
    if (!ok) {
        qv::hintWarning(u"请选择要移入的目录。"_s, this);
        return;
    }
    if (!qv::askYesNo(u"确定要将所选记录移动到 "_s + d->E_nodeName->text() + u" 吗？"_s, this))
        return;
    m_chosen = id;
    // Under an owner of another type the module state keeps its earlier value, so such a caller
    // has to read chosen().
    if (qobject_cast<TFSearchPerson*>(parent()))
        TFSearchPerson::setGMoveNodeID(id);
    done(QDialog::Accepted);
}
