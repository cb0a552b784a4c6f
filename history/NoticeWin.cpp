/*
 * Shows the due reminders in a grid and carries out what the user does with them: open, deal with,
 * clear, snooze or send an SMS. Rows come in through present(), and hidden columns keep the id,
 * kind, key and start that the actions read back from the cells. Clearing, snoozing and opening go
 * to FMySch by event id. followStore() reads the listed events again after a change in the store
 * and drops those that no longer hold. The grid keeps at least one row, so an empty id, not the
 * row count, marks a list without reminders.
 */
#include "NoticeWin.h"
#include "SmsOpenings.h"
#include "ProgramDb.h"

#include "Changes.h"
#include "Clock.h"
#include "CommList.h"
#include "ContactRecords.h"
#include "Db.h"
#include "MsgBox.h"
#include "MySch.h"
#include "Report.h"
#include "ScheduleRules.h"
#include "UnitDM.h"
#include "WindowKit.h"
#include "Openings.h"
#include "WindowOpeners.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

TFNoticeWin* FNoticeWin = nullptr;

namespace {

// Holds the schedule window's pop-ups back while an action of the pop-up runs,
// also when the action ends by an exception.
struct Dealing {
    // The flag is a plain bool, not a count, so these scopes must not nest: the end of an inner
    // one would let pop-ups through while the outer action still runs.
    Dealing()
    {
        if (FMySch)
            FMySch->setDealing(true);
    }
    ~Dealing()
    {
        if (FMySch)
            FMySch->setDealing(false);
    }
    Dealing(const Dealing&) = delete;
    Dealing& operator=(const Dealing&) = delete;
};

struct SnoozeItem {
    const char16_t* text;
    qint64 secs;
};
constexpr qint64 kMin = 60, kHour = 3600, kDay = 86400;
// The combo box is filled in this order and its index picks the entry here, so the two stay in
// step only through this table.
const SnoozeItem kSnooze[] = {
    {u"5 分钟", 5 * kMin},  {u"10 分钟", 10 * kMin}, {u"15 分钟", 15 * kMin}, {u"30 分钟", 30 * kMin},
    {u"45 分钟", 45 * kMin}, {u"1 小时", kHour},      {u"2 小时", 2 * kHour},  {u"3 小时", 3 * kHour},
    {u"4 小时", 4 * kHour},  {u"5 小时", 5 * kHour},  {u"6 小时", 6 * kHour},  {u"7 小时", 7 * kHour},
    {u"8 小时", 8 * kHour},  {u"1 天", kDay},         {u"2 天", 2 * kDay},     {u"3 天", 3 * kDay},
    {u"4 天", 4 * kDay},     {u"5 天", 5 * kDay},     {u"6 天", 6 * kDay},     {u"1 周", 7 * kDay},
};

// The key is the customer's id; without one a birthday row is treated like any other event and may
// be opened.
bool isBirthdayRow(const QString& kind, const QString& key)
{
    return kind == QStringView(qv::sched::kKindBirthday) && !key.isEmpty();
}

} // namespace

