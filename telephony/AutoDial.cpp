// The batch dialer: its controls, its settings (the settings group, the filing
// directories, the pause and the phone rotation), its lists, the windows it opens,
// and its closing. The run and the calls are in AutoDialCall.cpp.
#include "AutoDial_p.h"

#include "DialRecording.h"
#include "DialSetupGroup.h"
#include "FilingDialogs.h"
#include "MediaBackend.h"
#include "Recorder.h"
#include "VoiceFilePane.h"

#include "Browser.h"
#include "Changes.h"
#include "Db.h"
#include "DialServices.h"
#include "GridKit.h"
#include "IniFile.h"
#include "KeptRow.h"
#include "MsgBox.h"
#include "Openings.h"
#include "ProgramDb.h"
#include "Report.h"
#include "UnitDM.h"
#include "WinMessages.h"
#include "WindowKit.h"
#include "WindowOpeners.h"
#include "AppPaths.h"
#include "WindowSeats.h"
#include "TextBox.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using qv::tel::DialWindow;

namespace {

const QString kLayoutSection = u"AUTODIALSEC"_s;

QString layoutFile(int list) { return qv::programFolder() + u"GLAUTODIAL%1.ini"_s.arg(list); }

QList<qv::grid::Column> listColumns()
{
    const auto col = [](const char* field, const QString& caption, int width) {
        qv::grid::Column c;
        c.field = QString::fromLatin1(field);
        c.caption = caption;
        c.width = width;
        return c;
    };
    return {col("THENO", u"序号"_s, 40),         col("CUSTOMNAME", u"姓名"_s, 70),
            col("CUSTOMSEX", u"性别"_s, 40),     col("CUSTOMPOSITION", u"职务"_s, 60),
            col("MOBILENO", u"手机号码"_s, 100), col("CUSTOMCOMPANY", u"公司名称"_s, 110),
            col("COMPANYADDRESS", u"公司地址"_s, 120), col("DIALSTATE", u"状态"_s, 100)};
}

} // namespace

QString TFAutoDial::helpPage() { return u"https://www.brelvo.cn/help/autodial.htm"_s; }

