#pragma once
// The schedule window: the day, week and month views of the calendar store with
// the lunar month calendar beside them, the event editor, and the keeper of every
// reminder of the program. Its alarm engine runs from creation, also while the
// window is hidden, and feeds the due list the reminder pop-up shows.
#include "AlarmEngine.h"
#include "ScheduleRules.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QCalendarWidget;
class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QTableWidget;
class QTableWidgetItem;
class QWidget;
class TTavoCalendar;

class TFMySch : public QWidget {
    Q_OBJECT
public:
    explicit TFMySch(QWidget* parent = nullptr);
    ~TFMySch() override;

    // Replaces the reminder event of a kind and key (see qv::sched::doMyEvent); the
    // due list is emptied and the views reload. Throws qv::db::DbError; the
    // calling editor reports it.
    void DoMyEvent(const QString& sFlag, const QString& sKeyId, const QString& sDescription, const QString& sNote,
                   const QString& hzDate, const QDateTime& beginTime, const QDateTime& endTime, bool checkboxState,
                   int iPreMin);
    // What follows the whole calendar replaced (a notice naming no record): the due
    // list is emptied and the views reload.
    void remindersReplaced();
    // What follows a replaced reminder event (DoMyEvent here or a contact record or
    // customer save of another window, after it committed): the views reload and the
    // due entries are read again, so the replaced event's entry leaves the list and
    // every other due reminder stays.
    void remindersChanged();
    // Rebuilds the reminder pop-up from the due list (nothing while dealing or
    // when no pop-up is open).
    void reOpen();
    // Holds reminder pop-ups back while a modal job runs.
    void setDealing(bool aDealing) { m_dealing = aDealing; }
    bool dealing() const { return m_dealing; }
    QString gLToNL(const QDateTime& glDate, int& HzYear, int& HzMonth, int& HzDay) const;
    QDate nlToGl(const QDate& thisBirth, const QString& sHzDate, int iNextYear) const;
    // The pop-up's clear, snooze and open of a due reminder.
    void ToDeleteEvent(const QString& sEventId);
    void calcSnooze(const QString& sEventId, const QDateTime& DTSnooze);
    void openEvent(const QString& sEventId);
    void deleteNoticeList(const QString& sEventId);
    void refreshNoticeList(const QString& sEventId);
    void showNotice(const QString& sEventId = {});
    QString dealMin(const QDateTime& dtDateTime, int repeatCode = 0, int custInterval = 0) const;
    QString ToCnWeek(const QDateTime& CuDate) const;
    QDate getMyWeekDate(int iyear, int imonth, int iweekNo, int iWeekDay) const;
    // 1 one day, 2 several days, 3 week, 4 month.
    void setActivePage(int pageNo);
    int activePage() const { return m_page; }

    // The reminder pop-up, reached through these so that this window needs not
    // link it: whether one is open, and showing it on rows of the due list
    // (`rebuild` when it is made anew minimised, as reOpen does).
    struct NoticeHook {
        std::function<bool()> exists;
        std::function<void(const QList<QStringList>& rows, bool rebuild)> show;
    };
    static void setNoticeHook(NoticeHook hook);
    static NoticeHook defaultNoticeHook();

    qv::sched::AlarmEngine* engine() const { return m_engine.get(); }
    const std::vector<qv::sched::DueEntry>& dueList() const;
    // The rows of the pop-up for the due list.
    QList<QStringList> noticeRows(bool forReOpen) const;
    // The date the views show.
    QDate viewDate() const { return m_date; }
    void setViewDate(const QDate& d);
    // Reloads the events of the shown range.
    void refreshViews();
    // The views and the due list after one event was edited or deleted (0: a new
    // event, in no due list yet): that event's entry alone is read again, and the
    // pop-up shows the change when the due list held it.
    void eventChanged(qint64 recordId);

    // What a week or month cell shows of its lines when `fit` lines fit: all of
    // them, or the first ones and a last line telling how many more (`more`).
    struct CellLines {
        QStringList lines;
        int more = 0;
    };
    static CellLines cellLines(const QStringList& lines, int fit);

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildControls();
    void SB_todayClick();
    bool alertHeldBack() const;
    void fillDayView(const std::vector<QDate>& days, const QString& labelFormat);
    void fillWeekView();
    void fillMonthView();
    std::vector<QDate> dayViewDays() const;
    // Opens the editor on an event (id 0: a new event at `start`, all day when
    // asked); true when it saved or deleted the event.
    bool editEvent(qint64 recordId, const QDateTime& start, bool allDay = false);
    void viewDoubleClicked(QTableWidgetItem* item, const QDateTime& cellStart);
    void newEventInDayView(int row, int column);
    // The event of a cell of several the user picks from a menu ("PM_cellEvents"):
    // its id, -1 for a new event (when offered), 0 when none was picked.
    qint64 chooseEvent(QTableWidgetItem* item, bool offerNew);
    // The Delete key: the cell's event (picked when several) after the question.
    void deleteEventOfCell(QTableWidgetItem* item);
    void notifyPopup();
    void reportFailure(const std::exception& e);

    QSqlDatabase m_db;
    int m_resourceId = 0;
    bool m_dealing = false;
    // A clear or snooze of the pop-up's own is being saved: the due list is updated
    // by it, not by its notice.
    bool m_savingDue = false;
    bool m_syncing = false;
    int m_page = 1;
    QDate m_date;
    std::vector<QDate> m_dayColumns; // the days of the day view's columns
    std::unique_ptr<qv::sched::AlarmEngine> m_engine;

    QCalendarWidget* VpCal_main = nullptr;
    TTavoCalendar* CnBirth = nullptr;
    QTableWidget* VpDV_main = nullptr;
    QTableWidget* VpWV_main = nullptr;
    QTableWidget* VpMV_main = nullptr;
    QWidget* P_dayCount = nullptr;
    QSlider* TrackBar1 = nullptr;
    QCheckBox* CB_includeWeekEnd = nullptr;
    QLabel* L_date = nullptr;
};

extern TFMySch* FMySch;
