/*
 * Shows one calendar resource's stored events in a day, week or month table and passes due
 * reminders to a popup. Choosing a date goes through setViewDate and choosing a view through
 * setActivePage; both end in refreshViews, which reloads the current view from the store.
 * Double-clicks and the Delete key go to the event dialog or to deletion, then to eventChanged,
 * which redraws the view and rereads the due entry. The alarm engine owns the due list and calls
 * back here to show it, and change notices from other windows bring both views and list up to
 * date. The constructor has to create the engine before any reminder method runs, because those
 * methods use it unchecked.
 */
#include "MySch.h"
#include "MainFrameHooks.h"

#include "Changes.h"
#include "Clock.h"
#include "Db.h"
#include "EventEdit.h"
#include "MsgBox.h"
#include "Report.h"
#include "TavoCalendar.h"
#include "UnitDM.h"
#include "WinMessages.h"
#include "WindowKit.h"
#include "Openings.h"
#include "WindowOpeners.h"
#include "WindowSeats.h"
#include "NoticeWin.h"
#include "Login.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QScopedValueRollback>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <map>

using namespace Qt::StringLiterals;
using namespace qv::sched;

// Points to the first window constructed; the destructor clears it only for that same window.
TFMySch* FMySch = nullptr;

namespace {

// addEvent fills the id and line roles. The two list roles run in parallel: position i in the ids
// and position i in the lines belong to the same event, and chooseEvent relies on that.
constexpr int kEventIdRole = Qt::UserRole;     // the first event of a cell
constexpr int kCellStartRole = Qt::UserRole + 1;  // where a new event of the cell starts
constexpr int kEventIdsRole = Qt::UserRole + 2;   // every event of a cell, in its order
constexpr int kEventLinesRole = Qt::UserRole + 3; // their lines

// One hook shared by the whole process, created with the default on first use. Either of its
// functions may be empty, so callers test them before calling.
TFMySch::NoticeHook& noticeHook()
{
    static TFMySch::NoticeHook hook = TFMySch::defaultNoticeHook();
    return hook;
}

QLocale chinese() { return QLocale(QLocale::Chinese, QLocale::China); }

// Colours of the categories 0 to 9 ("种类 0" .. "种类 9").
QColor categoryColor(int category)
{
    static const QColor colors[] = {QColor(0xCC, 0xE5, 0xFF), QColor(0xFF, 0xD7, 0xD7), QColor(0xD7, 0xF5, 0xD7),
                                    QColor(0xFF, 0xF0, 0xC0), QColor(0xE8, 0xD7, 0xFF), QColor(0xFF, 0xE0, 0xF0),
                                    QColor(0xD0, 0xF0, 0xF0), QColor(0xF0, 0xE0, 0xD0), QColor(0xE0, 0xE0, 0xE0),
                                    QColor(0xF0, 0xF0, 0xB0)};
    // Categories outside 0 to 9 are clamped to the nearest end: -1 takes the first colour, 12 the
    // last.
    return colors[qBound(0, category, 9)];
}

// One occurrence of an event. A repeating event yields several of these with different times, all
// pointing at the same record.
struct Shown {
    QDateTime start;
    QDateTime end;
    // Not owned: it points into the vector given to occurrences(), which must stay alive and
    // unchanged while the Shown is in use.
    const Event* ev;
};

// The line for the day and week views, such as "09:00-10:30 Meeting"; an all-day event gives its
// description alone.
QString timeText(const Shown& s)
{
    if (s.ev->AllDayEvent)
        return s.ev->Description;
    return s.start.toString(u"HH:mm"_s) + u"-"_s + s.end.toString(u"HH:mm"_s) + u" "_s + s.ev->Description;
}

QTableWidget* makeView(QWidget* parent, const char* name)
{
    auto* t = qv::ui::make<QTableWidget>(parent, name);
    // Nothing is edited in place, which leaves the double-click free to open the event dialog.
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setWordWrap(true);
    // This fixed height matters for the 25 rows of the day view; the week and month views switch
    // to stretched rows when they are filled.
    t->verticalHeader()->setDefaultSectionSize(22);
    return t;
}

// The week and month cells: the lines that fit, and when more events are in the
// cell than fit, the last line says how many more there are.
class CellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Lets the style draw the cell without its text, then draws the lines one by one, each cut
    // with an ellipsis at the cell's width.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // the lines as stored (the option's text has them joined by line separators)
        const QString text = index.data(Qt::DisplayRole).toString();
        // With the text emptied the style still draws background, selection and focus, but would
        // no longer draw the lines a second time under ours.
        opt.text.clear();
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, p, opt.widget);
        const QRect r = opt.rect.adjusted(3, 1, -3, -1);
        // At least 1, because the next line divides by it. A usable height of 70 with a spacing of
        // 16 gives 4 lines.
        const int lineHeight = std::max(1, opt.fontMetrics.lineSpacing());
        const TFMySch::CellLines shown = TFMySch::cellLines(text.split(u'\n'), r.height() / lineHeight);
        p->save();
        // The widths and heights above were measured with the option's font, so the painter has to
        // use the same one.
        p->setFont(opt.font);
        for (int i = 0; i < shown.lines.size(); ++i) {
            // cellLines puts the count of the rest on the last line whenever it left lines out.
            const bool more = shown.more > 0 && i == shown.lines.size() - 1;
            const QVariant fg = index.data(Qt::ForegroundRole);
            // The first match wins: the count line, then selection, then the item's own colour
            // (the month view's grey or red, which thus covers all the cell's lines), then the
            // palette.
            p->setPen(more                                 ? QColor(Qt::darkBlue)
                      : opt.state & QStyle::State_Selected ? opt.palette.color(QPalette::HighlightedText)
                      : fg.isValid()                       ? fg.value<QBrush>().color()
                                                           : opt.palette.color(QPalette::Text));
            const QRect line(r.left(), r.top() + i * lineHeight, r.width(), lineHeight);
            p->drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                        opt.fontMetrics.elidedText(shown.lines[i], Qt::ElideRight, line.width()));
        }
        p->restore();
    }
};

