#pragma once
// TFStatTel "去电统计": the outgoing calls of a period and their talk time per customer
// directory. TFTELFrom "电话手机来路查询": a web search for a number, with the search
// engine the screen pop uses too (GoogleFlag.txt).
#include "BackgroundRead.h"

#include <QDate>
#include <QDialog>
#include <QSqlDatabase>

#include <memory>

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

namespace qv {
class ChangeWatch;
}
namespace qv::db {
class BackgroundRead;
}
namespace qv::calls {
struct OutgoingStats;
}

class TFStatTel : public QDialog {
    Q_OBJECT
public:
    explicit TFStatTel(QWidget* parent = nullptr);
    ~TFStatTel() override;

    // A statistic sums on its worker (from its start until statDone).
    bool isRunning() const { return m_read != nullptr; }

public slots:
    void BB_statClick();

signals:
    void statDone();

private:
    // The statistic of m_first..m_last, on a worker; keepRow: the current directory
    // stays current (else the row at its place).
    void runStat(bool keepRow = false);
    void showStat(const qv::calls::OutgoingStats& s, const qv::db::DbImage& image, const QVariant& keepKey, int keepRow);
    struct Controls; // DE_Begin 通话时间, DE_End 至, P_dates, BB_stat, BB_close, DBGE_stat, lblCount
    std::unique_ptr<Controls> d;
    QSqlDatabase m_db;
    QDate m_first, m_last; // the period of the last run
    qv::ChangeWatch* m_watch = nullptr;
    qv::db::BackgroundRead* m_read = nullptr; // the run summing, if any
    QString m_schema;                         // the rows of the last run, attached in memory
    qv::db::DbImage m_image;                  // which the schema reads where it lies
};

class TFTELFrom : public QDialog {
    Q_OBJECT
public:
    explicit TFTELFrom(QWidget* parent = nullptr);
    ~TFTELFrom() override;

public slots:
    void cbbEngineChange();
    void BB_searchClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    struct Controls; // cbbEngine, edtTel, BB_search, BB_close
    std::unique_ptr<Controls> d;
};