TFAutoDial::TFAutoDial(QWidget* parent)
    : QDialog(parent), m_lists(std::make_unique<qv::tel::AutoDialLists>()), d(std::make_unique<Controls>())
{
    setObjectName(u"FAutoDial"_s);
    qv::seats::batchDialer().take(this);
    setWindowTitle(u"批量连续自动拨号"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    buildControls();

    FCurrDialedNum = 0;
    FRetCode = 2;
    // the recorder; without a sound card the calls cannot be recorded
    m_rec = new qv::tel::DialRecording(this, {d->btnRecord, d->btnStop, d->btnPlay, d->btnDelete, d->lblTime, d->pbLevel},
                                       [this](const QString& line) { memo(line); });
    connect(m_rec, &qv::tel::DialRecording::finishedByItself, this, [this](const QString& message) {
        stopRecording();
        if (!message.isEmpty())
            memo(message);
    });
    d->btnRecord->setEnabled(true);
    readSetup();
    const qv::tel::PhoneLink link = phoneLink();
    if (qv::tel::isWifi(link) && qv::devicelink::current().GetMobileHandOk())
        fillWifiMobiles();
    // the voice file plays into iPhone calls and into GSM desk-phone calls
    m_autoPlayOffered = link == qv::tel::PhoneLink::IphoneWifi ||
                        (link == qv::tel::PhoneLink::Serial && d->GB_setup->gsmDeskPhone());
    d->chkAutoPlay->setVisible(m_autoPlayOffered);
    qv::devicelink::current().SetDialupHandle(nullptr);
    d->SE_interval->setValue(qv::tel::pauseSeconds(qv::tel::readCallInterval()));
    {
        const qv::IniFile waiting(layoutFile(1));
        const qv::IniFile dialed(layoutFile(2));
        d->DBG_wait->setLoading(true);
        d->DBG_dialed->setLoading(true);
        d->DBG_wait->restoreLayout(waiting, kLayoutSection);
        d->DBG_dialed->restoreLayout(dialed, kLayoutSection);
        d->DBG_wait->setLoading(false);
        d->DBG_dialed->setLoading(false);
    }
    memo(u"BrelvoCRM自动拨号提示："_s);
    if (link == qv::tel::PhoneLink::AndroidWifi)
        memo(u"安卓手机请注意设置拨打电话权限为允许。"_s);
    FDealySelec = 6;
    loadFiling();
    showLists();
    d->lblStatus->setText(u"未拨打的记录0，已拨打的记录0"_s);
    d->GB_setup->clearChanged();
    // a customer of the lists renamed or deleted elsewhere: its rows follow
    new qv::ChangeWatch(this, {qv::Entity::Customer}, [this](const qv::ChangeBatch& b) { customersChanged(b); });
}

TFAutoDial::~TFAutoDial()
{
    finishClosing();
    // the grids let go of the lists' database before it closes
    delete d->DBG_wait;
    delete d->DBG_dialed;
}

void TFAutoDial::buildControls()
{
    using qv::ui::make;
    // the two lists
    const auto grid = [this](const char* name, const QString& sql) {
        auto* g = new qv::grid::GridView(this, name);
        g->model()->setColumns(listColumns());
        g->model()->setKeyField(u"ROWKEY"_s);
        g->model()->setQuery(m_lists->database(), sql);
        g->applyColumns();
        connect(g, &qv::grid::GridView::layoutEdited, this, [this] { m_layoutChanged = true; });
        return g;
    };
    d->DBG_wait = grid("DBG_wait", qv::tel::AutoDialLists::waitingSql());
    d->DBG_wait->model()->setSortKeys({{u"ROWKEY"_s, false}});
    d->DBG_dialed = grid("DBG_dialed", qv::tel::AutoDialLists::dialedSql());
    d->DBG_dialed->model()->setSortKeys({{u"MOVED"_s, true}});
    d->lblStatus = make<QLabel>(this, "lblStatus");
    auto* waitBox = make<QGroupBox>(this, "GB_wait", u"未拨打的记录"_s);
    (new QVBoxLayout(waitBox))->addWidget(d->DBG_wait);
    auto* dialedBox = make<QGroupBox>(this, "GB_dialed", u"已拨打的记录"_s);
    (new QVBoxLayout(dialedBox))->addWidget(d->DBG_dialed);

    // the run
    d->BB_start = make<QPushButton>(this, "BB_start", u"开始自动连续拨打"_s);
    d->BB_hangUp = make<QPushButton>(this, "BB_hangUp", u"挂断(&Z)"_s);
    setCallOn(false);
    d->SE_interval = make<QSpinBox>(this, "SE_interval");
    d->SE_interval->setRange(1, 999);
    d->chkMult = make<QCheckBox>(this, "chkMult", u"使用多部手机每拨打"_s);
    d->SE_numEvery = make<QSpinBox>(this, "SE_numEvery");
    d->SE_numEvery->setRange(1, 999);
    d->SE_numEvery->setValue(2);
    d->M_state = make<qv::ui::TextBox>(this, "M_state");
    d->M_state->setReadOnly(true);

    // the filing directories
    d->E_nodes = make<QLineEdit>(this, "E_nodes");
    d->E_nodes->setReadOnly(true);
    d->BB_nodeSetup = make<QPushButton>(this, "BB_nodeSetup", u"设置"_s);

    // the settings group with this window's rows
    d->GB_setup = new qv::tel::TDialSetupGroup(DialWindow::AutoDial, this);
    d->chkAutoRec = make<QCheckBox>(d->GB_setup, "chkAutoRec", u"自动录音"_s);
    d->chkAutoPlay = make<QCheckBox>(d->GB_setup, "chkAutoPlay", u"自动播放"_s);
    for (QCheckBox* c : {d->chkAutoRec, d->chkAutoPlay})
        connect(c, &QCheckBox::clicked, this, [this] { d->GB_setup->markChanged(); });
    d->lblWifiMobile = make<QLabel>(d->GB_setup, "lblWifiMobile", u"默认拨号手机(Wifi)"_s);
    d->cbWifiMobile = make<QComboBox>(d->GB_setup, "cbWifiMobile");
    d->lblWifiMobile->setEnabled(false);
    d->cbWifiMobile->setEnabled(false);
    d->GB_setup->addRow(d->lblWifiMobile, d->cbWifiMobile);
    d->GB_setup->addRow(d->chkAutoRec, d->chkAutoPlay);
    d->chkShowCustom = make<QCheckBox>(this, "chkShowCustom", u"拨号后自动打开客户信息窗口"_s);
    d->BB_help = make<QPushButton>(this, "BB_help", u"帮助"_s);

    // the recording panel
    auto* recordBox = make<QGroupBox>(this, "pnlRecord", u"通话录音"_s);
    d->btnRecord = make<QPushButton>(recordBox, "btnRecord", u"开始录音"_s);
    d->btnStop = make<QPushButton>(recordBox, "btnStop", u"停止"_s);
    d->btnStop->setEnabled(false);
    d->btnPlay = make<QPushButton>(recordBox, "btnPlay", u"播放"_s);
    d->btnDelete = make<QPushButton>(recordBox, "btnDelete", u"删除"_s);
    d->btnPlay->setVisible(false);
    d->btnDelete->setVisible(false);
    d->lblTime = make<QLabel>(recordBox, "lblTime", u"0:00:00"_s);
    d->pbLevel = make<QProgressBar>(recordBox, "pbLevel");
    d->pbLevel->setRange(0, 40);
    d->pbLevel->setValue(0);
    d->pbLevel->setTextVisible(false);
    d->pbLevel->setMaximumHeight(10);
    auto* recordLayout = new QGridLayout(recordBox);
    recordLayout->addWidget(d->btnRecord, 0, 0);
    recordLayout->addWidget(d->btnStop, 0, 1);
    recordLayout->addWidget(d->lblTime, 0, 2);
    recordLayout->addWidget(d->pbLevel, 1, 0, 1, 3);

    // the voice file
    m_voice = new qv::tel::VoiceFilePane(this, u"autoplay.ini"_s);

    // the timers
    const auto timer = [this](const char* name, int ms, bool once) {
        auto* t = new QTimer(this);
        t->setObjectName(QString::fromLatin1(name));
        t->setInterval(ms);
        t->setSingleShot(once);
        return t;
    };
    d->tmrDial = timer("tmrDial", qv::tel::kFirstDialDelayMs, false);
    d->tmrAutoRec = timer("tmrAutoRec", 6000, true);

    // the layout: the lists on the left; the run, the filing and the settings on the right
    auto* lists = new QSplitter(Qt::Vertical, this);
    lists->addWidget(waitBox);
    lists->addWidget(dialedBox);
    auto* left = new QVBoxLayout;
    left->addWidget(lists, 1);
    left->addWidget(d->lblStatus);

    auto* runRow = new QHBoxLayout;
    runRow->addWidget(d->BB_start);
    runRow->addWidget(d->BB_hangUp);
    auto* pauseRow = new QHBoxLayout;
    pauseRow->addWidget(new QLabel(u"间隔时间(秒)"_s, this));
    pauseRow->addWidget(d->SE_interval);
    pauseRow->addStretch();
    auto* multRow = new QHBoxLayout;
    multRow->addWidget(d->chkMult);
    multRow->addWidget(d->SE_numEvery);
    multRow->addWidget(new QLabel(u"个号码自动切换下一部手机"_s, this));
    multRow->addStretch();
    auto* nodeRow = new QHBoxLayout;
    nodeRow->addWidget(new QLabel(u"拨号后自动转入目录"_s, this));
    nodeRow->addWidget(d->E_nodes, 1);
    nodeRow->addWidget(d->BB_nodeSetup);
    auto* right = new QVBoxLayout;
    right->addLayout(runRow);
    right->addLayout(pauseRow);
    right->addLayout(multRow);
    right->addLayout(nodeRow);
    right->addWidget(new QLabel(u"状态提示："_s, this));
    right->addWidget(d->M_state, 1);
    right->addWidget(d->GB_setup);
    auto* bottomRow = new QHBoxLayout;
    bottomRow->addWidget(d->chkShowCustom);
    bottomRow->addStretch();
    bottomRow->addWidget(d->BB_help);
    right->addLayout(bottomRow);
    auto* panels = new QHBoxLayout;
    panels->addWidget(recordBox);
    panels->addWidget(m_voice->box());
    right->addLayout(panels);

    auto* all = new QHBoxLayout(this);
    all->addLayout(left, 3);
    all->addLayout(right, 2);
    resize(1200, 720);

    // Enter in a field never presses a button: no dial goes out by accident
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);

    connect(d->BB_start, &QPushButton::clicked, this, &TFAutoDial::BB_startClick);
    connect(d->BB_hangUp, &QPushButton::clicked, this, &TFAutoDial::BB_hangUpClick);
    connect(d->BB_nodeSetup, &QPushButton::clicked, this, &TFAutoDial::BB_nodeSetupClick);
    connect(d->BB_help, &QPushButton::clicked, this, &TFAutoDial::BB_helpClick);
    connect(d->btnRecord, &QPushButton::clicked, this, &TFAutoDial::btnRecordClick);
    connect(d->btnStop, &QPushButton::clicked, this, &TFAutoDial::btnStopClick);
    connect(d->tmrDial, &QTimer::timeout, this, &TFAutoDial::tmrDialTimer);
    connect(d->tmrAutoRec, &QTimer::timeout, this, &TFAutoDial::tmrAutoRecTimer);
    connect(d->SE_interval, &QSpinBox::valueChanged, this, &TFAutoDial::pauseChanged);
    connect(d->chkMult, &QCheckBox::toggled, this, &TFAutoDial::rotationChanged);
    connect(d->SE_numEvery, &QSpinBox::valueChanged, this, &TFAutoDial::rotationChanged);
    connect(d->DBG_dialed, &qv::grid::GridView::rowDoubleClicked, this, [this](int row) {
        showCustomer(d->DBG_dialed->model()->value(row, u"CUSTOMID"_s).toLongLong());
    });
}