TFNoticeWin::TFNoticeWin(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(u"FNoticeWin"_s);
    qv::ui::modeless(this);
    FNoticeWin = this;
    resize(560, 360);

    AdvSG_notice = qv::ui::make<QTableWidget>(this, "AdvSG_notice");
    AdvSG_notice->setColumnCount(7);
    AdvSG_notice->setHorizontalHeaderLabels({u" "_s, u"主题"_s, u"到期时间"_s, QString(), QString(), QString(), QString()});
    AdvSG_notice->setSelectionBehavior(QAbstractItemView::SelectRows);
    AdvSG_notice->setSelectionMode(QAbstractItemView::ExtendedSelection);
    AdvSG_notice->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AdvSG_notice->verticalHeader()->hide();
    AdvSG_notice->setRowCount(1);
    for (int c : {colId, colKind, colKey, colStart})
        AdvSG_notice->setColumnHidden(c, true);
    AdvSG_notice->horizontalHeader()->setSectionResizeMode(colSubject, QHeaderView::Stretch);
    AdvSG_notice->setColumnWidth(colDue, 180);
    AdvSG_notice->setColumnWidth(colEmpty, 16);
    AdvSG_notice->setContextMenuPolicy(Qt::CustomContextMenu);

    PM_notice = new QMenu(this);
    PM_notice->setObjectName(u"PM_notice"_s);
    PM_notice->setToolTipsVisible(true);
    N_SendSms = qv::ui::action(PM_notice, "N_SendSms", u"发短信(&S)"_s, this, &TFNoticeWin::N_SendSmsClick);
    connect(AdvSG_notice, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        PM_notice->popup(AdvSG_notice->viewport()->mapToGlobal(p));
    });

    ST_subject = qv::ui::make<QLabel>(this, "ST_subject");
    QFont bold = ST_subject->font();
    bold.setBold(true);
    ST_subject->setFont(bold);
    ST_beginTime = qv::ui::make<QLabel>(this, "ST_beginTime");

    BB_clearAll = qv::ui::make<QPushButton>(this, "BB_clearAll", u"全部清除(&A)"_s);
    BB_deal = qv::ui::make<QPushButton>(this, "BB_deal", u"处理事件(&E)"_s);
    BB_deal->setEnabled(false);
    BB_OpenItem = qv::ui::make<QPushButton>(this, "BB_OpenItem", u"打开项目(&O)"_s);
    BB_clear = qv::ui::make<QPushButton>(this, "BB_clear", u"清除提醒(&D)"_s);
    BB_pause = qv::ui::make<QPushButton>(this, "BB_pause", u"暂停(&S)"_s);

    SnoozeCombo = qv::ui::make<QComboBox>(this, "SnoozeCombo");
    for (const SnoozeItem& s : kSnooze)
        SnoozeCombo->addItem(QString::fromUtf16(s.text));
    // Preselects 15 minutes. The index handler is connected further down, so this does not set
    // m_snoozeSecs; a pause before the user picks an entry uses the member's initial value.
    SnoozeCombo->setCurrentIndex(2);
    auto* snoozeLabel = qv::ui::make<QLabel>(this, "Label1", u"单击“暂停”按钮在此时间后再次提醒(&C):"_s);
    snoozeLabel->setBuddy(SnoozeCombo);

    auto* top = new QVBoxLayout(this);
    top->addWidget(ST_subject);
    top->addWidget(ST_beginTime);
    top->addWidget(AdvSG_notice, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BB_clearAll);
    buttons->addStretch(1);
    buttons->addWidget(BB_deal);
    buttons->addWidget(BB_OpenItem);
    buttons->addWidget(BB_clear);
    top->addLayout(buttons);
    top->addWidget(snoozeLabel);
    auto* snooze = new QHBoxLayout;
    snooze->addWidget(SnoozeCombo, 1);
    snooze->addWidget(BB_pause);
    top->addLayout(snooze);

    connect(BB_clearAll, &QPushButton::clicked, this, &TFNoticeWin::BB_clearAllClick);
    connect(BB_deal, &QPushButton::clicked, this, &TFNoticeWin::BB_dealClick);
    connect(BB_OpenItem, &QPushButton::clicked, this, &TFNoticeWin::BB_OpenItemClick);
    connect(BB_clear, &QPushButton::clicked, this, &TFNoticeWin::BB_clearClick);
    connect(BB_pause, &QPushButton::clicked, this, &TFNoticeWin::BB_pauseClick);
    connect(SnoozeCombo, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0 && i < int(std::size(kSnooze)))
            m_snoozeSecs = kSnooze[i].secs;
    });
    connect(AdvSG_notice, &QTableWidget::currentCellChanged, this, [this] { rowActivated(); });
    connect(AdvSG_notice, &QTableWidget::cellDoubleClicked, this, [this] { gridDoubleClicked(); });
    // the reminders shown, or the customers and contact records they name, written elsewhere
    new qv::ChangeWatch(this, {qv::Entity::Reminder, qv::Entity::Customer, qv::Entity::ContactRecord},
                        [this](const qv::ChangeBatch&) { followStore(); });
}

TFNoticeWin::~TFNoticeWin()
{
    // After a rebuild the pointer already names the new window when the old one is deleted, and
    // must then be left alone.
    if (FNoticeWin == this)
        FNoticeWin = nullptr;
}

// The row of the reminder id among rows (the last that holds it), else fallback.
int TFNoticeWin::rowOf(const QList<QStringList>& rows, const QString& id, int fallback)
{
    int row = fallback;
    // An empty id is not searched for, as it would match a row without an id.
    for (qsizetype r = 0; !id.isEmpty() && r < rows.size(); ++r)
        if (rows[r].value(colId) == id)
            row = int(r);
    return row;
}

