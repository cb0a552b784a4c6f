#pragma once
// The contact-history query "客户交流记录查询": the contact records of every
// customer, by record date or by reminder date, filtered by the top panel; from the
// list the user changes or deletes records, sends an SMS, uploads a next contact to
// a phone's calendar, exports or prints the list, and opens the memo query.
//
// Opened modally by the navigation hub (no date bound) and by the dashboard's
// contact counters (the period's days ticked); it frees itself when closed.
#include "HistoryListKit.h"

#include <QDialog>
#include <QSqlDatabase>

class QAction;
namespace qv {
class ChangeWatch;
}
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;

class TFSearchHistory : public QDialog {
    Q_OBJECT
public:
    explicit TFSearchHistory(QWidget* parent = nullptr);

    qv::history::HistoryFilter filter() const;
    qv::history::HistoryView view() const;
    // The grid of the view shown.
    qv::grid::GridView* shownGrid() const;
    // Puts the date pickers at the days of the range (an invalid end: today, unticked).
    void setDates(const qv::history::DateRange& r) { dates.set(r); }

public slots:
    void BB_findClick();
    void BB_clearQueryClick();
    void shortcutClick(qv::history::DateShortcut s);
    void rbLoginListClick();
    void BB_editClick();
    void BB_deleteClick();
    void N_clearClick();
    void N_smsClick();
    void N_UpWifiClick();
    void BB_reportClick();
    void BB_printClick();
    void SB_QuerySRemarkClick();
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    // the controls, found by their object names from outside
    qv::history::DateRangeBox dates;
    QLineEdit* edtCustomName = nullptr;
    QLineEdit* edtPhone = nullptr;
    QLineEdit* edtCompany = nullptr;
    QLineEdit* edtSubject = nullptr;
    QLineEdit* edtWhoDo = nullptr;
    QLineEdit* edtHowDo = nullptr;
    QLineEdit* edtNextContent = nullptr;
    QLineEdit* edtAddress = nullptr;
    QLineEdit* edtCity = nullptr;
    QLineEdit* edtProvince = nullptr;
    QList<qv::history::ShortcutButton> shortcuts;
    QRadioButton* rbLoginList = nullptr;  // "按记录日期显示"
    QRadioButton* rbNoticeList = nullptr; // "按提醒日期显示"
    QPushButton* BB_find = nullptr;
    QPushButton* BB_clearQuery = nullptr;
    qv::grid::GridView* DBGEh_his = nullptr;
    qv::grid::GridView* DBGE_NoticeList = nullptr;
    QLabel* lblLegend = nullptr;
    QLabel* lblCount = nullptr;
    QPushButton* BB_edit = nullptr;
    QPushButton* BB_delete = nullptr;
    QPushButton* BB_report = nullptr;
    QPushButton* BB_print = nullptr;
    QPushButton* SB_QuerySRemark = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QMenu* PM_list = nullptr;
    QAction* N_edit = nullptr;
    QAction* N_delete = nullptr;
    QAction* N_clear = nullptr;
    QAction* N_sms = nullptr;
    QAction* N_UpWifi = nullptr;

    void buildControls();
    void showView();
    void deleteRows(const QList<int>& rows);
    bool recordGridReady();
    void PM_listPopup(const QPoint& at);
    QString layoutPath(const QString& name) const;

    QSqlDatabase m_db;
    qv::ChangeWatch* m_changes = nullptr;
    bool m_layoutChanged = false;
    bool m_closing = false;
};
