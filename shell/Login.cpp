#include "Login.h"

#include "Db.h"
#include "MsgBox.h"
#include "UnitDM.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QVBoxLayout>

TFLogin::TFLogin(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FLogin"));
    setWindowTitle(QStringLiteral("系统登录"));
    auto* form = new QFormLayout;
    cbbUser = new QComboBox(this);
    cbbUser->setObjectName(QStringLiteral("cbbUser"));
    edtPass = new QLineEdit(this);
    edtPass->setObjectName(QStringLiteral("edtPass"));
    edtPass->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("用户名："), cbbUser);
    form->addRow(QStringLiteral("密  码："), edtPass);
    BB_OK = new QPushButton(QStringLiteral("确定(&O)"), this);
    BB_OK->setObjectName(QStringLiteral("BB_OK"));
    BB_OK->setDefault(true);
    BB_Cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    BB_Cancel->setObjectName(QStringLiteral("BB_Cancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BB_OK);
    buttons->addWidget(BB_Cancel);
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addLayout(buttons);
    connect(BB_OK, &QPushButton::clicked, this, &TFLogin::BB_OKClick);
    connect(BB_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    loadUsers();
}

void TFLogin::loadUsers()
{
    if (!DM_ADOConn)
        return;
    try {
        QSqlQuery q = qv::db::run(DM_ADOConn->ADOConn(), QStringLiteral("select User_Id, user_name from S_User order by User_Id"));
        while (q.next())
            cbbUser->addItem(q.value(1).toString(), q.value(0));
    } catch (const qv::db::DbError& e) {
        qv::hintError(e.text(), this);
    }
}

void TFLogin::BB_OKClick()
{
    if (cbbUser->currentIndex() < 0) {
        qv::hintWarning(QStringLiteral("请选择用户！"), this);
        return;
    }
    if (DM_ADOConn)
        DM_ADOConn->SetLogUserName(cbbUser->currentText());
    accept();
}
