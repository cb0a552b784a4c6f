/*
 * Runs two dialogs: one sums the outgoing calls of a period by directory, the other opens a web
 * search for a number. A statistic starts in BB_statClick, which fixes the period, and goes
 * through runStat to showStat, either directly or by way of a worker whose rows return as a
 * database image. m_read marks the run in progress, while m_schema and m_image hold the rows the
 * grid is reading and so outlive the run. Both dialogs delete themselves when closed and belong on
 * the heap.
 */
#include "StatTel.h"
#include "ComboKit.h"

#include "CallQuery.h"
#include "DialUpRules.h"

#include "BackgroundRead.h"
#include "Browser.h"
#include "Changes.h"
#include "CallerNumber.h"
#include "DateBox.h"
#include "DateRange.h"
#include "Db.h"
#include "GridKit.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "UnitDM.h"
#include "WindowKit.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

#include <atomic>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;
using qv::dates::Range;

namespace {

// Zero and negative sums show as a plain 0; cells and footer both use this, so they read alike.
QString keepTimeText(qint64 seconds) { return seconds > 0 ? qv::tel::callTimeText(seconds) : u"0"_s; }

} // namespace

struct TFStatTel::Controls {
    qv::ui::DateBox* DE_Begin = nullptr;
    qv::ui::DateBox* DE_End = nullptr;
    qv::ui::DateRangeButtons* P_dates = nullptr;
    QPushButton* BB_stat = nullptr;
    QPushButton* BB_close = nullptr;
    qv::grid::GridView* DBGE_stat = nullptr;
    QLabel* lblCount = nullptr;
};

// ---- TFStatTel ----

TFStatTel::TFStatTel(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    setObjectName(u"FStatTel"_s);
    setWindowTitle(u"去电统计"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(520, 480);
    m_db = qv::programDb();

    d->DE_Begin = qv::ui::named(new qv::ui::DateBox(this), "DE_Begin");
    d->DE_End = qv::ui::named(new qv::ui::DateBox(this), "DE_End");
    d->P_dates = new qv::ui::DateRangeButtons(this, "P_dates", d->DE_Begin, d->DE_End,
                                           {{Range::Today, u"今天"_s},
                                            {Range::Yesterday, u"昨天"_s},
                                            {Range::ThisWeek, u"本周"_s},
                                            {Range::LastWeek, u"上周"_s},
                                            {Range::ThisMonth, u"本月"_s},
                                            {Range::LastMonth, u"上月"_s}});
    d->BB_stat = qv::ui::make<QPushButton>(this, "BB_stat", u"统计(&F)"_s);
    d->BB_close = qv::ui::make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);
    d->DBGE_stat = new qv::grid::GridView(this, "DBGE_stat");
    qv::grid::SqlPageModel* m = d->DBGE_stat->model();
    m->setColumns({{u"NODENAME"_s, u"所属目录"_s, 180},
                   {u"RECNUM"_s, u"数量"_s, 80, Qt::AlignRight | Qt::AlignVCenter, 0},
                   {u"THEKEEPTIME"_s, u"通话时长"_s, 120, Qt::AlignRight | Qt::AlignVCenter}});
    // The directory name identifies a row: runStat reads it before a rerun, and showStat looks it
    // up afterwards to keep the current row.
    m->setKeyField(u"NODENAME"_s);
    // Only the talk time is reformatted, from the seconds the row holds; nullopt leaves the other
    // columns to the grid.
    m->setDisplayHook([](const qv::grid::Row& row, const qv::grid::Column& c) -> std::optional<QString> {
        if (c.field == u"THEKEEPTIME"_s)
            return keepTimeText(row.value(c.field).toLongLong());
        return std::nullopt;
    });
    d->DBGE_stat->applyColumns();
    d->DBGE_stat->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    d->DBGE_stat->setFooterFields({u"RECNUM"_s});
    d->DBGE_stat->setFooterLabel(u"NODENAME"_s, u"总计："_s);
    // This total is set as text, since only RECNUM is named as a footer field above; showStat
    // replaces it after a run.
    d->DBGE_stat->setFooterLabel(u"THEKEEPTIME"_s, keepTimeText(0));
    d->lblCount = qv::ui::make<QLabel>(this, "lblCount", u"未接通：0，已接通：0"_s);

    auto* top = new QGridLayout;
    top->addWidget(new QLabel(u"通话时间"_s, this), 0, 0);
    top->addWidget(d->DE_Begin, 0, 1);
    top->addWidget(new QLabel(u"至"_s, this), 0, 2);
    top->addWidget(d->DE_End, 0, 3);
    top->addWidget(d->BB_stat, 0, 4);
    top->addWidget(d->P_dates, 1, 0, 1, 5);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(d->lblCount);
    bottom->addStretch(1);
    bottom->addWidget(d->BB_close);
    auto* v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addWidget(d->DBGE_stat, 1);
    v->addLayout(bottom);
    d->BB_stat->setDefault(true);
    // Keeps Enter with the statistic: an auto-default button would become the default one on
    // getting the focus.
    d->BB_close->setAutoDefault(false);

    connect(d->BB_stat, &QPushButton::clicked, this, &TFStatTel::BB_statClick);
    // A picked period runs the statistic at once, on the same path as the button.
    connect(d->P_dates, &qv::ui::DateRangeButtons::picked, this, &TFStatTel::BB_statClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::reject);
}

