// The outbox of the device window: its grid and menu, the counts, the start and
#include "SmsOpenings.h"
// stop of a send run, the pauses and the timed send. The rules and SQL are in
// SmsOutbox, the loops in SmsSendLoop.
#include "SmsState_p.h"
#include "ProgramDb.h"

#include "AppPaths.h"
#include "BlueLink.h"
#include "ChangedRow.h"
#include "Clock.h"
#include "Db.h"
#include "EventWait.h"
#include "GridKit.h"
#include "MainFrameHooks.h"
#include "MsgBox.h"
#include "Report.h"
#include "UnitDM.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QTextCursor>
#include <QThread>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>

#include <utility>

using namespace Qt::StringLiterals;
namespace sms = qv::sms;

namespace {


QString pacingFile() { return qv::programFolder() + u"SmsCount.xml"_s; }

} // namespace

// Called once the widgets in d exist. Creates the loop host and the run mark that later runs use,
// sets up the grid and its menu, connects the controls and finally fills in the saved pacing.
void TFSmsState::buildOutbox()
{
    m_loopHost = std::make_unique<LoopHost>(this);
    m_runMark = sms::newRunMark(qv::Clock::now());

    auto* model = d->DBGE_wait->model();
    model->setColumns({
        {u"NodeName"_s, u"所属目录"_s, 90},
        {u"CustomName"_s, u"姓名"_s, 70},
        {u"MobileType"_s, u"类型"_s, 50},
        {u"MobileNo"_s, u"手机号码"_s, 100},
        {u"SmsInfo"_s, u"短信内容"_s, 310},
        {u"cur_time"_s, u"短信时间"_s, 150},
        {u"whoSend"_s, u"发送方"_s, 70},
    });
    // The row id ties the grid to the rest of the window: the duplicate colouring, the deletions
    // and the edit window all identify a message by readySmsId, not by its row number.
    model->setKeyField(u"readySmsId"_s);
    d->DBGE_wait->applyColumns();
    // Reads duplicateIds whenever a row is styled. Changing that set alone repaints nothing, which
    // is why rebuildDuplicates ends with restyle().
    model->setRowStyler([this](const qv::grid::Row& r) {
        qv::grid::RowStyle st;
        st.background = palette().color(QPalette::Base);
        st.text = duplicateIds.contains(r.value(u"readySmsId"_s).toInt()) ? QColor(Qt::red) : QColor(Qt::black);
        return st;
    });
    d->DBGE_wait->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(d->DBGE_wait->view(), &QWidget::customContextMenuRequested, this, &TFSmsState::gridMenu);

    // the menu
    auto* del = qv::ui::action(d->PM_wait, "N_delete", u"删除所选(&D)"_s, this, [this] {
        // With nothing selected, the current row is deleted instead, so the menu also works on a
        // row that only has the focus.
        QList<int> rows = d->DBGE_wait->selectedRows();
        if (rows.isEmpty() && d->DBGE_wait->currentRow() >= 0)
            rows << d->DBGE_wait->currentRow();
        // Row numbers are turned into ids before anything is deleted, since they lose their
        // meaning with the reload.
        QList<int> ids;
        for (int r : rows)
            ids << d->DBGE_wait->model()->value(r, u"readySmsId"_s).toInt();
        try {
            sms::deleteRows(qv::programDb(), ids);
        } catch (const qv::db::DbError& e) {
            qv::reportError(lcDevice, this, u"无法删除。"_s, e);
        }
        // Runs after a failed deletion too, so that the grid shows what the database really holds.
        d->DBGE_wait->model()->reload();
        rebuildDuplicates();
        showCounts();
    });
    auto* clear = qv::ui::action(d->PM_wait, "N_clear", u"清除全部(&A)"_s, this, [this] {
        if (d->DBGE_wait->model()->rowCount() == 0 || !qv::askYesNo(u"确定要删除所有的待发消息吗？"_s, this))
            return;
        try {
            sms::clearOutbox(qv::programDb());
        } catch (const qv::db::DbError& e) {
            qv::reportError(lcDevice, this, u"无法删除。"_s, e);
        }
        d->DBGE_wait->model()->reload();
        duplicateIds.clear();
        d->lblRepeat->setText(u"手机号码重复的记录数：0"_s);
        d->lblRepeat->setStyleSheet(QString());
        showCounts();
    });
    auto* repeat = qv::ui::action(d->PM_wait, "N_repeat", u"删除手机号码重复行(&R)"_s, this, [this] {
        if (d->DBGE_wait->model()->rowCount() == 0)
            return;
        // Unlike the two deletions above, a failure returns at once, because there is no valid
        // count to report and the duplicate marks still apply.
        int n = 0;
        try {
            n = sms::removeNumberDuplicates(qv::programDb());
        } catch (const qv::db::DbError& e) {
            qv::reportError(lcDevice, this, u"无法删除。"_s, e);
            return;
        }
        qv::hintInfo(n > 0 ? u"手机号码重复的记录："_s + QString::number(n) + u" 条，已删除。"_s : u"没有重复记录。"_s, this);
        duplicateIds.clear();
        d->DBGE_wait->model()->reload();
        d->lblRepeat->setText(u"手机号码重复的记录数：0"_s);
        d->lblRepeat->setStyleSheet(QString());
        showCounts();
    });
    auto* edit = qv::ui::action(d->PM_wait, "N_edit", u"修改短信(&M)"_s, this, [this] {
        const int row = d->DBGE_wait->currentRow();
        if (row < 0)
            return;
        const auto* m = d->DBGE_wait->model();
        qv::openWindow(qv::OpenEditSms{.readySmsId = m->value(row, u"readySmsId"_s).toString(),
                                       .customName = m->value(row, u"CustomName"_s).toString(),
                                       .smsInfo = m->value(row, u"SmsInfo"_s).toString(),
                                       .mobileNo = m->value(row, u"MobileNo"_s).toString()},
                       this);
        d->DBGE_wait->model()->reload();
        // The list can be shorter after the edit, so the row is clamped: if row 4 of five was
        // edited and four rows remain, row 3 becomes current.
        if (d->DBGE_wait->model()->rowCount() > 0)
            d->DBGE_wait->setCurrentRow(qMin(row, d->DBGE_wait->model()->rowCount() - 1));
    });
    auto* refresh = qv::ui::action(d->PM_wait, "N_refresh", u"刷新(&L)"_s, this, &TFSmsState::refreshGrid);
    // The states are set each time the menu opens, as the row count changes between openings. The
    // lambda copies the action pointers; the actions themselves live on with the menu.
    connect(d->PM_wait, &QMenu::aboutToShow, this, [=, this] {
        const bool rows = d->DBGE_wait->model()->rowCount() > 0;
        for (QAction* a : {del, clear, repeat})
            a->setEnabled(rows);
        edit->setEnabled(rows);
        refresh->setEnabled(true);
    });
    connect(d->DBGE_wait, &qv::grid::GridView::rowDoubleClicked, edit, &QAction::trigger);

    // the labels, radios and boxes
    d->lblRepeat->installEventFilter(this);
    for (QRadioButton* rb : {d->RB_all, d->RB_lt, d->RB_yd})
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                refreshGrid();
        });
    // The pattern also accepts an empty field, so code that reads these fields still has to deal
    // with missing numbers.
    auto* digits = new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), this);
    for (QLineEdit* e : {d->edtTotalCount, d->edtWaitMin, d->edtInterval, d->edtInterval2})
        e->setValidator(digits);
    connect(d->edtInterval, &QLineEdit::textChanged, this, &TFSmsState::showCounts);

    // the buttons and timers
    connect(d->BB_DealSms, &QPushButton::clicked, this, &TFSmsState::BB_DealSmsClick);
    connect(d->BB_stop, &QPushButton::clicked, this, &TFSmsState::BB_stopClick);
    connect(d->tmrWaitMin, &QTimer::timeout, this, &TFSmsState::tmrWaitMinTimer);
    connect(d->Tm_Send, &QTimer::timeout, this, &TFSmsState::Tm_SendTimer);
    // The time field is visible and the timer runs only while the box is ticked; Tm_SendTimer
    // relies on this handler when it unticks the box.
    connect(d->chkTimeSend, &QCheckBox::toggled, this, [this](bool on) {
        d->TE_TimeSend->setVisible(on);
        if (on)
            d->Tm_Send->start();
        else
            d->Tm_Send->stop();
    });

    // the pacing of the last session
    const sms::Pacing p = sms::readPacing(pacingFile());
    // Set after the connections above, so a changed interval also updates the count text through
    // showCounts. setText does not apply the validator, so saved text can be something other than
    // digits.
    d->edtTotalCount->setText(p.totalCount);
    d->edtWaitMin->setText(p.waitMin);
    d->edtInterval->setText(p.interval);
    d->edtInterval2->setText(p.interval2);
}

