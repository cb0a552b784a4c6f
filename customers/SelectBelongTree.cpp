/*
 * Shows the directory tree with check boxes and turns a text of directory ids into ticks and back.
 * The constructor loads the tree, so SetBelongStr can tick nodes at once and GetBelongStr reads
 * them after the dialog closes. A mouse press inside the tree sets m_clicked, and that flag
 * decides whether OK accepts or rejects.
 */
#include "SelectBelongTree.h"
#include "ProgramDb.h"

#include "Db.h"
#include "DirTree.h"
#include "DirectoryRules.h"
#include "Report.h"
#include "UnitDM.h"
#include "WindowKit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

TFSelectBelongTree::TFSelectBelongTree(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    using qv::ui::make;
    setObjectName(u"FSelectBelongTree"_s);
    setWindowTitle(u"选择隶属目录"_s);
    resize(340, 440);

    DBTreeView1 = make<TDirTree>(this, "DBTreeView1");
    DBTreeView1->setCheckBoxes(true);
    // Mouse events of an item view arrive at its viewport, so a filter on the tree itself would
    // miss them.
    DBTreeView1->viewport()->installEventFilter(this);
    BB_ok = make<QPushButton>(this, "BB_ok", u"确定(&O)"_s);
    BB_exit = make<QPushButton>(this, "BB_exit", u"退出(&X)"_s);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(DBTreeView1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BB_ok);
    buttons->addWidget(BB_exit);
    lay->addLayout(buttons);
    connect(BB_ok, &QPushButton::clicked, this, &TFSelectBelongTree::BB_okClick);
    connect(BB_exit, &QPushButton::clicked, this, &QDialog::reject);

    // A database error is reported and goes no further, so the dialog still opens.
    try {
        const QString folder = DM_ADOConn ? DM_ADOConn->getApplicationPath() : QString();
        const QSqlDatabase db = qv::programDb();
        DBTreeView1->load(qv::customers::loadDirectories(db, qv::customers::treeSortedByName(folder)));
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, this, u"无法读取目录。"_s, e);
    }
    DBTreeView1->selectFirst();
}

bool TFSelectBelongTree::eventFilter(QObject* watched, QEvent* e)
{
    // A press counts even if it alters no tick. The event is passed on, so the tree still handles
    // it.
    if (watched == DBTreeView1->viewport() &&
        (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick))
        m_clicked = true;
    return QDialog::eventFilter(watched, e);
}

void TFSelectBelongTree::SetBelongStr(const QString& sBelong)
{
    const QList<int> ids = qv::customers::otherDirectoryIds(sBelong);
    const QSet<int> wanted(ids.cbegin(), ids.cend());
    // One directory can sit on several nodes. For ids 3 and 12 and nodes 3, 12, 3, the first two
    // are ticked and the last is skipped, so GetBelongStr gathers 3 once. Nodes already ticked are
    // not cleared here.
    QSet<int> ticked;
    for (QTreeWidgetItem* item : DBTreeView1->itemsInOrder()) {
        const int id = TDirTree::idOf(item);
        if (wanted.contains(id) && !ticked.contains(id)) {
            item->setCheckState(0, Qt::Checked);
            ticked.insert(id);
        }
    }
}

QString TFSelectBelongTree::GetBelongStr() const
{
    QList<int> ids;
    for (const QTreeWidgetItem* item : DBTreeView1->itemsInOrder())
        if (item->checkState(0) == Qt::Checked)
            ids.append(TDirTree::idOf(item));
    return qv::customers::otherDirectoryText(ids);
}

// Without a press in the tree OK ends as Rejected, which tells the opener to write nothing back.
void TFSelectBelongTree::BB_okClick() { done(m_clicked ? QDialog::Accepted : QDialog::Rejected); }