TFStatTel::~TFStatTel()
{
    delete m_read; // the worker is interrupted and joined
    // Done while m_image is still alive, as the attached schema reads its memory; the members go
    // only after this body.
    if (!m_schema.isEmpty())
        qv::db::detachImage(m_db, m_schema);
}

void TFStatTel::BB_statClick()
{
    // A failed check ends the click before the stored period changes, so a later automatic rerun
    // keeps the old one.
    if (!qv::ui::DateBox::checkAll(this))
        return;
    // Kept in members because the boxes may be edited without a new run; the reruns of the watch
    // use these dates. An empty box is stored as an invalid QDate.
    m_first = d->DE_Begin->isEmpty() ? QDate() : d->DE_Begin->date();
    m_last = d->DE_End->isEmpty() ? QDate() : d->DE_End->date();
    if (!m_watch) {
        // from the first statistic on, a call saved anywhere (or a customer, whose
        // directory groups the calls, or a directory, whose name a row shows) runs the
        // statistic of the period the user ran again
        m_watch = new qv::ChangeWatch(this, {qv::Entity::Call, qv::Entity::Customer, qv::Entity::Directory},
                                      [this](const qv::ChangeBatch&) {
            // This run comes unasked, so it keeps the user's current row; the click's own run
            // below does not.
            runStat(true);
        });
    }
    runStat();
}

namespace {
// Names the table both in the image and in the query that reads it, so the two must agree.
const QString kRowsTable = u"StatRows"_s;
// Numbers the schemas, so that each window attaches its image under a name of its own (statTel1,
// statTel2).
std::atomic<int> g_statTelImages{0};
} // namespace