// The ids of the cell's events in display order; empty for a null item or a cell without events.
QList<qint64> idsOf(const QTableWidgetItem* item)
{
    QList<qint64> out;
    if (item)
        for (const QVariant& v : item->data(kEventIdsRole).toList())
            out << v.toLongLong();
    return out;
}

} // namespace

// Six lines with room for three give the first two lines and a third that counts the other four.
TFMySch::CellLines TFMySch::cellLines(const QStringList& lines, int fit)
{
    CellLines out;
    // When everything fits nothing is counted; a cell without height for one line also gets its
    // lines back uncut.
    if (fit <= 0 || lines.size() <= fit) {
        out.lines = lines;
        return out;
    }
    // the first line of a cell (the day) stays; the last one that fits counts the rest
    out.lines = lines.mid(0, fit - 1);
    out.more = int(lines.size() - out.lines.size());
    out.lines << u"……还有 %1 项"_s.arg(out.more);
    return out;
}

// Connects the calendar to the real reminder popup: it exists while FNoticeWin is set, and showing
// it goes through the window opener.
TFMySch::NoticeHook TFMySch::defaultNoticeHook()
{
    NoticeHook h;
    h.exists = [] { return FNoticeWin != nullptr; };
    h.show = [](const QList<QStringList>& rows, bool rebuild) {
        qv::openWindow(qv::OpenReminderPopup{.rows = rows, .rebuild = rebuild});
    };
    return h;
}

// Replaces the hook for every TFMySch, since the hook does not belong to an instance.
void TFMySch::setNoticeHook(NoticeHook hook) { noticeHook() = std::move(hook); }

TFMySch::TFMySch(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(u"FMySch"_s);
    qv::seats::schedule().take(this);
    setWindowTitle(u"日历"_s);
    if (!FMySch)
        FMySch = this;
    // Without a connection the database member stays closed. The views then draw their empty
    // grids, and the engine below is created but not started.
    if (DM_ADOConn)
        m_db = DM_ADOConn->ADOConn();
    buildControls();
    // reminders replaced elsewhere (the customer windows, contact records): the views
    // reload once the save has committed and the due list keeps what the store still
    // has; a notice that names nothing (the calendar replaced whole) empties it. At once
    // after a save on this thread, queued after one on a worker thread
    connect(&qv::changes(), &qv::ChangeNotifier::changed, this, [this](qv::Entity e, const QList<qint64>& ids) {
        // The lambda reaches m_engine, which is created only further down, so nothing in between
        // may raise a reminder notice on this thread.
        if (e != qv::Entity::Reminder)
            return;
        if (ids.isEmpty())
            remindersReplaced();
        else
            remindersChanged();
    });
    // the store connects: the id counter is seeded and the calendar's resource chosen
    try {
        // A failure here is only logged, and the window still opens with the resource id it had.
        if (m_db.isOpen()) {
            seedRecordIds(m_db);
            m_resourceId = adminResourceId(m_db);
        }
    } catch (const qv::db::DbError& e) {
        qCWarning(lcHistory) << "the calendar store could not connect:" << e.text();
    }
    // Created even when the store is closed or failed, because the reminder methods use it without
    // a null check.
    m_engine = std::make_unique<AlarmEngine>(m_db, m_resourceId);
    // Both callbacks are set before start(), so that the first due event already finds them.
    m_engine->heldBack = [this] { return alertHeldBack(); };
    m_engine->notify = [this] { notifyPopup(); };
    CnBirth->setDate(qv::Clock::today());
    SB_todayClick();
    if (m_db.isOpen())
        m_engine->start();
}

TFMySch::~TFMySch()
{
    // A second window must not clear the pointer to the first one.
    if (FMySch == this)
        FMySch = nullptr;
}