void TFAutoDial::memo(const QString& line) { qv::tel::appendMemoLine(d->M_state, line); }

qv::tel::PhoneLink TFAutoDial::phoneLink() const
{
    return qv::tel::phoneLinkOf(DM_ADOConn ? DM_ADOConn->getMobileType() : QString());
}

QTimer* TFAutoDial::dialTimer() const { return d->tmrDial; }
QTimer* TFAutoDial::autoRecordTimer() const { return d->tmrAutoRec; }

// ---- the settings ----

void TFAutoDial::readSetup()
{
    const qv::tel::DialSetup s = d->GB_setup->load();
    d->chkAutoRec->setChecked(s.batchAutoRecord);
    d->chkAutoPlay->setChecked(s.batchAutoPlay);
}

void TFAutoDial::writeSetup()
{
    qv::tel::DialSetup flags;
    flags.batchAutoRecord = d->chkAutoRec->isChecked();
    flags.batchAutoPlay = d->chkAutoPlay->isChecked();
    if (!d->GB_setup->save(flags))
        qCWarning(lcTelephony) << "DialSetup.xml not written";
}

void TFAutoDial::loadFiling()
{
    qv::tel::AutoDialFiling f;
    try {
        f = qv::tel::readAutoDialFiling(qv::programDb());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcTelephony, this, u"无法读取拨号后自动转入的目录。"_s, e);
        return;
    }
    FDealySelec = f.delay;
    // read into the controls without writing them back
    const QSignalBlocker b1(d->chkMult);
    const QSignalBlocker b2(d->SE_numEvery);
    d->chkMult->setChecked(f.rotate);
    d->SE_numEvery->setValue(f.perPhone);
    m_nodes = f.nodes;
    d->E_nodes->setText(qv::tel::filingNamesText(m_nodes));
}