// The statement runs on a worker, in slices, and its rows come as an image the grid
// reads; a later run replaces one still summing.
void TFStatTel::runStat(bool keepRow)
{
    const QDate first = m_first, last = m_last;
    auto* m = d->DBGE_stat->model();
    const int row = keepRow ? d->DBGE_stat->currentRow() : -1;
    // Read before the grid is reloaded; a row out of range leaves the key invalid and only the
    // position to go by.
    const QVariant key = row >= 0 && row < m->rowCount() ? m->value(row, m->keyField()) : QVariant();
    delete m_read; // interrupted and joined at once
    m_read = nullptr;
    if (!qv::db::BackgroundRead::canRunBeside(m_db)) { // a database in memory: summed here
        // Summed on the calling thread: isRunning stays false, and statDone is emitted before
        // runStat returns, also after an error. The empty image makes showStat query m_db itself.
        try {
            qv::db::Slices slices(m_db);
            showStat(qv::calls::outgoingStats(slices, first, last), {}, key, row);
        } catch (const qv::db::DbError& e) {
            qv::reportError(lcTelephony, this, u"无法统计去电。"_s, e);
        }
        emit statDone();
        return;
    }
    d->DBGE_stat->setLoading(true);
    // Shared by the worker and the finish handler, so the totals live as long as either needs
    // them. The worker's function captures no this and touches no widget.
    auto stats = std::make_shared<qv::calls::OutgoingStats>();
    m_read = new qv::db::BackgroundRead(
        m_db,
        [first, last, stats](qv::db::Slices& s) {
            *stats = qv::calls::outgoingStats(s, first, last);
            qv::db::ReadRows rows;
            rows.columns = QStringList{u"NODENAME"_s, u"RECNUM"_s, u"THEKEEPTIME"_s};
            for (const qv::calls::DirectoryCalls& c : stats->rows)
                rows.rows.push_back({QVariant(c.nodeName.isNull() ? u""_s : c.nodeName),
                                     QVariant(qlonglong(c.calls)), QVariant(qlonglong(c.talkSeconds))});
            rows.image = qv::db::rowsImage(rows, kRowsTable);
            // The image now carries the rows, so the list is emptied and not handed over a second
            // time.
            rows.rows = {};
            return rows;
        },
        this, qv::calls::outgoingStatsTables());
    connect(m_read, &qv::db::BackgroundRead::finished, this, [this, stats, key, row] {
        // Cleared first, so that isRunning is already false when statDone goes out and a slot may
        // start a new run. The object is still emitting finished, hence deleteLater and not
        // delete.
        qv::db::BackgroundRead* read = std::exchange(m_read, nullptr);
        read->deleteLater();
        d->DBGE_stat->setLoading(false);
        // An outcome other than Done or Failed shows nothing and leaves the grid's rows as they
        // were, yet statDone still follows.
        if (read->outcome() == qv::db::BackgroundRead::Outcome::Done)
            showStat(*stats, read->takeRows().image, key, row);
        else if (read->outcome() == qv::db::BackgroundRead::Outcome::Failed && read->error())
            qv::reportError(lcTelephony, this, u"无法统计去电。"_s, *read->error());
        emit statDone();
    });
}

void TFStatTel::showStat(const qv::calls::OutgoingStats& s, const qv::db::DbImage& image, const QVariant& keepKey,
                         int keepRow)
{
    try {
        d->DBGE_stat->model()->presetSortKeys({{u"NODENAME"_s, false}});
        if (image.isEmpty()) {
            const qv::calls::CallQuery q = qv::calls::outgoingStatsQuery(m_first, m_last);
            d->DBGE_stat->model()->setQuery(m_db, q.sql, q.params);
        } else {
            // The name is taken once and reused, so later runs attach under the same schema and
            // the destructor has just one to detach.
            if (m_schema.isEmpty())
                m_schema = u"statTel"_s + QString::number(++g_statTelImages);
            qv::db::attachImage(m_db, m_schema, image);
            // Only after the attach: until then the schema may still read the previous image,
            // whose memory this assignment can release.
            m_image = image;
            // the names ordered as the statement orders them
            d->DBGE_stat->model()->setQuery(m_db,
                                            u"select NODENAME collate nocase as NODENAME, RECNUM, THEKEEPTIME from "_s +
                                                m_schema + u'.' + kRowsTable,
                                            {});
        }
        // The totals come from the statistic itself, not from adding up the grid's rows.
        d->DBGE_stat->setFooterLabel(u"THEKEEPTIME"_s, keepTimeText(s.talkSeconds));
        d->lblCount->setText(u"未接通：%1，已接通：%2"_s.arg(s.notConnected).arg(s.connected));
        if (keepRow >= 0) {
            auto* m = d->DBGE_stat->model();
            int at = keepKey.isValid() ? m->findRow(keepKey) : -1;
            if (at < 0) {
                // With the directory gone, its place counts: row index 5 in a list now 4 long
                // becomes 3, and an empty list gives -1 and no current row. The wait comes first
                // because the clamp needs the full row count.
                m->waitForCount();
                at = qMin(keepRow, m->rowCount() - 1);
            }
            if (at >= 0)
                d->DBGE_stat->setCurrentRow(at);
        }
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcTelephony, this, u"无法统计去电。"_s, e);
    }
}