bool TFSmsState::eventFilter(QObject* o, QEvent* e)
{
    // A plain label has no click signal, so the mouse release is caught here; returning true keeps
    // the label from handling it as well.
    if (o == d->lblRepeat && e->type() == QEvent::MouseButtonRelease) {
        rebuildDuplicates();
        return true;
    }
    return QWidget::eventFilter(o, e);
}

// The position comes in viewport coordinates, because the view is a scroll area; mapping from the
// view itself would shift the menu by the header and frame.
void TFSmsState::gridMenu(const QPoint& at) { d->PM_wait->popup(d->DBGE_wait->view()->viewport()->mapToGlobal(at)); }

// ---- loading ----

void TFSmsState::refreshGrid()
{
    // Exact duplicates are removed first, then the number duplicates are read, then the query
    // runs, so the new rows are coloured from a set that matches them. With the database closed it
    // returns early and leaves refreshRequest as it was.
    const QSqlDatabase db = qv::programDb();
    if (!db.isOpen())
        return;
    try {
        const int removed = sms::removeExactDuplicates(db);
        if (removed > 0)
            appendMemo(u"手机号码和短信内容完全重复的记录："_s + QString::number(removed) + u" 条，已删除，时间："_s +
                       qv::Clock::now().toString(u"yyyy-MM-dd HH:mm:ss"_s));
        rebuildDuplicates();
        QVariantList params;
        const QString sql = sms::outboxSql(carrierFilter(), params);
        d->DBGE_wait->setLoading(true);
        d->DBGE_wait->model()->setQuery(db, sql, params);
        d->DBGE_wait->setLoading(false);
    } catch (const qv::db::DbError& e) {
        // Also reset on failure, or the grid would remain in its loading state when the query
        // throws.
        d->DBGE_wait->setLoading(false);
        qCWarning(lcDevice).noquote() << "outbox not loaded:" << e.text();
        appendMemo(e.text());
    }
    showCounts();
    // The request counts as served even after a database error, which has by then been logged and
    // written to the memo.
    m_state.refreshRequest = false;
}

