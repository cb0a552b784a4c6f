#include "EditComapny.h"

#include "About.h"
#include "Db.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "Statement.h"
#include "UnitDM.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSqlQuery>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv::company {

namespace {
const qv::db::Statement kRead{"company.read",
                              u"select CompanyName, CompanyTel, CompanyFax, StrDef1, CompanyAddress, CompanyRemark "
                              u"from S_CompanyName limit 1"};
const qv::db::Statement kCount{"company.count", u"select count(*) from S_CompanyName"};
const qv::db::Statement kUpdate{"company.update",
                                u"update S_CompanyName set CompanyName = ?, CompanyTel = ?, CompanyFax = ?, StrDef1 = ?, "
                                u"CompanyAddress = ?, CompanyRemark = ?"};
const qv::db::Statement kInsert{"company.insert",
                                u"insert into S_CompanyName (CompanyName, CompanyTel, CompanyFax, StrDef1, "
                                u"CompanyAddress, CompanyRemark) values (?, ?, ?, ?, ?, ?)"};
} // namespace

CompanyRecord read(const QSqlDatabase& db)
{
    CompanyRecord r;
    QSqlQuery q = qv::db::run(db, kRead);
    if (!q.next())
        return r;
    r.name = q.value(0).toString();
    r.tel = q.value(1).toString();
    r.fax = q.value(2).toString();
    r.email = q.value(3).toString();
    r.address = q.value(4).toString();
    r.remark = q.value(5).toString();
    return r;
}

void save(const QSqlDatabase& db, const CompanyRecord& r)
{
    const QVariantList values{r.name, r.tel, r.fax, r.email, r.address, r.remark};
    qv::db::Transaction t(db);
    if (qv::db::scalar(db, kCount).toInt() > 0)
        qv::db::run(db, kUpdate, values);
    else
        qv::db::run(db, kInsert, values);
    t.commit();
}

void registerCompanyOpeners()
{
    qv::registerOpener(u"TFEditComapny"_s, [](QWidget* parent, const QVariantMap&) -> QWidget* {
        qv::ui::Modal<TFEditComapny> d(parent);
        d.exec();
        return nullptr;
    });
    qv::registerOpener(u"TFabout"_s, [](QWidget* parent, const QVariantMap&) -> QWidget* {
        qv::ui::Modal<TFabout> d(parent);
        d.exec();
        return nullptr;
    });
}

} // namespace qv::company

TFEditComapny::TFEditComapny(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"FEditComapny"_s);
    setWindowTitle(u"公司名称编辑"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(460, 0);

    DBE_CompanyName = qv::ui::make<QLineEdit>(this, "DBE_CompanyName");
    DBE_CompanyTel = qv::ui::make<QLineEdit>(this, "DBE_CompanyTel");
    DBE_CompanyFax = qv::ui::make<QLineEdit>(this, "DBE_CompanyFax");
    DBE_StrDef1 = qv::ui::make<QLineEdit>(this, "DBE_StrDef1");
    DBE_CompanyAddress = qv::ui::make<QLineEdit>(this, "DBE_CompanyAddress");
    DBE_CompanyRemark = qv::ui::make<QLineEdit>(this, "DBE_CompanyRemark");
    for (QLineEdit* e : {DBE_CompanyName, DBE_CompanyTel, DBE_CompanyFax, DBE_StrDef1, DBE_CompanyAddress,
                         DBE_CompanyRemark})
        e->setMaxLength(255);
    BB_save = qv::ui::make<QPushButton>(this, "BB_save", u"保存(&S)"_s);
    BB_close = qv::ui::make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);
    BB_save->setAutoDefault(false);
    BB_close->setAutoDefault(false);

    auto* form = new QFormLayout;
    form->addRow(u"公司名称"_s, DBE_CompanyName);
    form->addRow(u"电话"_s, DBE_CompanyTel);
    form->addRow(u"传真"_s, DBE_CompanyFax);
    form->addRow(u"电子邮件"_s, DBE_StrDef1);
    form->addRow(u"公司地址"_s, DBE_CompanyAddress);
    form->addRow(u"备注"_s, DBE_CompanyRemark);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BB_save);
    buttons->addWidget(BB_close);
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addLayout(buttons);

    connect(BB_save, &QPushButton::clicked, this, &TFEditComapny::BB_saveClick);
    connect(BB_close, &QPushButton::clicked, this, &QDialog::reject);

    try {
        const auto r = qv::company::read(qv::programDb());
        DBE_CompanyName->setText(r.name);
        DBE_CompanyTel->setText(r.tel);
        DBE_CompanyFax->setText(r.fax);
        DBE_StrDef1->setText(r.email);
        DBE_CompanyAddress->setText(r.address);
        DBE_CompanyRemark->setText(r.remark);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcShell, this, QString(), e);
    }
}

void TFEditComapny::BB_saveClick()
{
    qv::company::CompanyRecord r;
    r.name = DBE_CompanyName->text();
    r.tel = DBE_CompanyTel->text();
    r.fax = DBE_CompanyFax->text();
    r.email = DBE_StrDef1->text();
    r.address = DBE_CompanyAddress->text();
    r.remark = DBE_CompanyRemark->text();
    try {
        qv::company::save(qv::programDb(), r);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcShell, this, u"无法保存。"_s, e);
        return;
    }
    qv::messageBox(this, u"保存完成！"_s, u"提示"_s, qv::MbIcon::Information);
    if (DM_ADOConn)
        DM_ADOConn->setTitleName(r.name);
    accept();
}

void TFEditComapny::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!e->spontaneous() && DM_ADOConn)
        DM_ADOConn->checkNotice();
}
