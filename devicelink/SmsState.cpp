#include "SmsState.h"

#include <QCloseEvent>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TFSmsState* FSmsState = nullptr;

const TOnlineMobiles::Row* TOnlineMobiles::Locate(const QString& equip) const
{
    for (const Row& r : m_rows)
        if (r.MOBILEEQUIP == equip)
            return &r;
    return nullptr;
}

TFSmsState::TFSmsState(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FSmsState"));
    setWindowTitle(QStringLiteral("待发箱"));
    if (!FSmsState)
        FSmsState = this;
    BB_DealSms = new QPushButton(QStringLiteral("开始发送"), this);
    BB_DealSms->setObjectName(QStringLiteral("BB_DealSms"));
    BB_stop = new QPushButton(QStringLiteral("停止发送"), this);
    BB_stop->setObjectName(QStringLiteral("BB_stop"));
    LB_result = new QListWidget(this);
    LB_result->setObjectName(QStringLiteral("LB_result"));
    auto* v = new QVBoxLayout(this);
    v->addWidget(LB_result);
    v->addWidget(BB_DealSms);
    v->addWidget(BB_stop);
    refreshGrid();
}

TFSmsState::~TFSmsState()
{
    if (FSmsState == this)
        FSmsState = nullptr;
}

void TFSmsState::refreshGrid() {}

void TFSmsState::HandToMobile()
{
    m_handOk = false;
    kMT_OnlineMobile.Lock();
    kMT_OnlineMobile.clear();
    kMT_OnlineMobile.Unlock();
    LB_result->addItem(QStringLiteral("手机类型没有选择Wifi或者PC没有连接路由器，无法通过Wifi方式握手。"));
}

bool TFSmsState::DirectDialWifi(const QString& AMobileName, const QString& ANum)
{
    Q_UNUSED(ANum);
    kMT_OnlineMobile.Lock();
    const bool found = kMT_OnlineMobile.Locate(AMobileName) != nullptr;
    kMT_OnlineMobile.Unlock();
    return found;
}

void TFSmsState::closeEvent(QCloseEvent* e)
{
    e->ignore();
    hide();
}
