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

TFSaveAsNode::TFSaveAsNode(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    using qv::ui::make;
    setObjectName(u"FSaveAsNode"_s);
    setWindowTitle(u"请选择要移入的目录"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(360, 440);

    DBTreeView1 = make<TDirTree>(this, "DBTreeView1");
    DBTreeView1->setFolderIcons(true);
    E_nodeName = make<QLineEdit>(this, "E_nodeName");
    E_nodeName->setReadOnly(true);
    E_classId = make<QLineEdit>(this, "E_classId");
    E_classId->setVisible(false);
    BB_move = make<QPushButton>(this, "BB_move", u"移入(&M)"_s);
    BB_exit = make<QPushButton>(this, "BB_exit", u"退出(&X)"_s);

    auto* lay = new QVBoxLayout(this);
    lay->addWidget(DBTreeView1, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(u"要移入的目录："_s, this));
    row->addWidget(E_nodeName, 1);
    row->addWidget(E_classId);
    lay->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BB_move);
    buttons->addWidget(BB_exit);
    lay->addLayout(buttons);

    connect(BB_move, &QPushButton::clicked, this, &TFSaveAsNode::BB_moveClick);
    connect(BB_exit, &QPushButton::clicked, this, &QDialog::close);
    connect(DBTreeView1, &QTreeWidget::currentItemChanged, this, [this] { currentChanged(); });

    try {
        const QString folder = DM_ADOConn ? DM_ADOConn->getApplicationPath() : QString();
        DBTreeView1->load(qv::customers::loadDirectories(qv::programDb(), qv::customers::treeSortedByName(folder)));
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, this, u"无法读取目录。"_s, e);
    }
    DBTreeView1->selectFirst();
    currentChanged();
}

void TFSaveAsNode::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}

void TFSaveAsNode::currentChanged()
{
    const QTreeWidgetItem* item = DBTreeView1->currentItem();
    E_nodeName->setText(item ? item->text(0) : QString());
    E_classId->setText(item ? QString::number(TDirTree::idOf(item)) : QString());
}

bool TFSaveAsNode::handToOwner(QObject* owner, int classId)
{
    if (!owner)
        return false;
    const QString cls = QString::fromLatin1(owner->metaObject()->className()).toUpper();
    if (cls == u"TFSEARCHPERSON"_s) {
        TFSearchPerson::setGMoveNodeID(classId);
        return true;
    }
    // windows of other libraries take it through their invokable setGMoveNodeID
    if (cls == u"TFMANPERSON"_s || cls == u"TFSTATCUSTOMSALE"_s || cls == u"TFVIEWREPEAT"_s)
        return QMetaObject::invokeMethod(owner, "setGMoveNodeID", Q_ARG(int, classId));
    return false;
}

void TFSaveAsNode::BB_moveClick()
{
    bool ok = false;
    const int id = E_classId->text().trimmed().toInt(&ok);
    if (!ok) {
        qv::hintWarning(u"请选择要移入的目录。"_s, this);
        return;
    }
    if (!qv::askYesNo(u"确定要将所选记录移动到 "_s + E_nodeName->text() + u" 吗？"_s, this))
        return;
    if (parent()) {
        handToOwner(parent(), id);
        m_handed = true;
    }
    done(m_handed ? QDialog::Accepted : QDialog::Rejected);
}
