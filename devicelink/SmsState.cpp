#include "SmsState.h"

#include "PhoneUdpLink.h"

#include <QCloseEvent>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TFSmsState* FSmsState = nullptr;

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
    PhoneLink = new TPhoneUdpLink(this);
    connect(PhoneLink, &TPhoneUdpLink::logLine, LB_result, [this](const QString& line) { LB_result->addItem(line); });
    PhoneLink->LoadMobileHis();
    refreshGrid();
}

TFSmsState::~TFSmsState()
{
    if (PhoneLink->wlanReady())
        PhoneLink->ByeToMobile();
    PhoneLink->StopService();
    PhoneLink->SaveMobileHis();
    if (FSmsState == this)
        FSmsState = nullptr;
}

void TFSmsState::refreshGrid() {}

TOnlineMobileTable& TFSmsState::kMT_OnlineMobile() { return PhoneLink->kMT_OnlineMobile; }

bool TFSmsState::GetMobileHandOk() const { return PhoneLink->GetMobileHandOk(); }

void TFSmsState::HandToMobile() { PhoneLink->HandToMobile(); }

bool TFSmsState::DirectDialWifi(const QString& AMobileName, const QString& ANum)
{
    return PhoneLink->DirectDialWifi(AMobileName, ANum);
}

void TFSmsState::SetDialupHandle(QObject* ADialFrmHandle) { PhoneLink->SetDialupHandle(ADialFrmHandle); }

void TFSmsState::closeEvent(QCloseEvent* e)
{
    e->ignore();
    hide();
}
