/*
 * Keeps the automatic lock's switch and minutes in an ini file and edits them in a modal dialog.
 * The dialog's constructor builds the controls and fills them from read(); OK passes them to
 * write() and accepts. No timer is touched here: the main window calls read() again after an
 * accepted dialog, and that puts new settings into effect.
 */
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

// The name is appended as is, so the application path must end with a separator; without a data
// module the file is looked for in the working directory.
QString iniPath() { return (DM_ADOConn ? DM_ADOConn->getApplicationPath() : QString()) + u"AutoLock.ini"_s; }

LockSettings read()
{
    LockSettings s;
    const QString path = iniPath();
    // Kept apart from on, which is false both for a missing file and for one that says off; the
    // main window leaves its idle threshold alone when the file is missing.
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
    // Switching off leaves the stored AutoMin, so the dialog still offers the earlier minutes
    // later.
    return !on || ini.writeInteger(u"AutoLock"_s, u"AutoMin"_s, minutes);
}

} // namespace qv::lock

struct TFLockMain::Controls {
    QRadioButton* RB_lock = nullptr;
    QRadioButton* RB_noLock = nullptr;
    QSpinBox* SE_Lock = nullptr;
    QPushButton* BB_OK = nullptr;
    QPushButton* BB_close = nullptr;
};

TFLockMain::~TFLockMain() = default;

TFLockMain::TFLockMain(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    setObjectName(u"FLockMain"_s);
    setWindowTitle(u"锁定界面设置"_s);
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowMinMaxButtonsHint) |
                   Qt::WindowCloseButtonHint);
    // exec() deletes the dialog as it returns, so create it with new and don't touch the pointer
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);

    d->RB_lock = qv::ui::make<QRadioButton>(this, "RB_lock");
    d->SE_Lock = qv::ui::make<QSpinBox>(this, "SE_Lock");
    d->SE_Lock->setRange(1, 9999);
    d->SE_Lock->setValue(1);
    d->RB_noLock = qv::ui::make<QRadioButton>(this, "RB_noLock", u"关闭自动锁定界面功能"_s);
    d->RB_noLock->setChecked(true);
    d->BB_OK = qv::ui::make<QPushButton>(this, "BB_OK", u"确定(&O)"_s);
    d->BB_close = qv::ui::make<QPushButton>(this, "BB_close", u"关闭(&C)"_s);
    d->BB_OK->setDefault(true);

    auto* first = new QHBoxLayout;
    first->addWidget(d->RB_lock);
    first->addWidget(new QLabel(u"默认离开"_s, this));
    first->addWidget(d->SE_Lock);
    first->addWidget(new QLabel(u"分钟后自动锁定界面"_s, this));
    first->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(d->BB_OK);
    buttons->addWidget(d->BB_close);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(20, 16, 20, 12);
    v->addLayout(first);
    v->addWidget(d->RB_noLock);
    v->addSpacing(8);
    v->addLayout(buttons);

    connect(d->BB_OK, &QPushButton::clicked, this, &TFLockMain::BB_OKClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::reject);

    const auto s = qv::lock::read();
    // The spin box range clamps this: an AutoMin of 0 shows as 1, 20000 as 9999.
    d->SE_Lock->setValue(s.minutes);
    (s.on ? d->RB_lock : d->RB_noLock)->setChecked(true);
}

void TFLockMain::BB_OKClick()
{
    qv::lock::write(d->RB_lock->isChecked(), d->SE_Lock->value());
    qv::messageBox(this, u"设置完成！"_s, u"提示"_s, qv::MbIcon::Information);
    accept();
}
