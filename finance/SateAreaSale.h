#pragma once
// The area statistic "省份销售统计" (TFSateAreaSale): buying customers, sales and
// amount per province of the customers and, for the chosen province, per city. Its
// statements are built below it (finance/SaleStatRules).
#include "SaleStatRules.h"

#include <QDialog>
#include <memory>

namespace qv {
class ChangeWatch;
}

class TFSateAreaSale : public QDialog {
    Q_OBJECT
public:
    explicit TFSateAreaSale(QWidget* parent = nullptr);
    ~TFSateAreaSale() override;

public slots:
    void BB_statClick();
    // Lists the cities of the province with the last run's period.
    void showCities(const QString& province);

private:
    // The statistic of m_period, on the province given when it is still listed.
    void runStat(const QString& province);
    struct Controls;
    std::unique_ptr<Controls> d;
    qv::finance::StatPeriod m_period{};
    QString m_province; // the province whose cities are shown
    qv::ChangeWatch* m_watch = nullptr;
};
