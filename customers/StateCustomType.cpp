/*
 * Counts customers by a chosen kind, optionally within a date range, and shows the counts in a
 * table with a one-row total table directly beneath it. A click on the statistic button or a radio
 * button checks the dates, stores kind and dates in m_run and calls runStat(), which fills
 * m_result; showResult() then copies that into both tables. A change notice for customers or
 * customer types calls runStat() directly, so it repeats the stored run and ignores date edits
 * made since. syncFooter() copies the column widths of the upper table to the total, which has no
 * visible header of its own.
 */
#include "StateCustomType.h"

#include "Changes.h"
#include "DateBox.h"
#include "Db.h"
#include "DialogButtons.h"
#include "ProgramDb.h"
#include "Report.h"
#include "ResultTable.h"
#include "UnitDM.h"
#include "WindowKit.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace qv::customers;

namespace {

// Both tables use these column positions, so widths can be copied from one to the other by index.
enum StatColumn { ColNumber, ColName, ColCount };

// The wait cursor while a statistic runs.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Indexed by the position in statKinds(): a kind added there needs a name here at the same place.
const char* const kRadioNames[] = {"rbCustomType", "rbTrade", "rbCity", "rbProvince"};

} // namespace

struct TFStateCustomType::Controls {
    QButtonGroup* kinds = nullptr;
    qv::ui::DateBox* DE_begin = nullptr;
    qv::ui::DateBox* DE_end = nullptr;
    QPushButton* btnStat = nullptr;
    QPushButton* BB_close = nullptr;
    TResultTable* table = nullptr;
    QTableView* DBG_stat = nullptr;
    TResultTable* total = nullptr;
    QTableView* DBG_total = nullptr; // the footer: "总计" and the sum
};

TFStateCustomType::TFStateCustomType(QWidget* owner) : QDialog(owner), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FStateCustomType"_s);
    setWindowTitle(u"客户类型统计"_s);
    // The dialog deletes itself on closing, so it must be created with new and not used after it
    // has closed.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* box = make<QGroupBox>(this, "GB_kind", u"统计类型"_s);
    auto* kindRow = new QHBoxLayout(box);
    d->kinds = new QButtonGroup(this);
    const auto& kinds = statKinds();
    for (int i = 0; i < kinds.size(); ++i) {
        auto* rb = make<QRadioButton>(box, kRadioNames[i], kinds.at(i).radioCaption);
        // The button id is the index into statKinds(); kind() turns it back into the kind.
        d->kinds->addButton(rb, i);
        kindRow->addWidget(rb);
    }
    kindRow->addStretch();
    d->kinds->button(0)->setChecked(true);

    auto* dates = new QHBoxLayout;
    dates->addWidget(make<QLabel>(this, "lblBegin", u"登记日期"_s));
    d->DE_begin = qv::ui::makeDateBox(this, "DE_begin", u"登记日期"_s);
    dates->addWidget(d->DE_begin);
    dates->addWidget(make<QLabel>(this, "lblEnd", u"至"_s));
    d->DE_end = qv::ui::makeDateBox(this, "DE_end", u"登记日期"_s);
    dates->addWidget(d->DE_end);
    d->btnStat = make<QPushButton>(this, "btnStat", u"统计(&S)"_s);
    // QDialog makes its push buttons auto-default; without this, Enter in a date box could start
    // the statistic.
    d->btnStat->setAutoDefault(false);
    dates->addWidget(d->btnStat);
    dates->addStretch();

    d->table = new TResultTable(this);
    d->table->setTitles({u"序号"_s, statKinds().front().groupCaption, u"数量"_s});
    d->table->setAlignment(ColNumber, Qt::AlignCenter);
    d->table->setAlignment(ColCount, Qt::AlignRight | Qt::AlignVCenter);
    d->DBG_stat = makeResultView(this, "DBG_stat", d->table);
    d->DBG_stat->setAlternatingRowColors(false);
    d->total = new TResultTable(this);
    // Three blank titles match the three columns above; the header that would show them is hidden.
    d->total->setTitles({QString(), QString(), QString()});
    d->total->setAlignment(ColCount, Qt::AlignRight | Qt::AlignVCenter);
    d->DBG_total = makeResultView(this, "DBG_total", d->total);
    d->DBG_total->horizontalHeader()->hide();
    d->DBG_total->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    d->DBG_total->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    d->DBG_total->setSelectionMode(QAbstractItemView::NoSelection);
    d->DBG_total->setFocusPolicy(Qt::NoFocus);
    d->DBG_total->setFixedHeight(d->DBG_total->verticalHeader()->defaultSectionSize() + 4);
    d->DBG_total->setStyleSheet(u"QTableView { background: #f0f0f0; font-weight: bold; }"_s);
    d->DBG_stat->setColumnWidth(ColNumber, 60);
    d->DBG_stat->setColumnWidth(ColName, 220);
    d->DBG_stat->horizontalHeader()->setStretchLastSection(true);
    auto* header = d->DBG_stat->horizontalHeader();
    // The footer cannot be resized by hand, so it has to follow each change of the upper header.
    connect(header, &QHeaderView::sectionResized, this, [this] { syncFooter(); });
    connect(header, &QHeaderView::geometriesChanged, this, [this] { syncFooter(); });
    // The footer's own scroll bar is hidden and moves only through this connection, which keeps
    // the sum under its column.
    connect(d->DBG_stat->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int x) { d->DBG_total->horizontalScrollBar()->setValue(x); });

    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);

    auto* v = new QVBoxLayout(this);
    v->addWidget(box);
    v->addLayout(dates);
    auto* grid = new QVBoxLayout;
    grid->setSpacing(0);
    grid->addWidget(d->DBG_stat, 1);
    grid->addWidget(d->DBG_total);
    v->addLayout(grid, 1);
    v->addLayout(rightButtonRow({d->BB_close}));
    resize(520, 520);

    connect(d->btnStat, &QPushButton::clicked, this, &TFStateCustomType::btnStatClick);
    // idClicked comes from user clicks, not from setChecked(), so preselecting the first kind runs
    // nothing; clicking the button already chosen runs the statistic again.
    connect(d->kinds, &QButtonGroup::idClicked, this, [this] { btnStatClick(); });
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::reject);
    // Nothing has run yet: this sets the column title and puts the total row in place.
    showResult();
    // a customer or a customer type saved anywhere: the statistic the user ran runs again
    new qv::ChangeWatch(this, {qv::Entity::Customer, qv::Entity::CustomerType},
                        [this](const qv::ChangeBatch&) { runStat(); });
}