TFNoticeWin* TFNoticeWin::present(const QList<QStringList>& rows, bool rebuild)
{
    // A rebuild replaces the window by a new one shown minimised. The old one goes by deleteLater,
    // so a handler of it still on the stack can finish.
    if (rebuild) {
        if (FNoticeWin) {
            TFNoticeWin* old = FNoticeWin;
            FNoticeWin = nullptr;
            old->hide();
            old->deleteLater();
        }
        auto* w = new TFNoticeWin;
        if (rows.isEmpty())
            return w; // stays hidden
        w->fillRows(rows);
        w->showMinimized();
        w->selectAdvGridRow(1);
        QApplication::alert(w);
        return w;
    }
    TFNoticeWin* w = FNoticeWin ? FNoticeWin : new TFNoticeWin;
    // the reminder the user is on stays current while it is listed
    const int at = w->AdvSG_notice->currentRow();
    // The current row of a hidden window is left from an earlier showing and is not kept.
    const QString current = w->isVisible() && at >= 0 ? w->cell(at, colId) : QString();
    w->fillRows(rows);
    // A minimised pop-up stays minimised and only calls for attention through the alert below.
    if (!w->isMinimized()) {
        w->show();
        w->raise();
    }
    // rowOf counts from 0 and selectAdvGridRow from 1: a reminder found at index 2 selects row 3,
    // one no longer listed leads to row 1.
    w->selectAdvGridRow(rowOf(rows, current, 0) + 1);
    QApplication::alert(w);
    return w;
}

void TFNoticeWin::fillRows(const QList<QStringList>& rows)
{
    // one repaint for the whole fill
    AdvSG_notice->setUpdatesEnabled(false);
    const auto enable = qScopeGuard([this] { AdvSG_notice->setUpdatesEnabled(true); });
    // the rows of the last fill are written over: from one minute to the next
    // mostly the due texts change
    const int count = int(std::max<qsizetype>(1, rows.size()));
    AdvSG_notice->setRowCount(count);
    for (int r = 0; r < count; ++r)
        for (int c = 0; c < 7; ++c) {
            const QString text = r < rows.size() && c < rows[r].size() ? rows[r][c] : QString();
            if (QTableWidgetItem* i = AdvSG_notice->item(r, c)) {
                // Unchanged texts are not set again, which spares the change signals and repaints.
                if (i->text() != text)
                    i->setText(text);
            } else {
                AdvSG_notice->setItem(r, c, new QTableWidgetItem(text));
            }
        }
    setCaptionCount(int(rows.size()));
}

void TFNoticeWin::followStore()
{
    // a hidden pop-up is filled anew when it shows again
    if (!isVisible() || !DM_ADOConn)
        return;
    const QSqlDatabase db = DM_ADOConn->ADOConn();
    const qint64 now = qv::Clock::now().toMSecsSinceEpoch();
    QList<QStringList> rows;
    QStringList gone;
    QList<QStringList> before;
    // The loop only fills local lists, so a failed read leaves the grid and the due list as they
    // were.
    try {
        for (int r = 0; r < AdvSG_notice->rowCount(); ++r) {
            const QString id = cell(r, colId);
            if (id.isEmpty())
                continue;
            QStringList shown;
            for (int c = 0; c < AdvSG_notice->columnCount(); ++c)
                shown << cell(r, c);
            before << shown;
            const auto ev = qv::sched::loadEvent(db, id.toLongLong());
            // A row goes when its event was deleted, has its alarm switched off or fails
            // reminderOnFile.
            if (ev && ev->AlarmSet && qv::sched::reminderOnFile(db, *ev))
                rows << qv::sched::noticeRow(*ev, now, false);
            else
                gone << id;
        }
    } catch (const qv::db::DbError& e) {
        qCWarning(lcHistory) << "the reminders shown could not be read again:" << e.text();
        return;
    }
    // With nothing gone, rows and before hold the same reminders at the same index and can be
    // compared pairwise. The due column is left out of the comparison, as its text changes with
    // time alone.
    if (gone.isEmpty() && !rows.isEmpty()) {
        // the due texts move with the clock; only a row whose reminder changed is written
        bool same = true;
        for (qsizetype i = 0; same && i < rows.size(); ++i)
            for (int c : {colSubject, colKind, colKey, colStart})
                same = same && rows[i].value(c) == before[i].value(c);
        if (same)
            return;
    }
    // the schedule window's due list lets them go too, so they do not come back with it
    if (FMySch)
        for (const QString& id : gone)
            FMySch->deleteNoticeList(id);
    // Read before fillRows writes over the cells.
    const int at = AdvSG_notice->currentRow();
    const QString current = at >= 0 ? cell(at, colId) : QString();
    fillRows(rows);
    if (rows.isEmpty()) {
        ST_subject->clear();
        ST_beginTime->clear();
        hide();
        return;
    }
    // When the current reminder is gone, the selection stays at the same position or moves up to
    // the last row: index 4 with 3 rows left gives min(4, 2) = 2, thus row 3.
    selectAdvGridRow(rowOf(rows, current, int(std::min<qsizetype>(std::max(at, 0), rows.size() - 1))) + 1);
}