void TFSmsState::outboxChanged()
{
    const QSqlDatabase db = qv::programDb();
    if (!db.isOpen())
        return;
    // The current message is remembered by its key, because rows added or removed elsewhere can
    // move it. A negative key means there was no current row, and a message that has gone is
    // simply not selected again.
    const int shown = qv::currentKey(*d->DBGE_wait);
    try {
        d->DBGE_wait->model()->reload();
    } catch (const qv::db::DbError& e) {
        qCWarning(lcDevice).noquote() << "outbox not reloaded:" << e.text();
        return;
    }
    rebuildDuplicates();
    showCounts();
    if (const int at = shown < 0 ? -1 : d->DBGE_wait->model()->findRow(shown); at >= 0)
        d->DBGE_wait->setCurrentRow(at);
}

// Handles its own database errors, so callers need no try block for it. A failed read leaves the
// set empty: the label then shows 0 and no row is red.
void TFSmsState::rebuildDuplicates()
{
    try {
        duplicateIds = sms::numberDuplicateIds(qv::programDb());
    } catch (const qv::db::DbError& e) {
        qCWarning(lcDevice).noquote() << "outbox duplicates not read:" << e.text();
        duplicateIds.clear();
    }
    d->lblRepeat->setText(u"手机号码重复的记录数："_s + QString::number(duplicateIds.size()));
    d->lblRepeat->setStyleSheet(duplicateIds.isEmpty() ? QString() : u"color: red"_s);
    d->DBGE_wait->model()->restyle();
}

void TFSmsState::showCounts()
{
    // Uses the rows shown in the grid, so it has to be called after a reload, not before.
    const int n = d->DBGE_wait->model()->rowCount();
    d->E_Result->setText(sms::waitingText(n, sms::wholeOr0(d->edtInterval->text())));
}

