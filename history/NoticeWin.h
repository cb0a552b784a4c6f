#pragma once
// The reminder pop-up: the reminders that have fallen due, with clear, snooze,
// deal (the customer, or the customer's contact list), open the event, and the
// SMS to birthday customers. It holds no data of its own: the schedule window
// fills its rows from the due list, and every action goes back to the schedule
// window by the event id of the row.
//
// At most one exists (FNoticeWin, which the schedule window and the main window's
// screen lock ask); it frees itself when closed.
#include <QList>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;
class QMenu;
class QAction;
class QPushButton;
class QTableWidget;

class TFNoticeWin : public QWidget {
    Q_OBJECT
public:
    // Grid columns.
    enum Col { colId = 0, colSubject = 1, colDue = 2, colKind = 3, colKey = 4, colStart = 5, colEmpty = 6 };

    explicit TFNoticeWin(QWidget* parent = nullptr);
    ~TFNoticeWin() override;

    // What the schedule window's pop-up hook does with the rows of the due list:
    // fills the open pop-up (made when none is open) and shows it unless the user
    // minimised it; `rebuild` replaces an open one by a new one, minimised, that
    // stays hidden when there are no rows. Returns the pop-up.
    static TFNoticeWin* present(const QList<QStringList>& rows, bool rebuild);

    // Fills the grid, one row per due reminder, and sets the caption.
    void fillRows(const QList<QStringList>& rows);
    // Selects a row (1 = the first row under the titles) and updates the labels and buttons.
    void selectAdvGridRow(int iRow);
    // Clears the reminder of a row (1 = the first).
    void clearEvent(int selectedRow);
    // The rows with an event id.
    int reminderCount() const;
    // The snooze length in seconds.
    qint64 snoozeSeconds() const { return m_snoozeSecs; }

public slots:
    void BB_clearAllClick();
    void BB_dealClick();
    void BB_OpenItemClick();
    void BB_clearClick();
    void BB_pauseClick();
    void N_SendSmsClick();

private:
    // what the current row allows: "处理" (a row of a record), "打开" (not a birthday)
    bool m_canDeal = false;
    bool m_canOpen = true;
    // the controls, found by their object names from outside
    QTableWidget* AdvSG_notice = nullptr;
    QLabel* ST_subject = nullptr;
    QLabel* ST_beginTime = nullptr;
    QComboBox* SnoozeCombo = nullptr;
    QPushButton* BB_clearAll = nullptr;
    QPushButton* BB_deal = nullptr;
    QPushButton* BB_OpenItem = nullptr;
    QPushButton* BB_clear = nullptr;
    QPushButton* BB_pause = nullptr;
    QMenu* PM_notice = nullptr;
    QAction* N_SendSms = nullptr;

    QString cell(int row, int col) const; // row from 0
    static int rowOf(const QList<QStringList>& rows, const QString& id, int fallback);
    QList<int> selectedRowsDescending() const; // from 0
    void setCaptionCount(int n);
    void rowActivated();
    void gridDoubleClicked();
    // The rows follow the store after a notice: a reminder deleted, switched off or
    // whose record left the file leaves; an edited one shows as it is now.
    void followStore();

    qint64 m_snoozeSecs = 15 * 60;
    bool m_toClose = false;
};

extern TFNoticeWin* FNoticeWin;