// Creates the widgets and connects them. The initial values of slider and check box are set before
// their signals are connected, so they trigger no refresh.
void TFMySch::buildControls()
{
    resize(1000, 640);
    // left: the month navigator and the lunar calendar
    VpCal_main = qv::ui::make<QCalendarWidget>(this, "VpCal_main");
    VpCal_main->setLocale(chinese());
    VpCal_main->setFirstDayOfWeek(Qt::Monday);
    VpCal_main->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    auto* lunarLabel = qv::ui::make<QLabel>(this, "Label1", u"万年历"_s);
    CnBirth = qv::ui::make<TTavoCalendar>(this, "CnBirth");
    CnBirth->setLunarCalStyle(csBottom);
    CnBirth->setUseISO8601(true);
    CnBirth->setShowBackMonth(false);
    CnBirth->setShowArrow(false);
    CnBirth->setVerticalScale(2.0);
    CnBirth->setHorizonScale(1.0);
    CnBirth->setAutoFontSize(false);
    const QColor face = palette().color(QPalette::Button);
    CnBirth->CalColors()->setTitleBackColor(face);
    CnBirth->CalColors()->setWeekBackColor(face);
    CnBirth->CalColors()->setDayBackColor(face);
    CnBirth->CalColors()->setHightlightBackColor(QColor(0x87, 0xCE, 0xEB));
    CnBirth->CalColors()->setTitleTextFontColor(palette().color(QPalette::ButtonText));
    CnBirth->setMinimumSize(260, 230);
    auto* left = new QVBoxLayout;
    left->addWidget(VpCal_main);
    left->addWidget(lunarLabel);
    left->addWidget(CnBirth, 1);

    // right: the buttons, the day-count panel and the views
    auto* today = qv::ui::make<QPushButton>(this, "SB_today", u"今天(&T)"_s);
    auto* day = qv::ui::make<QPushButton>(this, "SB_day", u"一天(&D)"_s);
    auto* week = qv::ui::make<QPushButton>(this, "SB_allWeek", u"全周(&W)"_s);
    auto* month = qv::ui::make<QPushButton>(this, "SB_month", u"全月(&M)"_s);
    L_date = qv::ui::make<QLabel>(this, "L_date");
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {today, day, week, month})
        buttons->addWidget(b);
    buttons->addSpacing(16);
    buttons->addWidget(L_date, 1);

    P_dayCount = qv::ui::make<QWidget>(this, "P_dayCount");
    TrackBar1 = qv::ui::make<QSlider>(P_dayCount, "TrackBar1");
    TrackBar1->setOrientation(Qt::Horizontal);
    // The day-count page shows 1 to 7 columns; dayViewDays takes the number straight from here.
    TrackBar1->setRange(1, 7);
    TrackBar1->setValue(1);
    TrackBar1->setTickPosition(QSlider::TicksBelow);
    TrackBar1->setMaximumWidth(200);
    CB_includeWeekEnd = qv::ui::make<QCheckBox>(P_dayCount, "CB_includeWeekEnd");
    CB_includeWeekEnd->setChecked(true);
    auto* panel = new QHBoxLayout(P_dayCount);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(qv::ui::make<QLabel>(P_dayCount, "Label2", u"显示的天数："_s));
    panel->addWidget(TrackBar1);
    panel->addSpacing(24);
    panel->addWidget(qv::ui::make<QLabel>(P_dayCount, "Label3", u"是否包括周末："_s));
    panel->addWidget(CB_includeWeekEnd);
    panel->addStretch();

    // All three views share one layout place; setActivePage hides them all and shows one.
    VpDV_main = makeView(this, "VpDV_main");
    VpWV_main = makeView(this, "VpWV_main");
    VpMV_main = makeView(this, "VpMV_main");
    auto* right = new QVBoxLayout;
    right->addLayout(buttons);
    right->addWidget(P_dayCount);
    right->addWidget(VpDV_main, 1);
    right->addWidget(VpWV_main, 1);
    right->addWidget(VpMV_main, 1);

    auto* top = new QHBoxLayout(this);
    top->addLayout(left);
    top->addLayout(right, 1);

    connect(today, &QPushButton::clicked, this, &TFMySch::SB_todayClick);
    connect(day, &QPushButton::clicked, this, [this] { setActivePage(2); });
    connect(week, &QPushButton::clicked, this, [this] { setActivePage(3); });
    connect(month, &QPushButton::clicked, this, [this] { setActivePage(4); });
    // Slider and check box only redraw; dayViewDays reads their current state each time.
    connect(TrackBar1, &QSlider::valueChanged, this, [this] { refreshViews(); });
    connect(CB_includeWeekEnd, &QCheckBox::toggled, this, [this] { refreshViews(); });
    // the navigator and the lunar calendar follow each other
    connect(VpCal_main, &QCalendarWidget::selectionChanged, this, [this] {
        if (m_syncing)
            return;
        setViewDate(VpCal_main->selectedDate());
    });
    connect(CnBirth, &TTavoCalendar::OnChange, this, [this] {
        if (m_syncing)
            return;
        setViewDate(CnBirth->Date());
    });
    for (QTableWidget* v : {VpDV_main, VpWV_main, VpMV_main}) {
        // The item carries the start time for a new event, so the same handler serves all three
        // views.
        connect(v, &QTableWidget::itemDoubleClicked, this,
                [this](QTableWidgetItem* item) { viewDoubleClicked(item, item->data(kCellStartRole).toDateTime()); });
        // Sends the view's key presses through eventFilter, which handles Delete.
        v->installEventFilter(this);
    }
    // the day view's free hours hold no item: a new event starts at the hour
    connect(VpDV_main, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        // This signal also comes for cells that hold an item, and those are already handled by
        // itemDoubleClicked.
        if (!VpDV_main->item(row, column))
            newEventInDayView(row, column);
    });
    // The view does not take ownership of a delegate, so the view is made its parent. The day view
    // keeps the default delegate.
    for (QTableWidget* v : {VpWV_main, VpMV_main})
        v->setItemDelegate(new CellDelegate(v));
}