struct TFTELFrom::Controls {
    QComboBox* cbbEngine = nullptr;
    QLineEdit* edtTel = nullptr;
    QPushButton* BB_search = nullptr;
    QPushButton* BB_close = nullptr;
};

// ---- TFTELFrom ----

TFTELFrom::TFTELFrom(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    setObjectName(u"FTELFrom"_s);
    setWindowTitle(u"电话手机来路查询"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);

    d->cbbEngine = qv::ui::make<QComboBox>(this, "cbbEngine");
    d->cbbEngine->addItems({u"百度"_s, u"谷歌（目前不可用）"_s});
    // Set before the change handler is connected below, so showing the stored choice does not save
    // it again.
    d->cbbEngine->setCurrentIndex(qv::numbers::secondSearchEngineChosen() ? 1 : 0);
    d->edtTel = qv::ui::make<QLineEdit>(this, "edtTel");
    d->BB_search = qv::ui::make<QPushButton>(this, "BB_search", u"查询"_s);
    d->BB_close = qv::ui::make<QPushButton>(this, "BB_close", u"关闭(&C)"_s);
    auto* hint = qv::ui::make<QLabel>(this, "lblHint", u"说明：若查询长途电话，建议在长途区号和电话号码之间加空格或-线"_s);
    hint->setWordWrap(true);

    auto* g = new QGridLayout;
    g->addWidget(new QLabel(u"搜索引擎"_s, this), 0, 0);
    g->addWidget(d->cbbEngine, 0, 1);
    g->addWidget(new QLabel(u"请输入电话或者手机号码"_s, this), 1, 0);
    g->addWidget(d->edtTel, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(d->BB_search);
    buttons->addWidget(d->BB_close);
    auto* v = new QVBoxLayout(this);
    v->addLayout(g);
    v->addWidget(hint);
    v->addLayout(buttons);
    d->BB_search->setDefault(true);
    d->BB_close->setAutoDefault(false);

    qv::ui::onValueChanged(d->cbbEngine, this, [this] { cbbEngineChange(); });
    connect(d->BB_search, &QPushButton::clicked, this, &TFTELFrom::BB_searchClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::reject);
}

TFTELFrom::~TFTELFrom() = default;

void TFTELFrom::cbbEngineChange()
{
    // Index 1 is the second entry of addItems; the constructor and BB_searchClick rely on the same
    // order.
    const bool second = d->cbbEngine->currentIndex() == 1;
    // After a failed save the box keeps its value, and since the search reads the box, the choice
    // still holds for this window.
    if (!qv::numbers::chooseSecondSearchEngine(second))
        qv::reportError(lcTelephony, this, u"无法保存搜索引擎的选择。"_s, qv::numbers::searchEngineFlagPath());
}

void TFTELFrom::BB_searchClick()
{
    const QString number = d->edtTel->text().trimmed();
    // Blank input leaves the dialog open for another try.
    if (number.isEmpty()) {
        qv::messageBox(this, u"请填写电话或者手机号码！"_s, u"提示"_s, qv::MbIcon::Warning);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    qv::openInBrowser(qv::numbers::webSearchUrl(number, d->cbbEngine->currentIndex() == 1));
    QApplication::restoreOverrideCursor();
    // Closing also deletes the dialog (WA_DeleteOnClose), so nothing may rely on it after this.
    accept();
}

void TFTELFrom::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Spontaneous shows come from the window system, such as a restore after minimising, and do
    // not check again; DM_ADOConn may be null.
    if (!e->spontaneous() && DM_ADOConn)
        DM_ADOConn->checkNotice();
}
