#include "MainUnit.h"

#include "MsgBox.h"
#include "UnitDM.h"
#include "WinMessages.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QVBoxLayout>

TFMainFrm* FMainFrm = nullptr;

TFMainFrm::TFMainFrm(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FMainFrm"));
    if (!FMainFrm)
        FMainFrm = this;
    const QString title = DM_ADOConn && !DM_ADOConn->getTitleName().isEmpty() ? DM_ADOConn->getTitleName()
                                                                               : TDM_ADOConn::getSOFTNAME();
    setWindowTitle(title);
    resize(960, 640);

    auto* menu = menuBar()->addMenu(QStringLiteral("系统(&S)"));
    auto* exitAction = menu->addAction(QStringLiteral("退出系统(&X)"));
    exitAction->setObjectName(QStringLiteral("N_exit"));
    connect(exitAction, &QAction::triggered, this, &TFMainFrm::N_exitClick);

    auto* central = new QWidget(this);
    auto* v = new QVBoxLayout(central);
    auto* welcome = new QLabel(QStringLiteral("欢迎使用 ") + TDM_ADOConn::getSOFTNAME(), central);
    welcome->setObjectName(QStringLiteral("lblWelcome"));
    QFont f = welcome->font();
    f.setPointSize(18);
    welcome->setFont(f);
    welcome->setAlignment(Qt::AlignCenter);
    lblWaitSms = new QLabel(QStringLiteral("待发短信(0)"), central);
    lblWaitSms->setObjectName(QStringLiteral("lblWaitSms"));
    v->addStretch();
    v->addWidget(welcome);
    v->addWidget(lblWaitSms, 0, Qt::AlignCenter);
    v->addStretch();
    setCentralWidget(central);

    SB_Main = statusBar();
    SB_Main->setObjectName(QStringLiteral("SB_Main"));
    m_panel0 = new QLabel(SB_Main);
    m_panelUser = new QLabel(QStringLiteral("当前用户：") + getUserName(), SB_Main);
    SB_Main->addWidget(m_panel0, 1);
    SB_Main->addPermanentWidget(m_panelUser);
    if (DM_ADOConn)
        DM_ADOConn->SetCustomChange(true);
}

TFMainFrm::~TFMainFrm()
{
    if (FMainFrm == this)
        FMainFrm = nullptr;
}

QString TFMainFrm::getUserName() const { return DM_ADOConn ? DM_ADOConn->GetLogUserName() : QString(); }

void TFMainFrm::setStatusPanel0(const QString& text) { m_panel0->setText(text); }

bool TFMainFrm::event(QEvent* e)
{
    if (qv::isMessage(e, qv::WM_QV_DEVICE_STATUS)) {
        const auto* m = static_cast<qv::WinMessageEvent*>(e);
        const QString text = m->payload.toString();
        setStatusPanel0(text);
        if (m->wParam == 1)
            SB_Main->setToolTip(text);
        return true;
    }
    return QMainWindow::event(e);
}

void TFMainFrm::N_exitClick()
{
    if (!qv::askYesNo(QStringLiteral("确定要退出吗？"), this))
        return;
    m_exiting = true;
    // ends the message loop without asking the other windows; the start-up destroys them
    QCoreApplication::exit(0);
}

void TFMainFrm::closeEvent(QCloseEvent* e)
{
    if (m_exiting) {
        e->accept();
        return;
    }
    e->ignore();
    N_exitClick();
}