// The single way to change the shown date: it stores the date, moves both calendars to it and
// redraws. An invalid date is ignored and the old one stays.
void TFMySch::setViewDate(const QDate& d)
{
    if (!d.isValid())
        return;
    m_date = d;
    // Setting a calendar's date raises its change signal, whose handler would call back into this
    // method; the flag makes both handlers return at once.
    m_syncing = true;
    if (VpCal_main->selectedDate() != d)
        VpCal_main->setSelectedDate(d);
    if (CnBirth->Date() != d)
        CnBirth->setDate(d);
    m_syncing = false;
    refreshViews();
}

// The date goes first, so that the switch to the one-day page already loads today.
void TFMySch::SB_todayClick()
{
    setViewDate(qv::Clock::today());
    setActivePage(1);
}

// Pages: 1 is one day, 2 several days, 3 the week, 4 the month; 1 and 2 share the day table. Any
// other number shows an error message and leaves the page as it was.
void TFMySch::setActivePage(int pageNo)
{
    if (pageNo < 1 || pageNo > 4) {
        qv::showMessage(u"ErrorCode = 0002"_s, this);
        return;
    }
    VpDV_main->hide();
    VpWV_main->hide();
    VpMV_main->hide();
    m_page = pageNo;
    P_dayCount->setVisible(pageNo == 2);
    (pageNo <= 2 ? VpDV_main : pageNo == 3 ? VpWV_main : VpMV_main)->show();
    // Only the current page's table is ever filled, so a table that was hidden may hold old
    // contents until this call.
    refreshViews();
}

// The columns of the day view, starting at the chosen date. With weekends off they are skipped,
// not counted: three days from a Friday are Friday, Monday and Tuesday, and from a Saturday the
// first column is Monday.
std::vector<QDate> TFMySch::dayViewDays() const
{
    std::vector<QDate> days;
    if (m_page == 1) {
        days.push_back(m_date);
        return days;
    }
    const bool weekends = CB_includeWeekEnd->isChecked();
    for (QDate d = m_date; int(days.size()) < TrackBar1->value(); d = d.addDays(1))
        if (weekends || d.dayOfWeek() <= 5)
            days.push_back(d);
    return days;
}

// Refills the table of the current page only. A database error is logged and not shown; headings
// and date label are set before the load, so they are already up to date.
void TFMySch::refreshViews()
{
    if (!m_date.isValid())
        return;
    try {
        if (m_page <= 2)
            fillDayView(dayViewDays(), m_page == 1 ? u"yyyy年M月d日 dddd"_s : u"d日(dddd)"_s);
        else if (m_page == 3)
            fillWeekView();
        else
            fillMonthView();
    } catch (const qv::db::DbError& e) {
        qCWarning(lcHistory) << "the calendar could not load its events:" << e.text();
    }
}

namespace {
// The occurrences of the events within [from, to], by start.
std::vector<Shown> occurrences(const QSqlDatabase& db, const std::vector<Event>& events, const QDateTime& from,
                               const QDateTime& to)
{
    // Events missing from this map get a null date from value() below.
    const QHash<qint64, QDate> birthdays = birthdaysOfEvents(db, events);
    std::vector<Shown> out;
    for (const Event& e : events) {
        // Each occurrence keeps the stored length: an event stored from 09:00 to 10:30 lasts 5400
        // seconds on every day it repeats.
        const qint64 len = e.StartTime.secsTo(e.EndTime);
        for (const QDateTime& s : occurrencesIn(e, from, to, birthdays.value(e.RecordID)))
            out.push_back(Shown{s, s.addSecs(len), &e});
    }
    // Stable, so events that start together keep the order in which they were loaded.
    std::stable_sort(out.begin(), out.end(), [](const Shown& a, const Shown& b) { return a.start < b.start; });
    return out;
}

void appendLine(QTableWidgetItem* item, const QString& line)
{
    item->setText(item->text().isEmpty() ? line : item->text() + u"\n"_s + line);
}

// Adds an event to a cell: its line, its id among the cell's, the colour of the
// cell's first event, and the tooltip listing them all.
void addEvent(QTableWidgetItem* item, const Shown& s, const QString& line)
{
    appendLine(item, line);
    QVariantList ids = item->data(kEventIdsRole).toList();
    QStringList lines = item->data(kEventLinesRole).toStringList();
    // Only the first event sets the single id and the background; later events in the cell leave
    // both alone.
    if (ids.isEmpty()) {
        item->setData(kEventIdRole, s.ev->RecordID);
        item->setBackground(categoryColor(s.ev->Category));
    }
    ids << s.ev->RecordID;
    lines << line;
    item->setData(kEventIdsRole, ids);
    item->setData(kEventLinesRole, lines);
    const QString tip = s.ev->Note.isEmpty() ? line : line + u" ("_s + s.ev->Note + u")"_s;
    item->setToolTip(item->toolTip().isEmpty() ? tip : item->toolTip() + u"\n"_s + tip);
}

// Creates the item for a day-view cell already holding its first event; the table owns it once it
// is set.
QTableWidgetItem* eventItem(const QString& text, const Shown& s, const QDateTime& cellStart)
{
    auto* item = new QTableWidgetItem;
    item->setData(kCellStartRole, cellStart);
    addEvent(item, s, text);
    return item;
}
} // namespace