TFStateCustomType::~TFStateCustomType()
{
    // the footer follows the header until the controls go, not while they are hidden and freed
    QObject::disconnect(d->DBG_stat->horizontalHeader(), nullptr, this, nullptr);
    // The base class deletes the child widgets after d is gone, so a late signal would reach the
    // freed Controls through the lambda.
    QObject::disconnect(d->DBG_stat->horizontalScrollBar(), nullptr, this, nullptr);
}

// checkedId() is -1 when no button is checked; that case falls back to the first kind.
StatKind TFStateCustomType::kind() const
{
    const int i = d->kinds->checkedId();
    return statKinds().value(i < 0 ? 0 : i).kind;
}

void TFStateCustomType::btnStatClick()
{
    // a typed date is taken first; one that is no date stops here
    if (!qv::ui::DateBox::checkAll(this))
        return;
    // Kept as a snapshot: if the user counts January and then types February without clicking, a
    // change notice still recounts January. It is set before the run, so a run that fails is also
    // tried again at the next notice.
    m_run = Run{kind(), d->DE_begin->date(), d->DE_end->date()};
    runStat();
}

void TFStateCustomType::runStat()
{
    // A change notice can arrive before the user has run anything; the table then stays empty.
    if (!m_run)
        return;
    WaitCursor wait;
    try {
        m_result = customerStatistic(qv::programDb(), m_run->kind, m_run->from, m_run->to);
    } catch (const qv::db::DbError& e) {
        // The old figures are dropped before the error is reported, so they cannot be taken for
        // the result of the failed run.
        m_result = {};
        showResult();
        qv::reportError(lcCustomers, this, u"无法统计客户资料。"_s, e);
        return;
    }
    showResult();
}

void TFStateCustomType::showResult()
{
    QList<QVariantList> rows;
    rows.reserve(m_result.rows.size());
    for (const StatRow& r : std::as_const(m_result.rows))
        rows.append({r.number, r.name, r.count});
    d->table->setTitle(ColName, statKindInfo(kind()).groupCaption);
    d->table->setRows(std::move(rows));
    // The footer gets exactly one row even when the statistic has none; the blank first cell keeps
    // the sum in the count column.
    d->total->setRows({{QString(), u"总计"_s, m_result.total}});
    setCurrentResultRow(d->DBG_stat, 0);
    syncFooter();
}

void TFStateCustomType::syncFooter()
{
    const QHeaderView* h = d->DBG_stat->horizontalHeader();
    for (int c = 0; c < d->table->columnCount(); ++c)
        d->DBG_total->setColumnWidth(c, h->sectionSize(c));
    d->DBG_total->horizontalHeader()->setStretchLastSection(true);
    // Room for one row and the frame's upper and lower edge: a section of 24 with a frame of 1
    // gives 26.
    d->DBG_total->setFixedHeight(d->DBG_total->verticalHeader()->defaultSectionSize() + 2 * d->DBG_total->frameWidth());
}

// The widths copied in the constructor predate the final layout, so they are copied again once the
// dialog is shown.
void TFStateCustomType::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    syncFooter();
}
