#pragma once
// TFStatTel "去电统计": the outgoing calls of a period and their talk time per customer
// directory. TFTELFrom "电话手机来路查询": a web search for a number, with the search
// engine the screen pop uses too (GoogleFlag.txt).
#include <QDialog>
#include <QSqlDatabase>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qv::grid {
class GridView;
}
namespace qv::ui {
class DateBox;
class DateRangeButtons;
} // namespace qv::ui

class TFStatTel : public QDialog {
    Q_OBJECT
public:
    explicit TFStatTel(QWidget* parent = nullptr);

    qv::ui::DateBox* DE_Begin = nullptr; // 通话时间
    qv::ui::DateBox* DE_End = nullptr;   // 至
    qv::ui::DateRangeButtons* P_dates = nullptr;
    QPushButton* BB_stat = nullptr;
    QPushButton* BB_close = nullptr;
    qv::grid::GridView* DBGE_stat = nullptr;
    QLabel* lblCount = nullptr;

public slots:
    void BB_statClick();

private:
    QSqlDatabase m_db;
};

class TFTELFrom : public QDialog {
    Q_OBJECT
public:
    explicit TFTELFrom(QWidget* parent = nullptr);

    QComboBox* cbbEngine = nullptr;
    QLineEdit* edtTel = nullptr;
    QPushButton* BB_search = nullptr;
    QPushButton* BB_close = nullptr;

public slots:
    void cbbEngineChange();
    void BB_searchClick();

protected:
    void showEvent(QShowEvent* e) override;
};
