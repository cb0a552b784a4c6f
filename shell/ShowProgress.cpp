#include "ShowProgress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TfrmShowProgress::TfrmShowProgress(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmShowProgress"));
    setModal(false);
    setCursor(Qt::WaitCursor);
    setMinimumWidth(360);

    STtitle = new QLabel(QStringLiteral("正在检查短消息，请稍候..."), this);
    STtitle->setObjectName(QStringLiteral("STtitle"));
    STprompt = new QLabel(this);
    STprompt->setObjectName(QStringLiteral("STprompt"));
    PB_status = new QProgressBar(this);
    PB_status->setObjectName(QStringLiteral("PB_status"));
    PB_status->setRange(0, 100);
    PB_status->setValue(0);
    PB_status->setTextVisible(false);
    Bcancel = new QPushButton(QStringLiteral("取消"), this);
    Bcancel->setObjectName(QStringLiteral("Bcancel"));
    Bcancel->setEnabled(false);
    Bcancel->setCursor(Qt::ArrowCursor);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Bcancel);
    auto* v = new QVBoxLayout(this);
    v->addWidget(STtitle);
    v->addWidget(STprompt);
    v->addWidget(PB_status);
    v->addLayout(buttons);

    connect(Bcancel, &QPushButton::clicked, this, &TfrmShowProgress::BcancelClick);
}

void TfrmShowProgress::BcancelClick() { gisCancel = true; }

void TfrmShowProgress::reject()
{
    if (Bcancel->isEnabled())
        Bcancel->click();
}

void TfrmShowProgress::closeEvent(QCloseEvent* e) { e->ignore(); }

void TfrmShowProgress::stepIt() { PB_status->setValue(qMin(PB_status->value() + 1, PB_status->maximum())); }

bool TfrmShowProgress::stepTo(int done)
{
    PB_status->setValue(qBound(PB_status->minimum(), done, PB_status->maximum()));
    setWindowTitle(QString::number(done) + QLatin1Char('/') + QString::number(PB_status->maximum()));
    QCoreApplication::processEvents();
    return gisCancel;
}
