// The area statistic as the user sees it: provinces by amount with the first one's
// cities, a click on a province lists its cities on the last run's period, and the
// row of customers without a province lists none.
#include "Clock.h"
#include "DatabaseTest.h"
#include "DateBox.h"
#include "Db.h"
#include "GridKit.h"
#include "SateAreaSale.h"

#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace Qt::StringLiterals;
using qvtest::child;

namespace {

class StatAreaWindowTest : public qvtest::DatabaseTest {
protected:
    void TearDown() override
    {
        delete w.data();
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    int customer(const QString& name, const QVariant& province, const QVariant& city)
    {
        return qv::db::run(db(),
                           u"insert into S_CustomInfo (CustomName, nodeId, CustomProvince, CustomCity) "
                           u"values (?, 1, ?, ?)"_s,
                           {name, province, city})
            .lastInsertId()
            .toInt();
    }
    void sale(const QString& no, int c, const QString& date, double money)
    {
        qv::db::run(db(), u"insert into S_SaleMaster (SaleNo, SaleDate, CustomID, saleMoney) values (?, ?, ?, ?)"_s,
                    {no, date, c, money});
    }
    QStringList cells(qv::grid::GridView* g, const QString& field)
    {
        QStringList out;
        for (int r = 0; r < g->model()->rowCount(); ++r)
            out << g->model()->value(r, field).toString() + u' ' + g->model()->value(r, u"saleCount"_s).toString();
        return out;
    }
    QPointer<QDialog> w;
};

TEST_F(StatAreaWindowTest, ProvincesThenTheClickedProvincesCities)
{
    qv::Clock::setFixed(QDateTime(QDate(2026, 3, 20), QTime(11, 30)));
    const int a = customer(u"甲"_s, u"浙江"_s, u"杭州"_s);
    const int b = customer(u"乙"_s, u"江苏"_s, u"南京"_s);
    const int c = customer(u"丙"_s, {}, {});
    sale(u"S1"_s, a, u"2026-03-01 10:00:00"_s, 100);
    sale(u"S2"_s, a, u"2026-03-02 10:00:00"_s, 100);
    sale(u"S3"_s, b, u"2026-03-02 10:00:00"_s, 50);
    sale(u"S4"_s, c, u"2026-03-03 10:00:00"_s, 10);
    sale(u"S5"_s, b, u"2025-03-03 10:00:00"_s, 900); // last year
    auto* area = new TFSateAreaSale;
    w = area;
    area->show();
    auto* prov = child<qv::grid::GridView>(area, "DBG_province_grid");
    auto* city = child<qv::grid::GridView>(area, "DBG_city_grid");
    child<QPushButton>(area, "BB_stat")->click(); // all sales
    EXPECT_EQ(cells(prov, u"province"_s), (QStringList{u"江苏 2"_s, u"浙江 2"_s, u" 1"_s}));
    EXPECT_EQ(child<QLabel>(area, "L_province")->text(), u"江苏"_s);
    EXPECT_EQ(cells(city, u"city"_s), QStringList{u"南京 2"_s});

    // 今年: the period is remembered for the clicks
    child<qv::ui::DateBox>(area, "DTP_begin")->setDate(QDate(2026, 1, 1));
    child<qv::ui::DateBox>(area, "DTP_end")->setDate(QDate(2026, 12, 31));
    child<QPushButton>(area, "BB_stat")->click();
    EXPECT_EQ(cells(prov, u"province"_s), (QStringList{u"浙江 2"_s, u"江苏 1"_s, u" 1"_s}));
    qvtest::shot(area, "stat_area_sale");
    auto* view = prov->view();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(prov->model()->index(1, 1)).center());
    EXPECT_EQ(child<QLabel>(area, "L_province")->text(), u"江苏"_s);
    EXPECT_EQ(cells(city, u"city"_s), QStringList{u"南京 1"_s});
    // the customers without a province: one row whose cities add up to it
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(prov->model()->index(2, 1)).center());
    EXPECT_EQ(city->model()->rowCount(), 1);
}

} // namespace
