/*
 * The chooser loads one shared customer table, and each change of the search text runs
 * edtPYChange, which turns the text into a key, filters the table and hands the matching rows to
 * the list model. The model works on a bare pointer into that table, so m_all has to outlive the
 * rows it shows. Enter or Down in the search box moves to the list, Enter there accepts, and the
 * caller then reads GetSelectID.
 */
#include "QuickSCustom.h"

#include "Db.h"
#include "ProgramDb.h"
#include "Report.h"
#include "WindowKit.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFQuickSCustom::TFQuickSCustom(QWidget* parent) : QDialog(parent)
{
    using qv::ui::make;
    setWindowTitle(u"快速选择客户"_s);
    resize(460, 420);
    auto* hint = make<QLabel>(this, "lblHint", u"快速输入拼音简称（只能输入拼音简称或者客户编号，不能输入汉字）"_s);
    hint->setWordWrap(true);
    edtPY = make<QLineEdit>(this, "edtPY");
    edtPY->setPlaceholderText(u"快速输入拼音简称"_s);
    DBGridEh1 = make<QTableView>(this, "DBGridEh1");
    m_list = new qv::quick::ListModel(this);
    m_list->setObjectName(u"kmt_List"_s);
    DBGridEh1->setModel(m_list);
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->verticalHeader()->hide();
    DBGridEh1->verticalHeader()->setDefaultSectionSize(20);
    using M = qv::quick::ListModel;
    // Hiding a column leaves the column numbers as they are, so the widths below and the index in
    // edtPYChange still use the model's own constants.
    for (int c : {M::NAMEPY, M::COMPANYPY, M::CUSTOMID, M::MOBILENO, M::CONTACTTEL, M::CUSTOMQQ})
        DBGridEh1->setColumnHidden(c, true);
    DBGridEh1->setColumnWidth(M::CUSTOMNAME, 100);
    DBGridEh1->setColumnWidth(M::CUSTOMCOMPANY, 150);
    DBGridEh1->setColumnWidth(M::CUSTOMCITY, 70);
    DBGridEh1->setColumnWidth(M::CUSTOMNO, 90);
    lblCount = make<QLabel>(this, "lblCount", u"记录数：0"_s);
    auto* v = new QVBoxLayout(this);
    v->addWidget(hint);
    v->addWidget(edtPY);
    v->addWidget(DBGridEh1, 1);
    v->addWidget(lblCount);

    try {
        m_all = qv::quick::sharedTable(qv::programDb());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcSales, this, u"无法读取客户。"_s, e);
        // m_all must not stay null, because edtPYChange dereferences it right below.
        m_all = std::make_shared<qv::quick::Table>();
    }
    // Runs once by hand, since textChanged is connected only afterwards and would not fire for the
    // empty box.
    edtPYChange();
    connect(edtPY, &QLineEdit::textChanged, this, &TFQuickSCustom::edtPYChange);
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, [this] { accept(); });
    edtPY->installEventFilter(this);
    DBGridEh1->installEventFilter(this);
}

// The model is a child of the dialog and is deleted only by the QObject base, after m_all has
// already been released.
TFQuickSCustom::~TFQuickSCustom()
{
    // the view lets go of the rows before the table they point into
    m_list->setRows(nullptr, {});
}

void TFQuickSCustom::edtPYChange()
{
    const QString key = qv::quick::keyOf(edtPY->text());
    m_list->setRows(m_all.get(), qv::quick::filterByInitialsOrNumber(*m_all, key));
    // The first match becomes current, so typing a key and pressing Enter twice chooses it without
    // the mouse.
    if (m_list->rowCount() > 0)
        DBGridEh1->setCurrentIndex(m_list->index(0, qv::quick::ListModel::CUSTOMNAME));
    lblCount->setText(u"记录数：%1"_s.arg(m_list->rowCount()));
}

int TFQuickSCustom::GetSelectID() const
{
    const QModelIndex cur = DBGridEh1->currentIndex();
    if (!cur.isValid())
        return -1;
    return m_list->customIdAt(cur.row());
}

bool TFQuickSCustom::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(e)->key();
        if (watched == edtPY && (k == Qt::Key_Down || k == Qt::Key_Return || k == Qt::Key_Enter)) {
            DBGridEh1->setFocus();
            return true;
        }
        if (watched == DBGridEh1 && (k == Qt::Key_Return || k == Qt::Key_Enter)) {
            // This accepts even when nothing matches; GetSelectID then returns -1, which is why
            // the caller tests for an id above 0.
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}
