/*
 * Shows one period's profit figures in a dialog while a worker computes them. A date choice, the
 * button or the check box leads to BB_statClick, which stores the choice in m_run; runStat hands a
 * copy to m_worker, whose callback fills the read-only boxes through showFigures. A change notice
 * enters at runStat directly, so it repeats the stored choice, not what the date boxes hold by
 * then. Controls, connections and worker must exist before the constructor picks today, since that
 * pick starts the first run.
 */
#include "GainStat.h"
#include "Changes.h"

#include "DateBox.h"
#include "DateRange.h"
#include "Db.h"
#include "GainStatRules.h"
#include "ProgramDb.h"
#include "Report.h"
#include "StatRun.h"
#include "UnitDM.h"
#include "WindowKit.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

// The pointers own nothing: the widgets are deleted through Qt's parent chain.
struct TFGainStat::Controls {
    qv::ui::DateBox* DTP_begin = nullptr;
    qv::ui::DateBox* DTP_end = nullptr;
    qv::ui::DateRangeButtons* P_dates = nullptr;
    QPushButton* BB_stat = nullptr;
    QLabel* L_note = nullptr;
    QLineEdit* E_recieve = nullptr;
    QLineEdit* E_sale = nullptr;
    QLineEdit* E_gross = nullptr;
    QLineEdit* E_income = nullptr;
    QLineEdit* E_payout = nullptr;
    QLineEdit* E_balance = nullptr;
    // Ticked, it takes sales without a SendDate out of sales, cost, gross, profit and rate;
    // received money and balance stay the same.
    QCheckBox* CB_finished = nullptr;
    QLineEdit* E_profit = nullptr;
    QLineEdit* E_rate = nullptr;
    QLineEdit* E_stock = nullptr;
    // Shows GainFigures::cost, the cost of the goods sold in the period, not what was purchased in
    // it.
    QLineEdit* E_buy = nullptr;
    QLabel* L_dataChanged = nullptr;
};

TFGainStat::TFGainStat(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    using R = qv::dates::Range;
    setObjectName(u"FGainStat"_s);
    setWindowTitle(u"利润分析"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    d->DTP_begin = qv::ui::makeDateBox(this, "DTP_begin", u"统计日期"_s);
    d->DTP_end = qv::ui::makeDateBox(this, "DTP_end", u"统计日期"_s);
    d->BB_stat = make<QPushButton>(this, "BB_stat", u"统计(&S)"_s);
    // Takes both date boxes, so they have to be built first.
    d->P_dates = new qv::ui::DateRangeButtons(this, "P_dates", d->DTP_begin, d->DTP_end,
                                              {{R::ThisWeek, u"本周"_s},
                                               {R::LastWeek, u"上周"_s},
                                               {R::ThisMonth, u"本月"_s},
                                               {R::LastMonth, u"上月"_s},
                                               {R::ThisYear, u"本年"_s},
                                               {R::Today, u"今天"_s}});
    d->L_note = make<QLabel>(
        this, "L_note",
        u"1、此处进货金额为统计时间段内所销售产品的进货金额，如：进货10万件货，销售了7万件货，每件货进货价格为100元，"
        u"则进货金额为700万\n2、利润 = 毛利 + 其它收入 - 费用开支\n3、毛利 = 销售金额 - 成本(所销产品的成本金额)\n"
        u"4、利润率 = 利润/销售金额"_s);
    d->L_note->setWordWrap(true);
    d->L_note->setStyleSheet(u"color: maroon;"_s);
    auto field = [this](const char* name) {
        auto* e = make<QLineEdit>(this, name);
        e->setReadOnly(true);
        e->setAlignment(Qt::AlignRight);
        e->setText(qv::finance::gainMoneyText(0));
        return e;
    };
    d->E_recieve = field("E_recieve");
    d->E_sale = field("E_sale");
    d->E_gross = field("E_gross");
    d->E_income = field("E_income");
    d->E_payout = field("E_payout");
    d->E_balance = field("E_balance");
    d->E_profit = field("E_profit");
    d->E_rate = field("E_rate");
    // The rate is ready-made text, not money: it starts as 0, the same as for a period without
    // sales.
    d->E_rate->setText(u"0"_s);
    d->E_stock = field("E_stock");
    d->E_buy = field("E_buy");
    d->CB_finished = make<QCheckBox>(this, "CB_finished", u"销售金额不包含未完成收款记录"_s);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(u"统计日期自"_s, this));
    top->addWidget(d->DTP_begin);
    top->addWidget(new QLabel(u"至"_s, this));
    top->addWidget(d->DTP_end);
    top->addWidget(d->BB_stat);
    top->addWidget(d->P_dates);
    top->addStretch(1);
    auto* base = new QGroupBox(u"基本数据"_s, this);
    base->setObjectName(u"GB_base"_s);
    auto* bf = new QFormLayout(base);
    bf->addRow(u"已收金额"_s, d->E_recieve);
    bf->addRow(u"销售金额"_s, d->E_sale);
    bf->addRow(u"毛利"_s, d->E_gross);
    bf->addRow(u"其它收入"_s, d->E_income);
    bf->addRow(u"费用开支"_s, d->E_payout);
    bf->addRow(u"结余"_s, d->E_balance);
    bf->addRow(d->CB_finished);
    auto* high = new QGroupBox(u"高级数据"_s, this);
    high->setObjectName(u"GB_high"_s);
    auto* hf = new QFormLayout(high);
    hf->addRow(u"利润"_s, d->E_profit);
    hf->addRow(u"利润率"_s, d->E_rate);
    hf->addRow(u"库存金额"_s, d->E_stock);
    hf->addRow(u"进货金额"_s, d->E_buy);
    auto* groups = new QHBoxLayout;
    groups->addWidget(base, 1);
    groups->addWidget(high, 1);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(d->L_note);
    lay->addLayout(groups, 1);
    d->L_dataChanged = qv::finance::makeUnsteadyNote(this);
    lay->addWidget(d->L_dataChanged);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a date box
    // could then press this one.
    d->BB_stat->setAutoDefault(false);
    connect(d->BB_stat, &QPushButton::clicked, this, &TFGainStat::BB_statClick);
    connect(d->P_dates, &qv::ui::DateRangeButtons::picked, this, &TFGainStat::BB_statClick);
    // Unlike toggled, clicked is not emitted by setChecked, so ticking the box from code starts no
    // run.
    connect(d->CB_finished, &QCheckBox::clicked, this, &TFGainStat::BB_statClick);
    resize(760, 420);
    m_worker = new qv::finance::StatRun(this, u"正在统计利润，请稍候..."_s);
    d->P_dates->pick(R::Today); // opens on today's figures
    // a sale, an income, a payout or a goods item (its stock value) saved anywhere: the
    // figures of the period the user ran are computed again
    new qv::ChangeWatch(this, {qv::Entity::Sale, qv::Entity::Income, qv::Entity::Payout, qv::Entity::Goods},
                        [this](const qv::ChangeBatch&) { runStat(); });
}