void TFAutoDial::fillWifiMobiles()
{
    qv::tel::fillWifiMobiles(d->cbWifiMobile, d->lblWifiMobile, qv::devicelink::current().onlineMobileNames(),
                             d->GB_setup->defaultMobile());
}

int TFAutoDial::pause() const { return d->SE_interval->value(); }

void TFAutoDial::pauseChanged()
{
    if (isVisible() && !qv::tel::writeCallInterval(QString::number(pause())))
        qCWarning(lcTelephony) << "CALLINTERVAL.ini not written";
}

void TFAutoDial::rotationChanged()
{
    if (isVisible() && !qv::tel::writePhoneRotation(d->chkMult->isChecked(), d->SE_numEvery->value()))
        qCWarning(lcTelephony) << "AUTODIALSETUP1.ini not written";
}

// ---- the lists ----

void TFAutoDial::addWaiting(const QList<qv::tel::AutoDialRow>& rows)
{
    try {
        m_lists->addWaiting(rows);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcTelephony, this, QString(), e);
    }
    showLists();
    showCounts();
}

void TFAutoDial::showCounts()
{
    d->lblStatus->setText(u"提示：未拨打的记录%1，已拨打的记录%2。"_s.arg(m_lists->waitingCount())
                              .arg(m_lists->dialedCount()));
}

