// links: qv_bench_dm
// The print preview of a list of 3,000 customers in 55 columns laid out again after
// its page setup: in the preview's page setup dialog the paper is turned (portrait,
// then landscape, in turn) and OK pressed, and the preview lays the list out on the
// new paper. first_page_ms: from OK to the preview showing the new pages (painted);
// longest_ms: the longest the UI thread left its event queue unserved meanwhile (what
// the clerk sees as a frozen window), timed by a thread that posts to it one event
// after another. The floor reads every cell of the list from SQLite.
// Run it on all cores and on two: taskset -c 0,1 bench_list_preview
#include "DataModuleMain.h"
#include "BenchDb.h"
#include "Db.h"
#include "GridKit.h"
#include "GridPrint.h"
#include "ProgramDb.h"
#include "StretchMeter.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QPageSetupDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

namespace {

constexpr int kRows = 3000;
constexpr int kColumns = 55;

QString fieldOf(int c) { return QStringLiteral("c%1").arg(c); }
bool isMoney(int c) { return c > 0 && c % 4 == 1; }

// The list's values: a customer number, money, mobile numbers, dates with times and
// company names in turn, a long note in the fourth column.
QVariant valueOf(int r, int c)
{
    if (c == 0)
        return QStringLiteral("M%1").arg(r + 1, 6, 10, QLatin1Char('0'));
    if (c == 3)
        return QStringLiteral("第%1行的备注：客户要求送货前一天电话联系，下午三点以后在家，周末不送，地址在小区东门进去第二栋楼").arg(r);
    switch ((c - 1) % 4) {
    case 0:
        return 123456789.0 + c * 10000000.0 + r * 1013.0;
    case 1:
        return QStringLiteral("13%1").arg(100000000 + c * 1000 + r);
    case 2:
        return QStringLiteral("2025-06-%1 10:%2:00").arg(r % 28 + 1, 2, 10, QLatin1Char('0')).arg(c % 60, 2, 10, QLatin1Char('0'));
    default:
        return QStringLiteral("深圳市华强北%1电子科技有限公司").arg(c * 1000 + r);
    }
}

void fillList(const QSqlDatabase& db)
{
    QStringList fields{QStringLiteral("id INTEGER PRIMARY KEY")};
    for (int c = 0; c < kColumns; ++c)
        fields.append(fieldOf(c) + (isMoney(c) ? QStringLiteral(" REAL") : QStringLiteral(" TEXT")));
    qv::db::run(db, QStringLiteral("create table wide (%1)").arg(fields.join(QStringLiteral(", "))));
    const QStringList marks(kColumns + 1, QStringLiteral("?"));
    qv::db::run(db, QStringLiteral("begin"));
    for (int r = 0; r < kRows; ++r) {
        QVariantList values{r + 1};
        for (int c = 0; c < kColumns; ++c)
            values.append(valueOf(r, c));
        qv::db::run(db, QStringLiteral("insert into wide values (%1)").arg(marks.join(QStringLiteral(", "))), values);
    }
    qv::db::run(db, QStringLiteral("commit"));
}

template <typename T>
T* shownTopLevel()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && w->isVisible())
            return t;
    return nullptr;
}

// Runs act on the preview once it is up, its first layout done.
void whenPreviewUp(const std::function<void(QPrintPreviewDialog*)>& act)
{
    auto look = std::make_shared<std::function<void()>>();
    *look = [act, weak = std::weak_ptr<std::function<void()>>(look)] {
        if (auto* preview = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget())) {
            act(preview);
            return;
        }
        if (auto again = weak.lock())
            QTimer::singleShot(10, [again] { (*again)(); });
    };
    QTimer::singleShot(0, [look] { (*look)(); });
}

void BM_PreviewAfterPageSetup(benchmark::State& state)
{
    qv::grid::GridView grid(nullptr, "DBGE_wide");
    QList<qv::grid::Column> shown;
    QStringList select{QStringLiteral("id")};
    for (int c = 0; c < kColumns; ++c) {
        qv::grid::Column col{fieldOf(c), QStringLiteral("列%1").arg(c)};
        if (isMoney(c)) {
            col.decimals = 2;
            col.align = Qt::AlignRight | Qt::AlignVCenter;
        }
        shown.append(col);
        select.append(fieldOf(c));
    }
    grid.model()->setColumns(shown);
    grid.model()->setKeyField(QStringLiteral("id"));
    grid.model()->setQuery(qv::programDb(), QStringLiteral("select %1 from wide order by id").arg(select.join(QStringLiteral(", "))));
    grid.applyColumns();
    grid.model()->reload();

    const QString setupText = QCoreApplication::translate("QPrintPreviewDialog", "Page setup");
    double longest = 0, firstPage = 0;
    int turns = 0;
    whenPreviewUp([&](QPrintPreviewDialog* preview) {
        auto* view = preview->findChild<QPrintPreviewWidget*>();
        QToolButton* setupButton = nullptr;
        for (QToolButton* b : preview->findChildren<QToolButton*>())
            if (b->defaultAction() && b->defaultAction()->text() == setupText)
                setupButton = b;
        if (!view || !setupButton) {
            state.SkipWithError("no page setup on the preview");
            preview->reject();
            return;
        }
        qvbench::StretchMeter meter;
        for (auto _ : state) {
            const char* turnTo = turns++ % 2 == 0 ? "portrait" : "landscape";
            QElapsedTimer sinceOk;
            QTimer::singleShot(0, [&] {
                auto* setup = shownTopLevel<QPageSetupDialog>();
                auto* choice = setup ? setup->findChild<QRadioButton*>(QString::fromLatin1(turnTo)) : nullptr;
                auto* buttons = setup ? setup->findChild<QDialogButtonBox*>() : nullptr;
                if (!choice || !buttons) {
                    if (setup)
                        setup->reject();
                    return;
                }
                choice->click();
                meter.start();
                sinceOk.start();
                buttons->button(QDialogButtonBox::Ok)->click();
            });
            setupButton->click(); // the page setup, then the layout on the new paper
            QCoreApplication::processEvents(); // the new pages painted
            firstPage = std::max(firstPage, double(sinceOk.nsecsElapsed()) / 1e6);
            longest = std::max(longest, meter.stopMs());
            if (view->pageCount() < 2)
                state.SkipWithError("the preview holds no pages");
        }
        preview->reject();
    });
    qv::grid::previewGrid(nullptr, grid, QStringLiteral("客户资料"));
    state.counters["first_page_ms"] = firstPage; // the longest of the runs
    state.counters["longest_ms"] = longest;
}
BENCHMARK(BM_PreviewAfterPageSetup)->Unit(benchmark::kMillisecond)->Iterations(4);

// The floor: every cell of the list read from SQLite.
void BM_PreviewAfterPageSetup_RawFloor(benchmark::State& state)
{
    qvbench::RawConnection raw(qvbench::databasePath());
    for (auto _ : state)
        benchmark::DoNotOptimize(raw.run(QStringLiteral("select * from wide order by id")));
}
BENCHMARK(BM_PreviewAfterPageSetup_RawFloor)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return qvbench::runOnDataModule(argc, argv, [](TDM_ADOConn&) { fillList(qv::programDb()); });
}
