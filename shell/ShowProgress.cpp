#include "ShowProgress.h"

#include "Db.h"
#include "GridExport.h"
#include "GridKit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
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

bool exportRowsWithProgress(QWidget* owner, const qv::grid::SqlPageModel& model,
                            const QList<qv::grid::Column>& columns, const QString& path, const QString& prompt,
                            qv::LogArea area)
{
    qv::grid::ExportOptions o;
    o.sheetName = QStringLiteral("客户资料");
    return exportRowsWithProgress(owner, model, columns, path, prompt, area, o);
}

bool exportRowsWithProgress(QWidget* owner, const qv::grid::SqlPageModel& model,
                            const QList<qv::grid::Column>& columns, const QString& path, const QString& prompt,
                            qv::LogArea area, const qv::grid::ExportOptions& options)
{
    QPointer<TfrmShowProgress> box = new TfrmShowProgress(owner);
    box->setWindowTitle(QStringLiteral("导出"));
    box->STtitle->setText(prompt);
    box->PB_status->setRange(0, qMax(1, model.rowCount()));
    box->Bcancel->setEnabled(true);
    box->show();
    bool done = false;
    try {
        done = qv::grid::exportRows(model, columns, path, [&](int n, int) { return box && !box->stepTo(n); }, options);
    } catch (const qv::grid::ExportError& e) {
        qv::reportError(area, owner, QStringLiteral("导出失败。"), e.text());
    } catch (const qv::db::DbError& e) {
        qv::reportError(area, owner, QStringLiteral("导出失败。"), e);
    }
    delete box.data();
    return done;
}