void TFAutoDial::showLists()
{
    try {
        d->DBG_wait->model()->reload();
        d->DBG_dialed->model()->reload();
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcTelephony, this, QString(), e);
    }
}

void TFAutoDial::customersChanged(const qv::ChangeBatch& b)
{
    try {
        const QList<qint64> shown = m_lists->customerIds();
        QList<qint64> ids;
        if (const QSet<qint64> named = b.idsOf(qv::Entity::Customer); named.isEmpty()) {
            ids = shown; // a notice naming no record: every customer of the lists is read again
        } else {
            for (qint64 id : shown)
                if (named.contains(id))
                    ids << id;
        }
        if (ids.isEmpty())
            return;
        const auto now = qv::tel::dialCustomers(qv::programDb(), ids);
        if (!m_lists->followCustomers(ids, now, m_dialingKey))
            return;
        qv::reloadKeepingRow(*d->DBG_wait);
        qv::reloadKeepingRow(*d->DBG_dialed);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcTelephony, this, QString(), e);
    }
    showCounts();
}

void TFAutoDial::showCustomer(qint64 customId)
{
    if (customId == 0)
        return;
    FShowCustoming = true;
    QPointer<TFAutoDial> self(this);
    qv::openWindow(qv::OpenCustomerEditor{.customId = int(customId)}, this);
    if (self)
        FShowCustoming = false;
}

// ---- other windows ----

void TFAutoDial::BB_nodeSetupClick()
{
    qv::ui::Modal<TFDialNodeSetup> dlg(qv::programDb(), this);
    if (dlg.exec() == QDialog::Accepted)
        loadFiling();
}

void TFAutoDial::BB_helpClick() { qv::openInBrowser(QUrl(helpPage())); }

// ---- showing and closing ----

void TFAutoDial::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    d->GB_setup->clearChanged();
    m_layoutChanged = false;
    if (m_lists->waitingCount() == 1)
        memo(u"您只选择了一条记录，如果要自动拨打一批电话，可以在客户资料查询窗口中，按住鼠标左键往下拖动，批量选中。"_s);
}

void TFAutoDial::closeEvent(QCloseEvent* e)
{
    finishClosing();
    setResult(FRetCode);
    QDialog::closeEvent(e);
}

void TFAutoDial::done(int)
{
    finishClosing();
    QDialog::done(FRetCode);
}

void TFAutoDial::finishClosing()
{
    if (m_closed)
        return;
    m_closed = true;
    m_running = false;
    d->tmrDial->stop();
    d->tmrAutoRec->stop();
    if (d->GB_setup->changed())
        writeSetup();
    if (m_layoutChanged) {
        qv::IniFile waiting(layoutFile(1));
        qv::IniFile dialed(layoutFile(2));
        if (!d->DBG_wait->saveLayout(waiting, kLayoutSection) || !d->DBG_dialed->saveLayout(dialed, kLayoutSection))
            qCWarning(lcTelephony) << "the batch dialer's list layouts not written";
        m_layoutChanged = false;
    }
    qv::devicelink::current().SetDialupHandle(nullptr);
    if (m_rec && m_rec->isRecording())
        stopRecording();
    if (m_voice)
        m_voice->stop();
}
