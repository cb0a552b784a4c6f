/*
 * Shows a modeless progress box for work that runs on the UI thread, and wraps the grid export in
 * one. The job drives the box through stepTo(), which processes pending events; a press of Cancel
 * is handled there and sets gisCancel, which stepTo() returns. Nothing is interrupted by force:
 * the job has to look at that result and stop by itself. While the box is shown it holds a
 * ModalScope on its parent, taken in showEvent and released in hideEvent.
 */
#include "ShowProgress.h"

#include "Db.h"
#include "GridExport.h"
#include "GridKit.h"
#include "ModalGuard.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

struct TfrmShowProgress::Controls {
    QLabel* STtitle = nullptr;
    QLabel* STprompt = nullptr;
    QProgressBar* PB_status = nullptr;
    QPushButton* Bcancel = nullptr;
    // while it is up the job runs below it on the stack, in the code of its owner: the
    // owner is not deleted under it, and its close presses 取消 (ModalGuard.h)
    std::unique_ptr<qv::ui::ModalScope> up;
};

// Defaulted here because unique_ptr needs the complete Controls to delete it. A box deleted while
// still shown gives up its ModalScope along with Controls.
TfrmShowProgress::~TfrmShowProgress() = default;

TfrmShowProgress::TfrmShowProgress(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      d(std::make_unique<Controls>())
{
    setObjectName(QStringLiteral("frmShowProgress"));
    setModal(false);
    setCursor(Qt::WaitCursor);
    setMinimumWidth(360);

    d->STtitle = new QLabel(QStringLiteral("正在检查短消息，请稍候..."), this);
    d->STtitle->setObjectName(QStringLiteral("STtitle"));
    d->STprompt = new QLabel(this);
    d->STprompt->setObjectName(QStringLiteral("STprompt"));
    d->PB_status = new QProgressBar(this);
    d->PB_status->setObjectName(QStringLiteral("PB_status"));
    d->PB_status->setRange(0, 100);
    d->PB_status->setValue(0);
    d->PB_status->setTextVisible(false);
    d->Bcancel = new QPushButton(QStringLiteral("取消"), this);
    d->Bcancel->setObjectName(QStringLiteral("Bcancel"));
    d->Bcancel->setEnabled(false);
    // The box itself shows the wait cursor; the button gets the arrow so that it looks clickable.
    d->Bcancel->setCursor(Qt::ArrowCursor);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(d->Bcancel);
    auto* v = new QVBoxLayout(this);
    v->addWidget(d->STtitle);
    v->addWidget(d->STprompt);
    v->addWidget(d->PB_status);
    v->addLayout(buttons);

    connect(d->Bcancel, &QPushButton::clicked, this, &TfrmShowProgress::BcancelClick);
}

void TfrmShowProgress::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A show event also comes when a minimised window is restored; the scope already held is then
    // kept.
    if (!d->up) {
        d->up = std::make_unique<qv::ui::ModalScope>(parentWidget());
        d->up->shownIn(this);
    }
}

void TfrmShowProgress::hideEvent(QHideEvent* e)
{
    QDialog::hideEvent(e);
    // A spontaneous hide comes from the window system, such as minimising. The job is still
    // running then, so the scope must stay.
    if (!e->spontaneous())
        d->up.reset();
}

void TfrmShowProgress::BcancelClick()
{
    gisCancel = true;
    emit cancelPressed();
}

void TfrmShowProgress::setTitle(const QString& text) { d->STtitle->setText(text); }

void TfrmShowProgress::setPrompt(const QString& text) { d->STprompt->setText(text); }

void TfrmShowProgress::setProgressRange(int minimum, int maximum) { d->PB_status->setRange(minimum, maximum); }

void TfrmShowProgress::setProgressValue(int value) { d->PB_status->setValue(value); }

void TfrmShowProgress::setCancelEnabled(bool on)
{
    m_cancelAllowed = on;
    d->Bcancel->setEnabled(on);
}

// QDialog::reject() is deliberately not called, as it would hide the box while the job still runs.
void TfrmShowProgress::reject()
{
    if (m_cancelAllowed)
        BcancelClick();
}

void TfrmShowProgress::closeEvent(QCloseEvent* e) { e->ignore(); }

// QProgressBar ignores a value outside its range, so the step is capped at the maximum.
void TfrmShowProgress::stepIt() { d->PB_status->setValue(qMin(d->PB_status->value() + 1, d->PB_status->maximum())); }

bool TfrmShowProgress::stepTo(int done)
{
    d->PB_status->setValue(qBound(d->PB_status->minimum(), done, d->PB_status->maximum()));
    setWindowTitle(QString::number(done) + QLatin1Char('/') + QString::number(d->PB_status->maximum()));
    // Lets the click on Cancel and the repainting through; gisCancel is read only afterwards, so a
    // press handled here counts at once.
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
    // Events run during the export, and the owner could take its child box with it; the QPointer
    // then turns null.
    QPointer<TfrmShowProgress> box = new TfrmShowProgress(owner);
    box->setWindowTitle(QStringLiteral("导出"));
    box->setTitle(prompt);
    // A range of 0 to 0 would show a busy bar, so an empty model gets 0 to 1.
    box->setProgressRange(0, qMax(1, model.rowCount()));
    box->setCancelEnabled(true);
    box->show();
    bool done = false;
    try {
        // The callback answers whether to go on: false once the box is gone or Cancel was pressed.
        // If the export throws, done keeps its false.
        done = qv::grid::exportRows(model, columns, path, [&](int n, int) { return box && !box->stepTo(n); }, options);
    } catch (const qv::grid::ExportError& e) {
        qv::reportError(area, owner, QStringLiteral("导出失败。"), e.text());
    } catch (const qv::db::DbError& e) {
        qv::reportError(area, owner, QStringLiteral("导出失败。"), e);
    }
    // Deleting null does nothing, so a box that is already gone needs no test.
    delete box.data();
    return done;
}
