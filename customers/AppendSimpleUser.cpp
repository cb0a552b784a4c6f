/*
 * Runs a short dialog that stores one new customer. The constructor builds the boxes and ties each
 * text box to its database column; AppendUser then starts an empty record, loads the directory
 * tree and preselects a directory, so it has to run before the dialog is shown. BB_saveClick
 * copies the boxes into a copy of that record, saves it and closes the dialog only when the save
 * succeeded. The record kept in m_record is what the caller reads the new id from afterwards.
 */
#include "AppendSimpleUser.h"

#include "BoxColumns.h"
#include "AppPaths.h"
#include "Clock.h"
#include "CustomerPlaces.h"
#include "Db.h"
#include "EditPerson.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "TextBox.h"
#include "WindowKit.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

using namespace Qt::StringLiterals;

TFAppendSimpleUser::TFAppendSimpleUser(QWidget* parent) : QDialog(parent)
{
    using qv::ui::make;
    setWindowTitle(u"录入新客户"_s);
    E_className = make<TDirTreeBox>(this, "E_className");
    DBE_name = make<QLineEdit>(this, "DBE_name");
    DBCB_sex = make<QComboBox>(this, "DBCB_sex");
    DBCB_sex->addItems({u"女"_s, u"男"_s, u"未知"_s});
    // Made editable before the text is cleared: an editable box takes any text, while a fixed list
    // would keep its first item and preset a sex nobody chose.
    DBCB_sex->setEditable(true);
    DBCB_sex->setCurrentText(QString());
    DBE_company = make<QLineEdit>(this, "DBE_company");
    DBE_address = make<QLineEdit>(this, "DBE_address");
    DBE_mobile = make<QLineEdit>(this, "DBE_mobile");
    DBE_tel = make<QLineEdit>(this, "DBE_tel");
    DBE_tel->setToolTip(u"可以填写多个电话号码和手机号，中间空格或者分号或者逗号分割即可。"_s);
    auto* save = make<QPushButton>(this, "BB_save", u"确定(&S)"_s);
    auto* close = make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);
    save->setAutoDefault(false);
    close->setAutoDefault(false);
    connect(save, &QPushButton::clicked, this, &TFAppendSimpleUser::BB_saveClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(u"所属目录"_s, E_className);
    form->addRow(u"姓名"_s, DBE_name);
    form->addRow(u"性别"_s, DBCB_sex);
    form->addRow(u"单位名称"_s, DBE_company);
    form->addRow(u"单位地址"_s, DBE_address);
    form->addRow(u"手机"_s, DBE_mobile);
    form->addRow(u"联系电话"_s, DBE_tel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(close);
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addLayout(buttons);
    resize(400, 300);
    // The filter sits on the input boxes only, so Enter on the two buttons is not caught by it.
    for (QWidget* w : std::initializer_list<QWidget*>{E_className, DBE_name, DBCB_sex, DBE_company, DBE_address,
                                                      DBE_mobile, DBE_tel})
        w->installEventFilter(this);
    // The captions bound here are collected again by BB_saveClick, so that a "too long" error
    // names the box as the user sees it.
    for (const auto& [box, column, caption] : {std::tuple<QWidget*, const char16_t*, const char16_t*>{
                                                   DBE_name, u"CustomName", u"姓名"},
                                               {DBCB_sex, u"CustomSex", u"性别"},
                                               {DBE_company, u"CustomCompany", u"单位名称"},
                                               {DBE_address, u"CompanyAddress", u"单位地址"},
                                               {DBE_mobile, u"mobileNo", u"手机"},
                                               {DBE_tel, u"ContactTel", u"联系电话"}})
        qv::ui::bindColumn(box, u"S_CustomInfo"_s, QString::fromUtf16(column), QString::fromUtf16(caption));
}

void TFAppendSimpleUser::AppendUser()
{
    // Starts from a blank record, so nothing from an earlier entry is carried over.
    m_record = {};
    m_record.curDate = QDateTime(qv::Clock::today(), QTime(0, 0));
    QList<qv::customers::Directory> dirs;
    try {
        dirs = qv::customers::loadDirectoryList(qv::programDb());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, this, u"无法读取客户目录。"_s, e);
    }
    // After a failed load the list is empty; the dialog still opens, but saving is refused until a
    // directory is selected.
    E_className->setDirectories(dirs);
    E_className->selectId(-1);
    bool unreadable = false;
    const int node = qv::customers::readDefaultNode(qv::programFolder() + u"nodeid.ini"_s, &unreadable);
    if (unreadable) {
        qv::showMessage(u"error code:006"_s, this);
        return;
    }
    // The stored default may name a directory that is gone, so it is selected only when its id is
    // in the loaded list.
    if (node >= 0 && std::any_of(dirs.begin(), dirs.end(), [node](const auto& d) { return d.id == node; }))
        E_className->selectId(node);
}

void TFAppendSimpleUser::BB_saveClick()
{
    const int node = E_className->selectedId();
    if (node <= 0) {
        qv::hintWarning(u"请选择所属目录。"_s, this);
        E_className->setFocus();
        return;
    }
    // Works on a copy: if the save throws, m_record and the id that customId() returns stay as
    // they were, and the user can correct the boxes and try again.
    qv::customers::CustomerRecord r = m_record;
    r.nodeId = node;
    r.customName = DBE_name->text();
    r.customSex = DBCB_sex->currentText();
    r.customCompany = DBE_company->text();
    r.companyAddress = DBE_address->text();
    r.mobileNo = DBE_mobile->text();
    r.contactTel = DBE_tel->text();
    try {
        qv::customers::appendSimpleCustomer(qv::programDb(), r, qv::ui::boundCaptions(this, u"S_CustomInfo"_s));
    } catch (const qv::db::DbError& e) {
        qv::showMessage(e.text(), this);
        return;
    }
    m_record = r;
    accept();
}

// Enter moves on to the next box, as Tab does; returning true consumes the key, so it never
// reaches the dialog's own Enter handling.
bool TFAppendSimpleUser::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(e)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}