void TFSmsState::rowHandled(int)
{
    // The argument is not used; the whole grid is read again. The bar's maximum was fixed at the
    // start of the run, so the value is capped: with a maximum of 10, an eleventh handled row
    // leaves it at 10.
    d->DBGE_wait->model()->reload();
    showCounts();
    d->PB_resut->setValue(qMin(d->PB_resut->maximum(), d->PB_resut->value() + 1));
}

void TFSmsState::memoAdd(const QString& text)
{
    // textCursor() returns a copy, so inserting through it does not move the user's own cursor.
    // The text continues the last line, as no line break is added.
    QTextCursor c = d->M_result->textCursor();
    c.movePosition(QTextCursor::End);
    c.insertText(text);
}

// ---- rows left by an interrupted run ----

void TFSmsState::askAboutInterrupted()
{
    const QSqlDatabase db = qv::programDb();
    if (!db.isOpen())
        return;
    const QString sender = u"默认"_s;
    try {
        // Sorts the leftovers of an interrupted run into three groups: those logged as sent, those
        // put back with only their remaining parts to send, and the uncertain ones, about which
        // only the user can decide.
        const sms::Settled settled = sms::settleInterrupted(db, m_runMark, sender, qv::Clock::today());
        if (settled.loggedSent > 0)
            appendMemo(u"上次发送中断时已发出的短信"_s + QString::number(settled.loggedSent) + u"条，已记入已发短信。"_s);
        if (settled.resumed > 0)
            appendMemo(u"上次发送中断时部分发出的短信"_s + QString::number(settled.resumed) +
                       u"条已放回待发箱，发送时只发其余部分。"_s);
        const QList<sms::OutboxRow>& rows = settled.uncertain;
        if (!rows.isEmpty()) {
            // closing the box is "否": nothing leaves the queue without its log row
            if (qv::askYesNo(sms::interruptedQuestion(rows), this)) {
                const int n = sms::requeueInterrupted(db, m_runMark);
                appendMemo(u"已将"_s + QString::number(n) + u"条发送中断的短信放回待发箱。"_s);
            } else {
                const int n = sms::logInterruptedAsFailed(db, m_runMark, sender);
                appendMemo(u"已将"_s + QString::number(n) +
                           u"条发送中断的短信记入已发短信（发送结果为“否”），可在已发短信中重新发送。"_s);
            }
        }
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcDevice, this, u"无法处理发送中断的短信。"_s, e);
    }
    // Reached after a database error as well, since part of the rows may already have been
    // changed.
    refreshGrid();
}

// ---- a run ----

void TFSmsState::setRunButtons(bool running)
{
    // m_runActive follows the buttons, while m_loopActive follows the thread. They differ after a
    // phone app's run is stopped: the buttons are back at once, but the loop may still be
    // finishing.
    m_runActive = running;
    d->BB_DealSms->setEnabled(!running);
    d->BB_stop->setEnabled(running);
}

