/*
 * Two small dialogs for goods types: one edits a type's parent, name and number and saves it, the
 * other lets the user choose a type from a tree. The editor holds the type as it was given in
 * m_type and builds the changed one as a copy when OK is clicked, so the save can receive both.
 * The chooser works on a tree loaded by its caller and runs no query; it leaves the chosen id and
 * name in its members before accepting.
 */
#include "GoodsTypeDialogs.h"

#include "Db.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "WindowKit.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// A type id below 0 means a new type; BB_OKClick tells the two cases apart by it.
TFNewEditGoodsType::TFNewEditGoodsType(QWidget* parent, const QString& caption, const qv::goods::TypeRecord& t)
    : QDialog(parent), m_type(t)
{
    using qv::ui::make;
    setObjectName(u"FNewEditGoodsType"_s);
    setWindowTitle(caption);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    cbParent = make<QComboBox>(this, "cbParent");
    edtName = make<QLineEdit>(this, "edtName");
    edtNo = make<QLineEdit>(this, "edtNo");
    edtName->setMaxLength(20);
    edtNo->setMaxLength(20);
    auto* ok = make<QPushButton>(this, "BB_OK", u"确定(&O)"_s);
    auto* cancel = make<QPushButton>(this, "BB_cancel", u"取消(&C)"_s);
    ok->setDefault(true);
    QList<qv::goods::ParentChoice> parents;
    try {
        parents = qv::goods::parentChoices(qv::programDb(), t.id);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, QString(), e);
    }
    for (const auto& p : parents)
        cbParent->addItem(p.name, p.id);
    // findData gives -1 when the stored parent is not among the choices. The first entry is then
    // selected instead of none.
    cbParent->setCurrentIndex(qMax(0, cbParent->findData(t.parentId)));
    edtName->setText(t.name);
    edtNo->setText(t.typeNo);
    auto* form = new QFormLayout;
    form->addRow(u"上级类别"_s, cbParent);
    form->addRow(u"类别名称"_s, edtName);
    auto* no = new QHBoxLayout;
    no->addWidget(edtNo, 1);
    no->addWidget(new QLabel(u"(注：排序用）"_s, this));
    form->addRow(u"编号"_s, no);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &TFNewEditGoodsType::BB_OKClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Checks the name first, then the chosen parent, then saves. A failure at any of these steps
// leaves the dialog open with the user's entries.
void TFNewEditGoodsType::BB_OKClick()
{
    if (edtName->text().trimmed().isEmpty()) {
        qv::hintWarning(u"请输入类别名称！"_s, this);
        edtName->setFocus();
        return;
    }
    // Work on a copy: m_type must keep the original values for the save and for another try after
    // a failure.
    qv::goods::TypeRecord t = m_type;
    t.parentId = cbParent->currentData().toInt();
    t.name = edtName->text().trimmed();
    t.typeNo = edtNo->text().trimmed();
    const QString refusal = qv::goods::typeParentRefusal(qv::programDb(), t);
    if (!refusal.isEmpty()) {
        qv::hintWarning(refusal, this);
        return;
    }
    try {
        // An existing type is passed with its original values, a new one with nullopt as it has
        // none.
        qv::goods::saveGoodsType(qv::programDb(), t, m_type.id >= 0 ? std::optional(m_type) : std::nullopt);
    } catch (const qv::db::DbError& e) {
        if (m_type.id >= 0)
            qv::hintWarning(u"修改失败！\r\n"_s + e.text(), this);
        else
            qv::reportError(lcGoods, this, QString(), e);
        return;
    }
    // Replaced only once the save has succeeded.
    m_type = t;
    accept();
}

// Shows two levels of types below a root entry. Every item carries its type id in Qt::UserRole,
// with 0 for the root.
TFSelectGoodsType::TFSelectGoodsType(QWidget* parent, const qv::goods::TypeTree& tree) : QDialog(parent)
{
    setObjectName(u"FSelectGoodsType"_s);
    setWindowTitle(u"请选择商品类别"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(300, 400);
    TV_ClassLevel = qv::ui::make<QTreeWidget>(this, "TV_ClassLevel");
    TV_ClassLevel->setHeaderHidden(true);
    auto* root = new QTreeWidgetItem(TV_ClassLevel, {u"所有商品类别"_s});
    root->setData(0, Qt::UserRole, 0);
    for (const auto& t : tree.top) {
        auto* a = new QTreeWidgetItem(root, {t.name});
        a->setData(0, Qt::UserRole, t.id);
        for (const auto& c : t.children)
            (new QTreeWidgetItem(a, {c.name}))->setData(0, Qt::UserRole, c.id);
    }
    // Comes after the loops because it opens the items that exist at this moment.
    TV_ClassLevel->expandAll();
    auto* v = new QVBoxLayout(this);
    v->addWidget(TV_ClassLevel);
    connect(TV_ClassLevel, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // The root is the one item without a parent, so this test refuses "all types" and lets
        // both levels below it be chosen.
        if (!item->parent()) {
            qv::hintWarning(u"请选择商品类别！"_s, this);
            return;
        }
        m_id = item->data(0, Qt::UserRole).toInt();
        m_name = item->text(0);
        accept();
    });
}
