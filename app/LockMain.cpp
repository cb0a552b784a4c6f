#include "LockMain.h"

#include "IniFile.h"
#include "MsgBox.h"
#include "UnitDM.h"
#include "WindowKit.h"

#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv::lock {

QString iniPath() { return (DM_ADOConn ? DM_ADOConn->getApplicationPath() : QString()) + u"AutoLock.ini"_s; }

LockSettings read()
{
    LockSettings s;
    const QString path = iniPath();
    s.fileExists = QFile::exists(path);
    const qv::IniFile ini(path);
    s.on = ini.readBool(u"IsLock"_s, u"IsNeedLock"_s, false);
    s.minutes = ini.readInteger(u"AutoLock"_s, u"AutoMin"_s, 1);
    return s;
}

bool write(bool on, int minutes)
{
    qv::IniFile ini(iniPath());
    if (!ini.writeBool(u"IsLock"_s, u"IsNeedLock"_s, on))
        return false;
    return !on || ini.writeInteger(u"AutoLock"_s, u"AutoMin"_s, minutes);
}

} // namespace qv::lock

TFLockMain::TFLockMain(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"FLockMain"_s);
    setWindowTitle(u"锁定界面设置"_s);
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowMinMaxButtonsHint) |
                   Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);

    RB_lock = qv::ui::make<QRadioButton>(this, "RB_lock");
    SE_Lock = qv::ui::make<QSpinBox>(this, "SE_Lock");
    SE_Lock->setRange(1, 9999);
    SE_Lock->setValue(1);
    RB_noLock = qv::ui::make<QRadioButton>(this, "RB_noLock", u"关闭自动锁定界面功能"_s);
    RB_noLock->setChecked(true);
    BB_OK = qv::ui::make<QPushButton>(this, "BB_OK", u"确定(&O)"_s);
    BB_close = qv::ui::make<QPushButton>(this, "BB_close", u"关闭(&C)"_s);
    BB_OK->setDefault(true);

    auto* first = new QHBoxLayout;
    first->addWidget(RB_lock);
    first->addWidget(new QLabel(u"默认离开"_s, this));
    first->addWidget(SE_Lock);
    first->addWidget(new QLabel(u"分钟后自动锁定界面"_s, this));
    first->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BB_OK);
    buttons->addWidget(BB_close);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(20, 16, 20, 12);
    v->addLayout(first);
    v->addWidget(RB_noLock);
    v->addSpacing(8);
    v->addLayout(buttons);

    connect(BB_OK, &QPushButton::clicked, this, &TFLockMain::BB_OKClick);
    connect(BB_close, &QPushButton::clicked, this, &QDialog::reject);

    const auto s = qv::lock::read();
    SE_Lock->setValue(s.minutes);
    (s.on ? RB_lock : RB_noLock)->setChecked(true);
}

void TFLockMain::BB_OKClick()
{
    qv::lock::write(RB_lock->isChecked(), SE_Lock->value());
    qv::messageBox(this, u"设置完成！"_s, u"提示"_s, qv::MbIcon::Information);
    accept();
}