void TFSmsState::BB_DealSmsClick()
{
    // The start button can be enabled while a phone app's loop is still ending. A second start
    // would replace m_loop, and destroying a running QThread aborts the program.
    if (m_loopActive)
        return;
    // the queue as it is now, with the rows another counter put in
    refreshGrid();
    if (d->DBGE_wait->model()->rowCount() == 0) {
        appendMemo(u"没有待发送短信"_s);
        return;
    }
    // 2
    m_state.batchSize = sms::wholeOr0(d->edtTotalCount->text());
    // A start by hand during a pause replaces the timed one; otherwise the countdown would run on
    // and start sending again later.
    d->tmrWaitMin->stop();
    // Taken after refreshGrid and the empty check, so the maximum is at least 1. QProgressBar
    // would treat 0 to 0 as a busy indicator.
    d->PB_resut->setMaximum(d->DBGE_wait->model()->rowCount());
    d->PB_resut->setValue(0);
    // the wireless desk phone
    if (d->chkFwtSms->isChecked()) {
        // The desk phone takes precedence over the configured link kind: this branch returns
        // whether or not the phone was detected.
        appendMemo(u"您选择的是使用电信无线固话发送短信......"_s);
        if (m_state.phoneDetected)
            startLoop(qv::TSMSTrd::Kind::DeskPhone);
        else
            qv::hintWarning(u"电信无线固话没有正常连接，请检查数据线是否连接，端口是否正确。"_s, this);
        return;
    }
    // by the phone link kind
    const QString kind = DM_ADOConn ? DM_ADOConn->comSetup().mobileType : QString();
    // The kinds are compared with the stored setting's text, so these strings must match it
    // exactly. Any other value, including the empty one used when DM_ADOConn is null, goes to the
    // modem branch at the end.
    if (kind == u"Windows Mobile"_s) {
        appendMemo(u"您选择的是Windows Mobile手机发送短信，该版本不再支持。"_s);
    } else if (kind == u"Android"_s) {
        appendMemo(u"您选择的是安卓手机通过USB方式发送短信，该版本不再支持。"_s);
    } else if (kind == u"塞班3"_s) {
        appendMemo(u"您选择的是塞班3手机发送短信，该版本不再支持。"_s);
    } else if (kind == u"安卓(Wifi)"_s) {
        appendMemo(u"您选择的是安卓(Wifi)发送短信，请注意设置发送短信权限为允许，如果是双卡手机，将通过主卡发送。"_s);
        StartWifiSms();
    } else if (kind == u"苹果(Wifi)"_s) {
        appendMemo(u"您选择的是苹果(Wifi)发送短信，苹果手机没有发送短信的权限。"_s);
    } else if (kind == u"安卓蓝牙"_s) {
        appendMemo(u"您选择的是安卓蓝牙发送短信......"_s);
        if (BlueLink->GetBlueIsConnected())
            StartBlueSms();
        else
            appendMemo(u"没有连接手机蓝牙。"_s);
    } else {
        // Nothing is started when the port cannot be linked, and the buttons keep their idle
        // state.
        if (!m_mobile->LinkCom())
            return;
        // One second at a time scale of 1, with events served so the window stays responsive.
        qv::waitServingEvents(static_cast<int>(1000 * m_timeScale));
        // AT+CMGF=0 selects PDU mode. A modem that does not confirm it is used in text mode
        // instead.
        if (!m_mobile->isOKMobile(u"AT+CMGF=0\r"_s))
            m_mobile->setTextMode(true);
        startLoop(qv::TSMSTrd::Kind::Modem);
    }
}

// Starts a send thread for the given kind. A device passed in is taken over by the window; without
// one, the loop sends through m_mobile. No earlier loop may still be running, as both m_device and
// m_loop are replaced here.
void TFSmsState::startLoop(qv::TSMSTrd::Kind kind, std::unique_ptr<qv::SmsDevice> device)
{
    const QSqlDatabase db = qv::programDb();
    if (!db.isOpen() || !DM_ADOConn)
        return;
    qv::TSMSTrd::Settings s;
    s.kind = kind;
    // The loop gets the file name rather than this connection, because a QSqlDatabase connection
    // may only be used in the thread that created it. The field values are copied for a similar
    // reason: widgets belong to this thread.
    s.databaseFile = DM_ADOConn->databaseFile();
    s.carrier = carrierFilter();
    s.batchSize = m_state.batchSize;
    s.shortestWait = sms::wholeOr0(d->edtInterval->text());
    s.longestWait = sms::wholeOr0(d->edtInterval2->text());
    s.beepOnError = m_state.snapshot().beepError;
    s.waitMinText = d->edtWaitMin->text();
    s.runMark = m_runMark;
    s.runTotal = d->DBGE_wait->model()->rowCount();
    // the phone apps' run: the loop clears the stop request itself, the stop button does not wait
    m_loopIsPhoneApp = kind == qv::TSMSTrd::Kind::Wlan || kind == qv::TSMSTrd::Kind::Bluetooth;
    m_device = device ? std::move(device) : std::make_unique<qv::DriverSmsDevice>(*m_mobile);
    m_loop = std::make_unique<qv::TSMSTrd>(s, *m_device, *m_loopHost, m_state);
    if (m_loopSleeper)
        m_loop->setSleeper(m_loopSleeper);
    // Queued, so loopEnded runs on the window's thread, where it may touch widgets.
    connect(m_loop.get(), &QThread::finished, this, &TFSmsState::loopEnded, Qt::QueuedConnection);
    // Clears a request left from an earlier stop, which would otherwise end the new run at once.
    // It has to happen before start().
    m_state.stopRequest = false;
    setRunButtons(true);
    m_loopActive = true;
    m_loop->start();
}