// Defined here because unique_ptr needs the complete Controls to delete it. The worker goes first,
// while d still exists, since a run's callback writes to the controls through d.
TFGainStat::~TFGainStat()
{
    delete m_worker; // the worker is interrupted and joined; the hourglass goes
}

bool TFGainStat::isRunning() const { return m_worker->isRunning(); }

void TFGainStat::BB_statClick()
{
    // A refused date leaves m_run and the shown figures as they were.
    if (!d->DTP_begin->check() || !d->DTP_end->check())
        return;
    // The values follow the order of Run's members; both dates have one type, so swapping them
    // would still compile. The texts are kept too, so a rerun names the same period in its prompt.
    m_run = {d->DTP_begin->date(), d->DTP_end->date(), d->CB_finished->isChecked(), d->DTP_begin->text(),
             d->DTP_end->text()};
    runStat();
}

// The sums of years of sales take the worker a while: the window paints and answers
// meanwhile, and a later run (a notice, another click) replaces one still summing.
void TFGainStat::runStat()
{
    using qv::finance::GainFigures;
    // A copy for the job, as BB_statClick may replace m_run while the worker is still summing.
    const Run run = m_run;
    auto figures = std::make_shared<GainFigures>(); // written by the job, read once it has ended
    const QString prompt = run.beginText.isEmpty() && run.endText.isEmpty() ? u"所有日期"_s
                                                                             : run.beginText + u"至"_s + run.endText;
    // The job runs on the worker, so it captures only run and figures and touches no widget; the
    // callback holds this and updates the window.
    m_worker->start(
        [run, figures](qv::db::Slices& s) {
            *figures = qv::finance::gainFigures(s, run.first, run.last, run.finishedOnly);
            return qv::db::ReadRows{}; // the figures, not rows
        },
        prompt,
        [this, figures](qv::finance::StatRun::Outcome outcome, qv::db::ReadRows&& rows,
                        const std::optional<qv::db::DbError>& error) {
            qv::finance::showUnsteadyNote(d->L_dataChanged,
                                          outcome == qv::finance::StatRun::Outcome::Done && rows.unsteady);
            // no figures: nothing of an older run either
            showFigures(outcome == qv::finance::StatRun::Outcome::Done ? *figures : GainFigures{.rate = u"0"_s});
            // A cancel resets the boxes without a message; only a failure that carries an error is
            // reported.
            if (outcome == qv::finance::StatRun::Outcome::Failed && error)
                qv::reportError(lcFinance, this, u"无法统计利润。"_s, *error);
            // Comes last, so a listener finds the boxes already filled.
            emit statDone();
        },
        qv::finance::gainTables());
}

// The figures arrive rounded from gainFigures. Received 180, sales 200, cost 150, incomes 10 and
// payouts 20 give gross 50, profit 200 - 150 + 10 - 20 = 40, rate 40 * 100 / 200 = 20% and balance
// 180 + 10 - 20 = 170.
void TFGainStat::showFigures(const qv::finance::GainFigures& g)
{
    using qv::finance::gainMoneyText;
    d->E_recieve->setText(gainMoneyText(g.received));
    d->E_sale->setText(gainMoneyText(g.sales));
    d->E_gross->setText(gainMoneyText(g.gross));
    d->E_income->setText(gainMoneyText(g.incomes));
    d->E_payout->setText(gainMoneyText(g.payouts));
    d->E_balance->setText(gainMoneyText(g.balance));
    d->E_profit->setText(gainMoneyText(g.profit));
    d->E_rate->setText(g.rate);
    d->E_stock->setText(gainMoneyText(g.stock));
    d->E_buy->setText(gainMoneyText(g.cost));
}

void TFGainStat::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    m_worker->showProgress(); // a run started before the window showed
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}