// Fills one column per day. An event takes the rows of the hours it touches as one spanned cell,
// and an event whose first row is already covered joins the item there.
void TFMySch::fillDayView(const std::vector<QDate>& days, const QString& labelFormat)
{
    QTableWidget* v = VpDV_main;
    // newEventInDayView turns a clicked column into a date with this list, so it has to match the
    // columns even when nothing is loaded.
    m_dayColumns = days;
    v->clear();
    // clear() removes items and headings but not spans, so old spans would otherwise merge cells
    // of the new days.
    v->clearSpans();
    v->setColumnCount(int(days.size()));
    // the all-day row, then one row an hour
    v->setRowCount(25);
    QStringList rows{u"全天"_s};
    for (int i = 0; i < 24; ++i)
        rows << QTime(i, 0).toString(u"HH:mm"_s);
    v->setVerticalHeaderLabels(rows);
    QStringList heads;
    for (const QDate& d : days)
        heads << chinese().toString(d, labelFormat);
    v->setHorizontalHeaderLabels(heads);
    v->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    L_date->setText(days.empty() ? QString() : chinese().toString(days.front(), u"yyyy年M月d日 dddd"_s));
    if (days.empty() || !m_db.isOpen())
        return;
    m_dayColumns = days;
    const QDateTime from(days.front(), QTime(0, 0)), to(days.back(), QTime(23, 59, 59));
    // The load begins one day before the first column; occurrences() then works on the columns'
    // own range.
    const std::vector<Event> events = loadEventsInRange(m_db, m_resourceId, from.addDays(-1), to);
    const std::vector<Shown> shown = occurrences(m_db, events, from, to);
    for (int c = 0; c < int(days.size()); ++c) {
        const QDate d = days[size_t(c)];
        std::vector<int> taken(25, -1); // row -> the row of the item covering it
        for (const Shown& s : shown) {
            const QDateTime dayStart(d, QTime(0, 0)), dayEnd = dayStart.addDays(1);
            int first = 0, last = 0;
            if (s.ev->AllDayEvent) {
                // An all-day event shows on its start day, and on later days only while they lie
                // before its end date. One from the 3rd to the 5th shows on the 3rd and the 4th.
                if (s.start.date() > d || (d > s.start.date() && s.end.date() <= d))
                    continue;
            } else {
                // Start and end are compared so that an event ending exactly at midnight does not
                // reach into the next day.
                if (s.start >= dayEnd || s.end <= dayStart)
                    continue;
                // An event running over midnight is cut to this day, so each column shows only its
                // own part.
                const QDateTime a = std::max(s.start, dayStart), b = std::min(s.end, dayEnd);
                // Row 1 is 00:00, hence the added 1. An event from 09:30 to 11:00 gives 1 + 9 =
                // 10, the row labelled 09:00.
                first = 1 + int(dayStart.secsTo(a) / 3600);
                // The second taken off keeps an event that ends on the hour out of the next row:
                // 11:00 gives row 11, labelled 10:00. The inner bound gives an event without
                // length its one row.
                last = std::min(24, std::max(first, int((dayStart.secsTo(b) - 1) / 3600) + 1));
            }
            // With 09:00 to 12:00 holding rows 10 to 12, an event at 10:00 starts in row 11 and is
            // added to the item in row 10.
            if (taken[size_t(first)] >= 0) {
                addEvent(v->item(taken[size_t(first)], c), s, timeText(s));
                continue;
            }
            // a span may not cover rows that another event holds
            int end = first;
            while (end < last && taken[size_t(end + 1)] < 0)
                ++end;
            // The item keeps the full hour of its row, not the event's start; a new event chosen
            // from this cell begins there. Row 10 gives 09:00, and the all-day row gives midnight.
            v->setItem(first, c, eventItem(timeText(s), s, QDateTime(d, QTime(0, 0)).addSecs(qint64(std::max(first - 1, 0)) * 3600)));
            for (int r = first; r <= end; ++r)
                taken[size_t(r)] = first;
            // Qt rejects a span of a single cell with a warning.
            if (end > first)
                v->setSpan(first, c, end - first + 1, 1);
        }
    }
    // the first event of the day in view (from 08:00 when the day starts later),
    // or the all-day row when there are all-day events
    int top = 9;
    // The view can only scroll further up than 08:00: a first event at 06:00 gives row 7, one at
    // 10:00 leaves row 9. The rows under a span hold no item, so the span's first row counts.
    for (int c = 0; c < v->columnCount(); ++c)
        for (int r = 0; r < 25; ++r)
            if (v->item(r, c)) {
                top = std::min(top, r);
                break;
            }
    v->scrollTo(v->model()->index(top, 0), QAbstractItemView::PositionAtTop);
}