QString TFNoticeWin::cell(int row, int col) const
{
    const QTableWidgetItem* i = AdvSG_notice->item(row, col);
    return i ? i->text() : QString();
}

int TFNoticeWin::reminderCount() const
{
    int n = 0;
    // The blank row of an empty grid has no id and is not counted.
    for (int r = 0; r < AdvSG_notice->rowCount(); ++r)
        if (!cell(r, colId).isEmpty())
            ++n;
    return n;
}

void TFNoticeWin::setCaptionCount(int n) { setWindowTitle(QString::number(n) + u"个提醒"_s); }

void TFNoticeWin::selectAdvGridRow(int iRow)
{
    if (iRow < 1 || iRow > AdvSG_notice->rowCount())
        return;
    AdvSG_notice->clearSelection();
    AdvSG_notice->setCurrentCell(iRow - 1, colSubject);
    AdvSG_notice->selectRow(iRow - 1);
    // Called directly as well, because currentCellChanged stays silent when the current cell is
    // the same as before, though its texts may be new.
    rowActivated();
}

void TFNoticeWin::rowActivated()
{
    const int r = AdvSG_notice->currentRow();
    if (r < 0)
        return;
    ST_subject->setText(cell(r, colSubject));
    ST_beginTime->setText(u"开始时间: "_s + cell(r, colStart));
    const QString kind = cell(r, colKind), key = cell(r, colKey);
    // A row can be dealt with when it names a record through kind and key, and opened as an event
    // unless it is a birthday with a key. A contact row with a key thus allows both, a birthday
    // one only dealing.
    m_canDeal = !kind.isEmpty() && !key.isEmpty();
    m_canOpen = !isBirthdayRow(kind, key);
    BB_deal->setEnabled(m_canDeal);
    BB_OpenItem->setEnabled(m_canOpen);
}

void TFNoticeWin::gridDoubleClicked()
{
    if (m_canDeal)
        BB_dealClick();
    else if (m_canOpen)
        BB_OpenItemClick();
}

QList<int> TFNoticeWin::selectedRowsDescending() const
{
    QList<int> rows;
    for (const QModelIndex& i : AdvSG_notice->selectionModel()->selectedRows())
        rows << i.row();
    // With no selection the current row stands in for it.
    if (rows.isEmpty() && AdvSG_notice->currentRow() >= 0)
        rows << AdvSG_notice->currentRow();
    // From the bottom up, so that removing a row does not shift those still to come: of rows 1 and
    // 3, removing 1 first would turn 3 into 2.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    return rows;
}

// ---------------------------------------------------------------- actions

void TFNoticeWin::BB_dealClick()
{
    Dealing dealing;
    const int r = AdvSG_notice->currentRow();
    if (r < 0)
        return;
    const QString kind = cell(r, colKind), key = cell(r, colKey);
    if (key.isEmpty())
        return;
    // For these two kinds the key is the customer's id itself; the kinds below hold the id of a
    // contact record, from which the customer must be looked up.
    if (kind == QStringView(qv::sched::kKindServiceEnd) || kind == QStringView(qv::sched::kKindBirthday)) {
        qv::openWindow(qv::OpenCustomerEditor{.customId = key.toInt(), .caption = u"客户信息编辑"_s});
        return;
    }
    if (kind != QStringView(qv::sched::kKindContact) && kind != QStringView(qv::sched::kKindNoticeOnce) &&
        kind != QStringView(qv::sched::kKindNoticeYearly))
        return;
    std::optional<qv::history::RecordCustomer> c;
    try {
        if (DM_ADOConn)
            c = qv::history::customerOfRecord(DM_ADOConn->ADOConn(), key.toLongLong());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcHistory, this, u"无法读取客户资料。"_s, e);
        return;
    }
    if (!c)
        return; // the record was deleted
    if (kind == QStringView(qv::sched::kKindContact)) {
        // The modal list runs inside the Dealing scope, so pop-ups stay held back until it is
        // closed.
        qv::ui::Modal<TFCommList> list(nullptr);
        list->setWindowTitle(u"联系记录"_s);
        list->setCusomInf(c->customId, c->customName);
        list.exec();
        return;
    }
    qv::openWindow(qv::OpenCustomerEditor{.customId = c->customId, .caption = u"客户信息编辑"_s, .otherPage = 1});
}

