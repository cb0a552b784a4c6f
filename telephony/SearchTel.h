#pragma once
// TFSearchTel "来去电查询": the call log joined with the customers and their directories,
// filtered by the panel (a CallFilter turned into bound SQL below the window), with the
// talk time and the counts, the list menu (customer, recording, delete, summary, the
// phone's call-log download), print and the outgoing-call statistics.
// TFSelectDownDate "请选择日期": the date range of a download from the phone.
#include "CallQuery.h"

#include <QDialog>
#include <QSqlDatabase>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QWidget;

namespace qv {
class ChangeWatch;
}
namespace qv::grid {
class GridView;
}
namespace qv::ui {
class DateBox;
class DateRangeButtons;
} // namespace qv::ui

class TFSelectDownDate : public QDialog {
    Q_OBJECT
public:
    explicit TFSelectDownDate(QWidget* parent = nullptr);
    ~TFSelectDownDate() override;
    // The period chosen; an empty box gives an invalid date (no bound).
    QDate begin() const;
    QDate end() const;

private:
    // DE_Begin, DE_End, SB_Year 今年, SB_Week 本周, SB_Month 本月, SB_Today 今天, BB_OK, BB_Cancel
    struct Controls;
    std::unique_ptr<Controls> d;
};

class TFSearchTel : public QDialog {
    Q_OBJECT
public:
    explicit TFSearchTel(QWidget* parent = nullptr);

    // Only that customer's calls, newest first; the filter panel hidden.
    void showSomeone(const QString& customId);
    // The calls of a direction (1 incoming, 2 outgoing, else all) and period: today
    // presses "今天"; otherwise the valid dates given replace the shown ones and the
    // list is queried.
    void showCalls(int direction, bool today, const QDate& first, const QDate& last);
    // The filter the panel stands for.
    qv::calls::CallFilter filter() const;

    // The pauses of the download's waits (100 ms; tests shorten them).
    static void setWaitRoundMs(int ms);

public slots:
    void BB_queryClick();
    void BB_clearClick();
    void BB_printClick();
    void BB_statClick();
    void N_deleteClick();
    void N_viewClick();
    void N_addClick();
    void N_playClick();
    void N_summaryClick();
    void N_downloadClick();
    // The menu's entries enabled for the current row.
    void PM_listPopup();
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    // the controls, found by their object names from outside
    QWidget* P_filter = nullptr;
    qv::ui::DateBox* DE_Begin = nullptr; // 通话时间
    qv::ui::DateBox* DE_End = nullptr;   // 至
    qv::ui::DateRangeButtons* P_dates = nullptr;
    QComboBox* cbbFromTo = nullptr;      // 通话方向
    QComboBox* cbbRecord = nullptr;      // 是否录音
    QLineEdit* edtTel = nullptr;
    QLineEdit* edtName = nullptr;
    QLineEdit* edtCompany = nullptr;
    QLineEdit* edtSummary = nullptr;
    QLineEdit* edtCity = nullptr;
    QLineEdit* edtProvince = nullptr;
    QPushButton* BB_query = nullptr;
    QPushButton* BB_clear = nullptr;
    qv::grid::GridView* DBGE_tel = nullptr;
    QLabel* lblKeepTime = nullptr;
    QLabel* lblCount = nullptr;
    QPushButton* BB_print = nullptr;
    QPushButton* BB_stat = nullptr;
    QPushButton* BB_close = nullptr;
    QMenu* PM_list = nullptr;
    QAction* N_delete = nullptr;
    QAction* N_view = nullptr;
    QAction* N_add = nullptr;
    QAction* N_play = nullptr;
    QAction* N_summary = nullptr;
    QAction* N_download = nullptr;

    void runQuery();
    // The list and its totals again after change notices, the row kept.
    void callsChanged();
    void showTotals();
    qint64 currentId() const;
    QString currentValue(const QString& field) const;
    // The download's exchange and storing on a worker behind the progress box; true
    // when rows were stored.
    bool downloadFrom(const QString& ip, quint16 port, const QString& filterText);

    QSqlDatabase m_db;
    qv::calls::CallFilter m_filter;
    qv::ChangeWatch* m_changes = nullptr;
    bool m_layoutChanged = false;
    bool m_closing = false;
};