// One row per day from Monday to Sunday. Unlike the day view, an event is listed only once, on its
// first day within the week.
void TFMySch::fillWeekView()
{
    QTableWidget* v = VpWV_main;
    v->clear();
    // Days count from 1 for Monday to 7 for Sunday, so a Wednesday goes back two days and a Monday
    // none.
    const QDate monday = m_date.addDays(1 - m_date.dayOfWeek());
    v->setRowCount(7);
    v->setColumnCount(1);
    QStringList heads;
    for (int i = 0; i < 7; ++i)
        heads << chinese().toString(monday.addDays(i), u"M月d日 dddd"_s);
    v->setVerticalHeaderLabels(heads);
    v->setHorizontalHeaderLabels({u"事件"_s});
    v->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    v->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    L_date->setText(chinese().toString(monday, u"yyyy年M月d日"_s) + u" - "_s +
                    chinese().toString(monday.addDays(6), u"M月d日"_s));
    for (int i = 0; i < 7; ++i) {
        auto* item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Every row gets an item, even without events, so a double-click always finds this time;
        // new events start at 09:00.
        item->setData(kCellStartRole, QDateTime(monday.addDays(i), QTime(9, 0)));
        v->setItem(i, 0, item);
    }
    if (!m_db.isOpen())
        return;
    const QDateTime from(monday, QTime(0, 0)), to(monday.addDays(6), QTime(23, 59, 59));
    const std::vector<Event> events = loadEventsInRange(m_db, m_resourceId, from, to);
    for (const Shown& s : occurrences(m_db, events, from, to)) {
        // An event that began before this Monday is listed in the Monday row.
        const int row = int(monday.daysTo(std::max(s.start, from).date()));
        if (row < 0 || row > 6)
            continue;
        addEvent(v->item(row, 0), s, timeText(s));
    }
}

// Always draws six weeks of seven days, so the table keeps its size from month to month. At most 6
// leading days and 31 of the month make 37, which fits the 42 cells.
void TFMySch::fillMonthView()
{
    QTableWidget* v = VpMV_main;
    v->clear();
    const QDate first(m_date.year(), m_date.month(), 1);
    // The Monday on or before the first: a month starting on a Sunday begins with six days of the
    // month before.
    const QDate start = first.addDays(1 - first.dayOfWeek());
    v->setRowCount(6);
    v->setColumnCount(7);
    v->setHorizontalHeaderLabels({u"星期一"_s, u"星期二"_s, u"星期三"_s, u"星期四"_s, u"星期五"_s, u"星期六"_s, u"星期日"_s});
    v->verticalHeader()->hide();
    v->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    v->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    L_date->setText(chinese().toString(first, u"yyyy年M月"_s));
    for (int i = 0; i < 42; ++i) {
        const QDate d = start.addDays(i);
        auto* item = new QTableWidgetItem(QString::number(d.day()));
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
        item->setData(kCellStartRole, QDateTime(d, QTime(9, 0)));
        if (d.month() != first.month())
            item->setForeground(Qt::gray);
        // Set after the grey, so today is red even when it belongs to a neighbouring month.
        if (d == qv::Clock::today())
            item->setForeground(Qt::red);
        v->setItem(i / 7, i % 7, item);
    }
    if (!m_db.isOpen())
        return;
    const QDateTime from(start, QTime(0, 0)), to(start.addDays(41), QTime(23, 59, 59));
    const std::vector<Event> events = loadEventsInRange(m_db, m_resourceId, from, to);
    for (const Shown& s : occurrences(m_db, events, from, to)) {
        // Cells count from the first one shown: day 9 of the grid, counting from 0, lands in row
        // 1, column 2. Events that began earlier go to cell 0.
        const int i = int(start.daysTo(std::max(s.start, from).date()));
        if (i < 0 || i > 41)
            continue;
        addEvent(v->item(i / 7, i % 7), s,
                 s.ev->AllDayEvent ? s.ev->Description : s.start.toString(u"HH:mm "_s) + s.ev->Description);
    }
}

// An empty cell creates an event, a cell with one event opens it, and one with several asks first.
// From here on, id 0 stands for a new event.
void TFMySch::viewDoubleClicked(QTableWidgetItem* item, const QDateTime& cellStart)
{
    const QDateTime start = cellStart.isValid() ? cellStart : QDateTime(m_date, QTime(9, 0));
    const QList<qint64> ids = idsOf(item);
    qint64 id = ids.size() == 1 ? ids.front() : 0;
    if (ids.size() > 1) {
        // a cell of several events: the user picks one, or a new one
        id = chooseEvent(item, true);
        // 0 means the menu was dismissed, a negative value that a new event was chosen.
        if (id == 0)
            return;
        if (id < 0)
            id = 0;
    }
    // Only a new event made in the top row of the day table starts out as all-day.
    const bool allDay = id == 0 && item && item->tableWidget() == VpDV_main && item->row() == 0;
    if (editEvent(id, start, allDay))
        eventChanged(id);
}

// Handles double-clicks on day-view cells without an item. Row 10 gives 09:00; row 0 gives
// midnight and an all-day event.
void TFMySch::newEventInDayView(int row, int column)
{
    if (column < 0 || column >= int(m_dayColumns.size()) || row < 0)
        return;
    // row 0 is the all-day row, then one row an hour
    const QDateTime start(m_dayColumns[size_t(column)], QTime(std::max(row - 1, 0), 0));
    if (editEvent(0, start, row == 0))
        eventChanged(0);
}

// Returns the chosen event's id, -1 for a new event, or 0 when the menu is closed without a
// choice. The item must not be null; both callers come here only after finding several ids in it.
qint64 TFMySch::chooseEvent(QTableWidgetItem* item, bool offerNew)
{
    const QList<qint64> ids = idsOf(item);
    const QStringList lines = item ? item->data(kEventLinesRole).toStringList() : QStringList();
    QMenu menu(this);
    menu.setObjectName(u"PM_cellEvents"_s);
    for (int i = 0; i < ids.size(); ++i) {
        QString text = lines.value(i);
        // A single ampersand would become a shortcut mark in the menu, so it is doubled to show as
        // text.
        menu.addAction(text.replace(u'&', u"&&"_s))->setData(ids[i]);
    }
    if (offerNew) {
        menu.addSeparator();
        menu.addAction(u"新建事件(&N)"_s)->setData(qint64(-1));
    }
    QTableWidget* v = item->tableWidget();
    const QAction* chosen = menu.exec(v->viewport()->mapToGlobal(v->visualItemRect(item).center()));
    return chosen ? chosen->data().toLongLong() : 0;
}