void TFNoticeWin::BB_OpenItemClick()
{
    Dealing dealing;
    const int r = AdvSG_notice->currentRow();
    if (r < 0 || cell(r, colId).isEmpty() || !FMySch)
        return;
    FMySch->openEvent(cell(r, colId));
}

void TFNoticeWin::clearEvent(int selectedRow)
{
    if (selectedRow < 1 || selectedRow > AdvSG_notice->rowCount())
        return;
    // Copied first, as the cell is emptied or removed before ToDeleteEvent needs the id.
    const QString id = cell(selectedRow - 1, colId);
    if (!id.isEmpty()) {
        // The last row is blanked instead of removed, and the window closes at the end, after the
        // schedule window has been told of the deletion.
        if (AdvSG_notice->rowCount() == 1) {
            for (int c = 0; c < 7; ++c)
                if (QTableWidgetItem* i = AdvSG_notice->item(0, c))
                    i->setText(QString());
            m_toClose = true;
        } else {
            AdvSG_notice->removeRow(selectedRow - 1);
        }
        if (FMySch)
            FMySch->ToDeleteEvent(id);
    }
    setCaptionCount(AdvSG_notice->rowCount());
    if (m_toClose)
        close();
}

void TFNoticeWin::BB_clearClick()
{
    Dealing dealing;
    for (int r : selectedRowsDescending())
        clearEvent(r + 1);
}

void TFNoticeWin::BB_clearAllClick()
{
    Dealing dealing;
    if (reminderCount() == 0)
        return;
    if (qv::messageBox(this, u"确定要清除所有提醒吗？"_s, u"提示"_s, qv::MbIcon::Question, qv::MbButtons::YesNo) !=
        qv::MbResult::Yes)
        return;
    // Downwards, so the row numbers left stay valid: with 3 reminders it clears 3, 2 and 1, and
    // the final call finds a single row and closes the window.
    for (int r = AdvSG_notice->rowCount(); r >= 1; --r)
        clearEvent(r);
}

void TFNoticeWin::BB_pauseClick()
{
    Dealing dealing;
    if (reminderCount() == 0)
        return;
    // Taken once, so that all selected reminders come back together: 15 minutes chosen at 10:00
    // gives 10:15 for each.
    const QDateTime until = qv::Clock::now().addSecs(m_snoozeSecs);
    for (int r : selectedRowsDescending()) {
        const QString id = cell(r, colId);
        if (id.isEmpty())
            continue;
        if (FMySch)
            FMySch->calcSnooze(id, until);
        if (AdvSG_notice->rowCount() == 1) {
            for (int c : {colId, colSubject, colDue})
                if (QTableWidgetItem* i = AdvSG_notice->item(0, c))
                    i->setText(QString());
            hide();
        } else {
            AdvSG_notice->removeRow(r);
        }
    }
    setCaptionCount(AdvSG_notice->rowCount());
    // When reminders remain, the first one becomes current; otherwise the window is hidden, not
    // closed, and present() can show it again.
    if (!cell(0, colId).isEmpty())
        selectAdvGridRow(1);
    else
        hide();
}

void TFNoticeWin::N_SendSmsClick()
{
    Dealing dealing;
    if (!DM_ADOConn)
        return;
    QList<int> ids;
    QList<int> rows = selectedRowsDescending();
    // Turned round to get the recipients in the order shown, top to bottom.
    std::reverse(rows.begin(), rows.end());
    // Only birthdays count, as their key is the customer's id. With none selected an empty list
    // goes on to fillBirthdayRecipients.
    for (int r : rows)
        if (cell(r, colKind) == QStringView(qv::sched::kKindBirthday) && !cell(r, colKey).isEmpty())
            ids << cell(r, colKey).toInt();
    try {
        // The recipients are filled in before the group send window opens; a failure is reported
        // and that window stays shut.
        qv::history::fillBirthdayRecipients(DM_ADOConn->ADOConn(), ids);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcHistory, this, u"无法保存。"_s, e);
        return;
    }
    qv::openWindow(qv::OpenGroupSend{}, nullptr);
}
