// links: qv_goods qv_bench_dm
// Reports to PDF: a 1,000-line list laid out by the report engine beside the same
// texts painted straight onto a PDF writer (the floor), and a 20-line stock-in bill
// printed whole (template, queries, layout, PDF) through the shipped BuyBill.rmf.
#include "BuyBillPrint.h"
#include "DataModuleMain.h"
#include "Db.h"
#include "PrintRender.h"
#include "ProgramDb.h"
#include "ShopLines.h"
#include "UnitDM.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace {

const char* kList = R"(<?xml version="1.0" encoding="UTF-8"?>
<report version="1">
  <page width="210" height="297" left="10" top="10" right="10" bottom="10"/>
  <band type="pageHeader" height="8">
    <text name="head" x="0" y="0" width="190" height="8" size="12" bold="true" align="center">商品清单</text>
  </band>
  <band type="detail" dataset="Lines" height="6">
    <text name="no" x="0" y="0" width="15" height="6" size="9">[LINE]</text>
    <text name="name" x="15" y="0" width="80" height="6" size="9">[Lines.Name]</text>
    <text name="qty" x="95" y="0" width="40" height="6" size="9" align="right" format="0.00">[Lines.Qty]</text>
    <text name="money" x="135" y="0" width="55" height="6" size="9" align="right" format="#,##0.00">[Lines.Money]</text>
  </band>
  <band type="summary" height="6">
    <text name="sum" x="0" y="0" width="190" height="6" size="9" align="right" format="#,##0.00">[SUM(Lines.Money)]</text>
  </band>
</report>
)";

qv::print::ReportData listData(int n)
{
    std::vector<QVariantList> rows;
    for (int i = 0; i < n; ++i)
        rows.push_back({QStringLiteral("不锈钢炒锅 %1 号").arg(i), double(i % 17 + 1), (i % 97) * 13.25});
    qv::print::ReportData d;
    d.setDataset(QStringLiteral("Lines"), qv::print::DataSet::fromRows({QStringLiteral("Name"), QStringLiteral("Qty"), QStringLiteral("Money")}, std::move(rows)));
    return d;
}

QString out(const char* name) { return qvbench::benchFolder() + QLatin1Char('/') + QLatin1String(name); }

void BM_ReportEngine1000Lines(benchmark::State& state)
{
    const qv::print::PrintTemplate t = qv::print::parseTemplate(QByteArray(kList), QStringLiteral("list.rmf"));
    for (auto _ : state) {
        qv::print::ReportData d = listData(1000);
        qv::print::writePdf(qv::print::render(t, d), out("engine.pdf"));
    }
}
BENCHMARK(BM_ReportEngine1000Lines)->Unit(benchmark::kMillisecond);

// The floor: the texts the engine printed, painted at their places with the same
// fonts straight onto a PDF writer.
void BM_DirectPainting1000Lines(benchmark::State& state)
{
    const qv::print::PrintTemplate t = qv::print::parseTemplate(QByteArray(kList), QStringLiteral("list.rmf"));
    qv::print::ReportData d = listData(1000);
    const qv::print::Rendered doc = qv::print::render(t, d);
    for (auto _ : state) {
        QFile file(out("direct.pdf"));
        file.open(QIODevice::WriteOnly);
        QPdfWriter writer(&file);
        writer.setPageSize(QPageSize(QSizeF(210, 297), QPageSize::Millimeter));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(1200);
        QPainter p(&writer);
        const double dpm = 1200 / 25.4;
        for (size_t page = 0; page < doc.pages.size(); ++page) {
            if (page > 0)
                writer.newPage();
            for (const qv::print::DrawItem& item : doc.pages[page].items) {
                QFont f(QStringLiteral("SimSun"));
                f.setPointSizeF(item.object->size);
                f.setBold(item.object->bold);
                p.setFont(f);
                p.drawText(QRectF(item.rect.topLeft() * dpm, item.rect.size() * dpm), item.object->align, item.text);
            }
        }
    }
}
BENCHMARK(BM_DirectPainting1000Lines)->Unit(benchmark::kMillisecond);

void BM_BuyBill20Lines(benchmark::State& state)
{
    const QString tmpl = qv::goods::buyBillTemplatePath(); // put there on the program folder's first start
    const QSqlDatabase db = qv::programDb();
    for (auto _ : state) {
        const qv::print::Rendered doc =
            qv::goods::renderBuyBill(db, QStringLiteral("202612140001"), qv::readShopLines(db), tmpl);
        qv::print::writePdf(doc, out("bill.pdf"));
    }
}
BENCHMARK(BM_BuyBill20Lines)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return qvbench::runOnDataModule(argc, argv, [](TDM_ADOConn&) {
        const QSqlDatabase db = qv::programDb();
        qv::db::run(db, QStringLiteral("insert into S_GoodsProvider (GProviderID, GProviderName) values (1, '华南五金')"));
        for (int i = 0; i < 20; ++i) {
            qv::db::run(db, QStringLiteral("insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GoodsUnit) values (1, ?, ?, '个')"),
                        {QStringLiteral("G%1").arg(i), QStringLiteral("不锈钢锅%1号").arg(i)});
            qv::db::run(db, QStringLiteral("insert into S_BuySlave (BuyNo, GoodsLibId, BuySlavePrice, BuySlaveAmount, BuySlaveMoney) "
                                           "values ('202612140001', last_insert_rowid(), 25.5, 10, 255)"));
        }
        qv::db::run(db, QStringLiteral("insert into S_BuyMaster (BuyNo, BuyDate, BuyMoney, GProviderID, StrDef3) "
                                       "values ('202612140001', '2026-12-14 10:30:00', 5100, 1, '张三')"));
    });
}