void TFSmsState::loopEnded()
{
    // Leaves the run state untouched if there is no loop or one is still running, so a late signal
    // cannot mark an active run as ended.
    if (!m_loop || m_loop->isRunning())
        return;
    m_loopActive = false;
    const qv::TSMSTrd::End end = m_loop->end();
    // A requested stop takes precedence over the loop's own result: a batch that happens to end at
    // the same moment does not lead to a pause and an automatic restart.
    if (m_stopping) {
        // a stop was asked for: the run is over, whatever the loop had come to; a
        // queue that ran out first was not stopped by it
        if (end == qv::TSMSTrd::End::QueueEmpty)
            m_stopLine.clear();
        // Writes the held back lines first, so the closing line below comes last in the memo.
        finishStop();
        if (end == qv::TSMSTrd::End::QueueEmpty)
            appendMemo(u"发送完毕。"_s);
        else if (end == qv::TSMSTrd::End::DatabaseFailed)
            appendMemo(m_loop->failure());
        setRunButtons(false);
        refreshGrid();
        return;
    }
    switch (end) {
    case qv::TSMSTrd::End::QueueEmpty:
        appendMemo(u"发送完毕。"_s);
        setRunButtons(false);
        break;
    case qv::TSMSTrd::End::Batch:
    case qv::TSMSTrd::End::Errors:
        // A full batch and a series of errors are treated alike: the run pauses and then resumes
        // by itself.
        pauseRun();
        break;
    case qv::TSMSTrd::End::DatabaseFailed:
        appendMemo(m_loop->failure());
        setRunButtons(false);
        break;
    // These ends add no line here, only the buttons are reset.
    case qv::TSMSTrd::End::Stopped:
    case qv::TSMSTrd::End::NoDevice:
    case qv::TSMSTrd::End::PhonesGone:
        setRunButtons(false);
        break;
    }
    refreshGrid();
}

void TFSmsState::pauseRun()
{
    // An empty field and text that is no whole number each get a message, and 0 ends quietly. In
    // none of these cases is the timer started, so the run does not resume by itself.
    const QString text = d->edtWaitMin->text();
    bool whole = false;
    const int m = text.trimmed().toInt(&whole);
    // During the pause the run counts as inactive, so the user can start early; BB_DealSmsClick
    // then stops the countdown.
    setRunButtons(false);
    if (text.isEmpty()) {
        qv::showMessage(u"暂停时间为0"_s, this);
        return;
    }
    if (!whole) {
        qv::showMessage(u"暂停时间不是数字，请检查"_s, this);
        return;
    }
    if (m <= 0)
        return;
    appendMemo(u"暂停"_s + QString::number(m) + u"分钟后开始发送（开始时间"_s +
               qv::Clock::now().toString(u"yyyy-MM-dd HH:mm:ss"_s) + u"）"_s);
    gWaitMin = 0;
    // Each tick restores this text and adds one line, so the minute count replaces itself instead
    // of filling the memo with a line per tick.
    gWaitText = d->M_result->toPlainText();
    d->tmrWaitMin->start();
}

void TFSmsState::tmrWaitMinTimer()
{
    bool whole = false;
    // The field is read anew at each tick, so a change during the pause takes effect: with 5
    // changed to 3 after two ticks, the third tick gives 3 >= 3 and sending starts. Text that is
    // not a whole number ends the pause at the next tick.
    const int m = d->edtWaitMin->text().trimmed().toInt(&whole);
    bool over = !whole;
    if (whole) {
        ++gWaitMin;
        d->M_result->setPlainText(gWaitText);
        appendMemo(u"已暂停"_s + QString::number(gWaitMin) + u"分钟"_s);
        over = gWaitMin >= m;
    }
    if (over) {
        gWaitMin = 0;
        d->m_panel1->clear();
        // Stopped before the run starts, so no further tick can start another.
        d->tmrWaitMin->stop();
        startSendRun();
    }
}

