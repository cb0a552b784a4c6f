#pragma once
// The payout statistics: "支出项目统计" (TFStatPayout) totals the payouts of a period
// per item, "月份支出统计" (TFStatPayoutMonth) per month of the period; each shows a
// grid, a bar or pie chart, prints the grid and drills down into the payout list
// through its opener. Their statements are in finance/PayoutStatRules. Both close
// with Cancel (they never change anything).
#include "PayoutListRules.h"
#include "SaleStatRules.h"

#include <QDate>
#include <QDialog>
#include <memory>

class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
namespace qv::grid {
class GridView;
}
namespace qv::ui {
class DateBox;
class DateRangeButtons;
class StatChart;
} // namespace qv::ui

// What both statistics windows share: the grid with its count, the chart with its
// two kinds, the buttons and the pop-up menu.
class TFStatPayoutBase : public QDialog {
    Q_OBJECT
public:
    void BB_viewClick();
    void BB_printClick();
    virtual void BB_statClick() = 0;

protected:
    TFStatPayoutBase(QWidget* parent, const QString& caption);
    void showEvent(QShowEvent* e) override;
    // lays out the window around the top row of the subclass
    void build(QLayout* top);
    void showCount();
    // the chart from the grid's rows: labels from labelField, values from valueField
    void fillChart(const QString& title, const QString& labelField, const QString& valueField);
    virtual void drillDown(int row) = 0;
    virtual QString printTitle() const = 0;
    // Runs the statistic of the last run again (its notices' watch calls it).
    virtual void rerun() = 0;
    // The period of a run, taken from the date boxes.
    void takePeriod();
    // The grid filled by the query, its count and the chart titled "<begin>至<end>" + title.
    void runStat(const qv::finance::PayoutQuery& q, const QString& title, const QString& labelField,
                 const QString& valueField);

    QDate m_first, m_last; // the dates of the last run
    QString m_beginText, m_endText;
    qv::finance::KeptStatRows m_rows; // the rows of the last run, summed once

    qv::ui::DateBox* DTP_begin = nullptr;
    qv::ui::DateBox* DTP_end = nullptr;
    qv::ui::DateRangeButtons* P_dates = nullptr;
    QPushButton* BB_stat = nullptr;
    qv::grid::GridView* DBGE_list = nullptr;
    QLabel* L_count = nullptr;
    QRadioButton* RB_bar = nullptr;
    QRadioButton* RB_pie = nullptr;
    QPushButton* BB_view = nullptr;
    QPushButton* BB_print = nullptr;
    QPushButton* BB_exit = nullptr;
    QMenu* PM_list = nullptr;
    qv::ui::StatChart* DBChart1 = nullptr;
};

class TFStatPayout : public TFStatPayoutBase {
    Q_OBJECT
public:
    explicit TFStatPayout(QWidget* parent = nullptr);
    void BB_statClick() override;

private:
    void drillDown(int row) override;
    QString printTitle() const override;
    void rerun() override;
};

class TFStatPayoutMonth : public TFStatPayoutBase {
    Q_OBJECT
public:
    explicit TFStatPayoutMonth(QWidget* parent = nullptr);
    void BB_statClick() override;

private:
    void drillDown(int row) override;
    QString printTitle() const override;
    void rerun() override;
    class QLineEdit* E_name = nullptr;
    QString m_name; // the trimmed item text of the last run
};