void TFMySch::deleteEventOfCell(QTableWidgetItem* item)
{
    const QList<qint64> ids = idsOf(item);
    // An empty cell, a null item and a dismissed menu all give 0 and end here without a question.
    const qint64 id = ids.size() == 1 ? ids.front() : ids.size() > 1 ? chooseEvent(item, false) : 0;
    if (id <= 0)
        return;
    if (qv::messageBox(this, TDlgEventEdit::deleteQuestion(), u"提示"_s, qv::MbIcon::Question,
                       qv::MbButtons::YesNo) != qv::MbResult::Yes)
        return;
    try {
        deleteEvent(m_db, id);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcHistory, this, u"无法删除。"_s, e);
        return;
    }
    eventChanged(id);
}

// Called after an event was saved or deleted. For a new event the id is 0, and only the views are
// redrawn.
void TFMySch::eventChanged(qint64 recordId)
{
    refreshViews();
    // a deleted or edited event leaves its due-list entry as the store has it
    if (recordId <= 0)
        return;
    bool held = false;
    try {
        held = m_engine->refreshEntry(QString::number(recordId));
    } catch (const qv::db::DbError& e) {
        qCWarning(lcHistory) << "the due list could not be read again:" << e.text();
    }
    // The popup is updated only if it is already there; an edit in the calendar does not bring it
    // up.
    if (held && noticeHook().exists && noticeHook().exists())
        showNotice();
}

bool TFMySch::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete)
        for (QTableWidget* v : {VpDV_main, VpWV_main, VpMV_main})
            if (watched == v) {
                deleteEventOfCell(v->currentItem());
                // Delete is consumed for the three tables even when the cell had nothing to
                // delete.
                return true;
            }
    return QWidget::eventFilter(watched, e);
}

// Opens the dialog on a stored event, or on a new one when the id is 0; start and allDay count
// only for a new one. False when the event is no longer stored, cannot be loaded, or the dialog
// was not accepted.
bool TFMySch::editEvent(qint64 recordId, const QDateTime& start, bool allDay)
{
    Event ev;
    if (recordId != 0) {
        try {
            const auto found = loadEvent(m_db, recordId);
            if (!found)
                return false;
            ev = *found;
        } catch (const qv::db::DbError& e) {
            reportFailure(e);
            return false;
        }
    } else {
        ev.StartTime = start;
        // A new event lasts half an hour and has its alarm on until the user changes it.
        ev.EndTime = start.addSecs(1800);
        ev.ResourceID = m_resourceId;
        ev.AlarmSet = true;
        if (allDay) {
            ev.AllDayEvent = true;
            // within its day, so that the views' range finds it
            ev.EndTime = QDateTime(start.date(), QTime(23, 59));
        }
    }
    qv::ui::Modal<TDlgEventEdit> d(m_db, this);
    d->setEvent(ev);
    return d.exec();
}

// ------------------------------------------------------------ reminders

void TFMySch::DoMyEvent(const QString& sFlag, const QString& sKeyId, const QString& sDescription,
                        const QString& sNote, const QString& hzDate, const QDateTime& beginTime,
                        const QDateTime& endTime, bool checkboxState, int iPreMin)
{
    ReminderArgs a;
    a.sFlag = sFlag;
    a.sKeyId = sKeyId;
    a.sDescription = sDescription;
    a.sNote = sNote;
    a.hzDate = hzDate;
    a.beginTime = beginTime;
    a.endTime = endTime;
    a.checkboxState = checkboxState;
    a.iPreMin = iPreMin;
    // Errors are not caught here: they go to the caller, and the refresh below is then skipped.
    doMyEvent(m_db, a, qv::Clock::today());
    remindersChanged();
}

void TFMySch::remindersReplaced()
{
    m_engine->clearDueList();
    refreshViews();
}

void TFMySch::remindersChanged()
{
    refreshViews();
    // Set while ToDeleteEvent or calcSnooze is writing. They remove the due entry themselves
    // afterwards, so a notice raised by their own save must not reread the list in between.
    if (m_savingDue)
        return;
    // the due entries read again: a replaced reminder's old event is gone from the
    // store and leaves the list, every other due reminder stays on it
    if (m_engine->dueList().empty())
        return;
    const auto before = m_engine->dueList().size();
    try {
        m_engine->refreshEntries();
    } catch (const qv::db::DbError& e) {
        qCWarning(lcHistory) << "the due list could not be read again:" << e.text();
        return;
    }
    // The list is only reread here, so a changed size means entries left it; an open popup then
    // gets the shorter list.
    if (m_engine->dueList().size() != before && noticeHook().exists && noticeHook().exists())
        showNotice();
}