void TFSmsState::Tm_SendTimer()
{
    const QTime now = qv::Clock::now().time();
    // Positive once the set time has passed. For 09:00:00, a tick at 08:59:59 gives -1 and waits,
    // one at 09:00:45 gives 45 and starts, and one at 09:03:00 gives 180, which is too late. The
    // two minutes allow for ticks that miss the exact second.
    const int after = d->TE_TimeSend->time().secsTo(now);
    if (after < 0 || after > 120)
        return;
    // The timed send works once. The timer is stopped before BB_DealSmsClick, which can serve
    // events while it waits, so a further tick cannot come in.
    d->Tm_Send->stop();
    d->TE_TimeSend->hide();
    d->chkTimeSend->setChecked(false);
    // If a run is already active, the timed start is dropped, not postponed.
    if (!m_runActive) {
        appendMemo(u"启动定时发送："_s + now.toString(u"HH:mm:ss"_s));
        BB_DealSmsClick();
    }
}

void TFSmsState::BB_stopClick()
{
    // The loop reads this flag from its own thread; setting it only asks for the end and does not
    // wait for it.
    m_state.stopRequest = true;
    if (m_loopActive && !m_loopIsPhoneApp) {
        // the loop ends at the point between two messages and reports it (loopEnded);
        // until then the run counts as active and both buttons wait
        if (!m_stopping) {
            // Qt stacks override cursors, and finishStop restores one. The flag makes sure that
            // repeated stops push only one.
            m_stopping = true;
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
        d->BB_stop->setEnabled(false);
        d->BB_DealSms->setEnabled(false);
        return;
    }
    // Reached for the phone apps' loop or when no loop is active. With the former, m_loopActive
    // stays set until loopEnded, so a new start is still refused until then.
    setRunButtons(false);
}

// Returns true only if this call stopped the run. With a stop already under way it returns false,
// so a second call neither repeats the request nor the memo line.
bool TFSmsState::stopRunForCall()
{
    if (!sendRunActive() || m_stopping)
        return false;
    // Determined before BB_stopClick, while the state still describes the run being stopped.
    const bool waits = m_loopActive && !m_loopIsPhoneApp;
    BB_stopClick();
    // said once the run has stopped, after the loop's last lines
    if (waits && m_stopping)
        m_stopLine = u"有来电，已停止发送短信。"_s;
    else
        appendMemo(u"有来电，已停止发送短信。"_s);
    return true;
}

void TFSmsState::finishStop()
{
    if (m_loopIsPhoneApp)
        return; // the phone apps' loop clears the stop request itself
    // Called from loopEnded once the thread has finished, so clearing the request cannot make the
    // loop miss it.
    m_state.stopRequest = false;
    if (m_stopping) {
        m_stopping = false;
        QApplication::restoreOverrideCursor();
    }
    // std::exchange empties each text as it is written, so nothing is shown again after the next
    // stop. The added text goes first because it continues the memo's last line, whereas the stop
    // line is appended after it.
    if (!m_stopAdd.isEmpty())
        memoAdd(std::exchange(m_stopAdd, QString()));
    if (!m_stopLine.isEmpty())
        appendMemo(std::exchange(m_stopLine, QString()));
}

// Does not ask the loop to stop; without a request made beforehand it waits until the run ends by
// itself. The queued loopEnded is among the calls delivered at the end, so the widgets in d must
// still exist.
void TFSmsState::waitForLoop()
{
    // only the window's end waits for a loop: the loop hands its lines over without
    // waiting, so a plain wait ends; the Bluetooth link writes its frames on this
    // thread, so the calls the loop handed to it are served meanwhile
    if (!m_loop)
        return;
    // ending inside a send of the Bluetooth link (its connection's wait serves events):
    // that send cannot answer before this returns
    if (BlueLink->sendInProgress())
        BlueLink->abandonSends();
    // wait(20) returns false after 20 ms if the thread is still running. Only queued calls to
    // BlueLink are delivered between the waits, so clicks and timers cannot re-enter the window
    // while it is closing.
    while (!m_loop->wait(20))
        QCoreApplication::sendPostedEvents(BlueLink, QEvent::MetaCall);
    // the loop's last lines
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}