// Tells the engine whether to hold an alert back, from three facts: m_dealing, whether this
// calendar or its event dialog is the active window, and whether a login is open or the main
// window locked.
bool TFMySch::alertHeldBack() const
{
    const QWidget* front = QApplication::activeWindow();
    const bool scheduleInFront = front && front->isVisible()
                                 && (dynamic_cast<const TDlgEventEdit*>(front) || dynamic_cast<const TFMySch*>(front));
    const bool loginOpen = TFLogin::findOpenLogin() != nullptr || qv::mainframe::isLocked();
    return qv::sched::alertHeldBack(m_dealing, scheduleInFront, loginOpen);
}

const std::vector<DueEntry>& TFMySch::dueList() const { return m_engine->dueList(); }

QList<QStringList> TFMySch::noticeRows(bool forReOpen) const
{
    QList<QStringList> rows;
    // Taken once, so every row is worked out against the same moment.
    const qint64 now = qv::Clock::now().toMSecsSinceEpoch();
    rows.reserve(qsizetype(m_engine->dueList().size()));
    for (const DueEntry& e : m_engine->dueList())
        rows << noticeRow(e.event, now, forReOpen);
    return rows;
}

void TFMySch::notifyPopup() { showNotice(); }

void TFMySch::showNotice(const QString&)
{
    if (noticeHook().show)
        noticeHook().show(noticeRows(false), false);
}

// Rebuilds an existing popup with rows made for reopening; it never creates one, and does nothing
// while m_dealing is set.
void TFMySch::reOpen()
{
    if (m_dealing || !noticeHook().exists || !noticeHook().exists())
        return;
    if (noticeHook().show)
        noticeHook().show(noticeRows(true), true);
}

void TFMySch::ToDeleteEvent(const QString& sEventId)
{
    try {
        // The flag returns to its old value when the block is left, also when the save throws.
        const QScopedValueRollback saving(m_savingDue, true);
        clearEvent(m_db, sEventId.toLongLong());
    } catch (const qv::db::DbError& e) {
        reportFailure(e);
        return;
    }
    // Reached only after the store accepted the change; on failure the entry stays on the list and
    // the user sees the error.
    m_engine->removeEntry(sEventId);
    refreshViews();
}

void TFMySch::calcSnooze(const QString& sEventId, const QDateTime& DTSnooze)
{
    try {
        const QScopedValueRollback saving(m_savingDue, true);
        snoozeEvent(m_db, sEventId.toLongLong(), DTSnooze);
    } catch (const qv::db::DbError& e) {
        reportFailure(e);
        return;
    }
    // As with deletion, the entry leaves the due list only once the new time is stored.
    m_engine->removeEntry(sEventId);
}

void TFMySch::openEvent(const QString& sEventId)
{
    // Opens only events that are on the due list; any other id is ignored.
    if (m_engine->indexOf(sEventId) < 0)
        return;
    if (editEvent(sEventId.toLongLong(), {})) {
        refreshViews();
        refreshNoticeList(sEventId);
    }
}

// Takes the entry off the due list without touching the store, unlike ToDeleteEvent.
void TFMySch::deleteNoticeList(const QString& sEventId) { m_engine->removeEntry(sEventId); }

void TFMySch::refreshNoticeList(const QString& sEventId)
{
    if (m_engine->dueList().empty())
        return;
    try {
        // the event named is the one that changed; without a name every entry is read again
        if (sEventId.isEmpty())
            m_engine->refreshEntries();
        else
            m_engine->refreshEntry(sEventId);
    } catch (const qv::db::DbError& e) {
        reportFailure(e);
        return;
    }
    // Shows the popup whether or not it already exists, unlike eventChanged; an empty list or a
    // failed read returns before this.
    showNotice();
}

QString TFMySch::gLToNL(const QDateTime& glDate, int& HzYear, int& HzMonth, int& HzDay) const
{
    return qv::sched::gLToNL(glDate.date(), &HzYear, &HzMonth, &HzDay);
}

QDate TFMySch::nlToGl(const QDate& thisBirth, const QString& sHzDate, int iNextYear) const
{
    return qv::sched::nlToGl(thisBirth, sHzDate, iNextYear);
}

QString TFMySch::dealMin(const QDateTime& dtDateTime, int, int) const
{
    // Measures from the current time; the two numbers passed by the caller are not used.
    return qv::sched::dealMin(qv::Clock::now(), dtDateTime);
}

QString TFMySch::ToCnWeek(const QDateTime& CuDate) const { return qv::sched::ToCnWeek(CuDate.date()); }

QDate TFMySch::getMyWeekDate(int iyear, int imonth, int iweekNo, int iWeekDay) const
{
    return qv::sched::getMyWeekDate(iyear, imonth, iweekNo, iWeekDay);
}

void TFMySch::reportFailure(const std::exception& e) { qv::reportError(lcHistory, this, u"无法保存。"_s, e); }

// --------------------------------------------------------------- window

bool TFMySch::event(QEvent* e)
{
    if (qv::isMessage(e, qv::WM_QV_CHECK_NOTICE)) {
        reOpen();
        return true;
    }
    return QWidget::event(e);
}

// Runs on every show, so a position the user moved the window to is not kept after hiding it.
void TFMySch::showEvent(QShowEvent* e)
{
    // centred on the desktop
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    QWidget::showEvent(e);
}

void TFMySch::closeEvent(QCloseEvent* e)
{
    // the close button only hides the window
    e->ignore();
    // The object stays alive with its alarm engine, so reminders go on while the calendar is
    // hidden.
    hide();
}
