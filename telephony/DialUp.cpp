// The dialing window: its controls, the customer it dials, the settings group, the
#include "SmsOpenings.h"
// contact records and directory, the other windows it opens, and its closing. The
// dialing and the call itself are in DialUpCall.cpp.
#include "BoxColumns.h"
#include "DialUp_p.h"
#include "ProgramDb.h"
#include "MediaBackend.h"
#include "Browser.h"
#include "CallSubjects.h"

#include "CallRecording.h"
#include "DialDevices.h"
#include "DialRecording.h"
#include "DialSetupGroup.h"
#include "FilingDialogs.h"
#include "Recorder.h"
#include "VoiceFilePane.h"

#include "AppPaths.h"
#include "CodePage.h"
#include "Db.h"
#include "ListFile.h"
#include "MsgBox.h"
#include "Report.h"
#include "WindowKit.h"
#include "DialServices.h"
#include "HowSendList.h"
#include "UnitDM.h"
#include "WindowOpeners.h"
#include "Openings.h"
#include "WindowSeats.h"
#include "TextBox.h"

#include <QApplication>
#include <QGuiApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QValidator>

using namespace Qt::StringLiterals;
using qv::tel::DialField;
using qv::tel::DialWindow;

namespace {




// The order has to match the cells array in loadContactRecords, which fills the columns by
// position; a column added or moved here must be added or moved there, along with the loop's limit
// of 8.
const QStringList kHisColumns{u"记录时间"_s, u"经办人"_s,       u"记录摘要"_s,   u"处理意见"_s,
                              u"已处理"_s,   u"下次联系时间"_s, u"下次联系内容"_s, u"记录编号"_s};

} // namespace


QString TFDialUp::helpPage() { return u"https://www.brelvo.cn/help/dialup.htm"_s; }

// The order of the steps matters: the controls must exist before anything fills them, and
// readSetup must run before the default phone and the GSM box are read further down. The change
// flags are cleared last, because the filling itself can set them.
TFDialUp::TFDialUp(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    setObjectName(u"FDialUp"_s);
    qv::seats::dialer().take(this);
    setWindowTitle(u"自动拨号"_s);
    buildControls();

    // the recorder; without a sound card the desk line cannot be recorded
    m_rec = new qv::tel::DialRecording(
        this, {d->btnRecord, d->btnStop, d->btnPlay, d->btnDelete, d->lblTime, d->pbLevel},
        [this](const QString& line) { memo(line); });
    connect(m_rec, &qv::tel::DialRecording::finishedByItself, this, &TFDialUp::recorderFinished);
    // the call subjects
    qv::tel::loadCallSubjects(d->cbSubject);
    // the settings
    readSetup();
    // the phone app over the WLAN: its phones, or no mobile dialing
    const qv::tel::PhoneLink link = phoneLink();
    if (qv::tel::isWifi(link)) {
        if (qv::devicelink::current().GetMobileHandOk())
            fillWifiMobiles();
        else
            d->BB_mobileDial->setEnabled(false);
    }
    // the voice file plays into iPhone calls and into GSM desk-phone calls
    m_autoPlayOffered = link == qv::tel::PhoneLink::IphoneWifi ||
                        (link == qv::tel::PhoneLink::Serial && d->GB_setup->gsmDeskPhone());
    d->chkAutoPlay->setVisible(m_autoPlayOffered);
    // no call states yet; the voice file
    qv::devicelink::current().SetDialupHandle(nullptr);
    // The result exec() gives when nothing happens that matters to the opener; done() passes this
    // member on, and BB_changeNodeClick raises it to 1.
    FModalCode = 2;
    memo(u"BrelvoCRM拨号提示："_s);
    if (link == qv::tel::PhoneLink::AndroidWifi)
        memo(u"安卓手机请注意设置拨打电话权限为允许。"_s);

    d->GB_setup->clearChanged();
    // Loading the subjects can change the combo's text and so set this flag through the handler
    // connected in buildControls; without the reset, closing would treat the loaded subject as one
    // the user typed.
    m_subjectChanged = false;
}

// Repeats the clean-up of done() for a window that is destroyed without being closed. It runs in
// the body, while the controls that the recorder and voice pane work with still exist, and takes
// the window's handle away from the device link before the window is gone.
TFDialUp::~TFDialUp()
{
    if (m_rec->isRecording())
        stopRecording();
    stopVoice();
    qv::devicelink::current().SetDialupHandle(nullptr);
}

// Creates the controls, lays them out and connects them, without reading settings or customer
// data. Object names are given because the controls are looked up by them from outside.
void TFDialUp::buildControls()
{
    using qv::ui::make;
    // header
    auto* header = new QGridLayout;
    // Each header entry takes two grid columns, caption then value: col 2 puts the caption in grid
    // column 4 and the value in column 5.
    const auto headerLabel = [this, header](const char* name, const QString& caption, int row, int col) {
        header->addWidget(new QLabel(caption, this), row, col * 2);
        auto* l = make<QLabel>(this, name);
        l->setMinimumWidth(110);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        header->addWidget(l, row, col * 2 + 1);
        return l;
    };
    d->lblName = headerLabel("lblName", u"姓名："_s, 0, 0);
    d->lblSex = headerLabel("lblSex", u"性别："_s, 0, 1);
    d->lblPosition = headerLabel("lblPosition", u"职务："_s, 0, 2);
    d->lblCompany = headerLabel("lblCompany", u"单位名称："_s, 0, 3);
    d->lblAreaCode = headerLabel("lblAreaCode", u"区号："_s, 1, 0);
    d->lblMobile = headerLabel("lblMobile", u"手机："_s, 1, 1);
    d->lblTel = headerLabel("lblTel", u"电话号码："_s, 1, 2);
    QFont bold = d->lblName->font();
    bold.setBold(true);
    d->lblName->setFont(bold);

    // the numbers and the dial fields
    auto* numbersBox = make<QGroupBox>(this, "GB_numbers", u"号码列表"_s);
    d->LB_numbers = make<QListWidget>(numbersBox, "LB_numbers");
    d->LB_numbers->setMaximumWidth(170);
    d->E_deskDial = make<QLineEdit>(numbersBox, "E_deskDial");
    d->E_mobileDial = make<QLineEdit>(numbersBox, "E_mobileDial");
    // These edits take the same characters as the group's prefix fields in this window. Each
    // validator is a child of its edit and goes with it.
    d->E_deskDial->setValidator(qv::tel::dialKeys(DialWindow::DialUp, DialField::Prefix, d->E_deskDial));
    d->E_mobileDial->setValidator(qv::tel::dialKeys(DialWindow::DialUp, DialField::Prefix, d->E_mobileDial));
    d->BB_deskDial = make<QPushButton>(numbersBox, "BB_deskDial", u"座机拨打"_s);
    d->BB_mobileDial = make<QPushButton>(numbersBox, "BB_mobileDial", u"手机拨打(&D)"_s);
    d->BB_hangUp = make<QPushButton>(numbersBox, "BB_hangUp", u"挂机(&Z)"_s);
    setCallOn(false);
    auto* dialGrid = new QGridLayout;
    dialGrid->addWidget(d->E_deskDial, 0, 0);
    dialGrid->addWidget(d->BB_deskDial, 0, 1);
    dialGrid->addWidget(d->E_mobileDial, 1, 0);
    dialGrid->addWidget(d->BB_mobileDial, 1, 1);
    dialGrid->addWidget(d->BB_hangUp, 2, 1);
    auto* numbersLayout = new QHBoxLayout(numbersBox);
    numbersLayout->addWidget(d->LB_numbers);
    numbersLayout->addLayout(dialGrid, 1);

    // the status memo
    auto* memoBox = new QVBoxLayout;
    memoBox->addWidget(new QLabel(u"状态提示："_s, this));
    d->M_state = make<qv::ui::TextBox>(this, "M_state");
    d->M_state->setReadOnly(true);
    memoBox->addWidget(d->M_state, 1);

    // the settings group, shared with the other dialing windows, with this window's rows
    d->GB_setup = new qv::tel::TDialSetupGroup(DialWindow::DialUp, this);
    d->chkAutoRec = make<QCheckBox>(d->GB_setup, "chkAutoRec", u"手机或无线固话自动录音"_s);
    d->chkAutoPlay = make<QCheckBox>(d->GB_setup, "chkAutoPlay", u"自动播放"_s);
    // the two flags exclude each other
    const auto exclusive = [this](QCheckBox* a, QCheckBox* b) {
        connect(a, &QCheckBox::clicked, this, [this, a, b] {
            if (a->isChecked())
                b->setChecked(false);
            setupChanged();
        });
    };
    exclusive(d->chkAutoRec, d->chkAutoPlay);
    exclusive(d->chkAutoPlay, d->chkAutoRec);
    d->lblWifiMobile = make<QLabel>(d->GB_setup, "lblWifiMobile", u"默认拨号手机(Wifi)"_s);
    d->cbWifiMobile = make<QComboBox>(d->GB_setup, "cbWifiMobile");
    // The phone choice starts disabled; the constructor goes on to fill it only for a WLAN link
    // whose phones are ready.
    d->lblWifiMobile->setEnabled(false);
    d->cbWifiMobile->setEnabled(false);
    d->GB_setup->addRow(d->lblWifiMobile, d->cbWifiMobile);
    d->GB_setup->addRow(d->chkAutoRec, d->chkAutoPlay);

    // the recording panel
    auto* recordBox = make<QGroupBox>(this, "pnlRecord", u"通话录音"_s);
    d->btnSubject = make<QPushButton>(recordBox, "btnSubject", u"通话摘要："_s);
    d->cbSubject = make<QComboBox>(recordBox, "cbSubject");
    d->cbSubject->setEditable(true);
    qv::ui::bindColumn(d->cbSubject, u"s_telRecord"_s, u"userDefField6"_s, u"通话摘要"_s);
    d->cbSubject->setEnabled(false);
    d->btnSubject->setEnabled(false);
    d->btnRecord = make<QPushButton>(recordBox, "btnRecord", u"开始录音"_s);
    d->btnStop = make<QPushButton>(recordBox, "btnStop", u"停止"_s);
    d->btnPlay = make<QPushButton>(recordBox, "btnPlay", u"播放"_s);
    d->btnDelete = make<QPushButton>(recordBox, "btnDelete", u"删除"_s);
    for (QPushButton* b : {d->btnRecord, d->btnStop, d->btnPlay, d->btnDelete})
        b->setEnabled(false);
    d->lblTime = make<QLabel>(recordBox, "lblTime", u"0:00:00"_s);
    d->pbLevel = make<QProgressBar>(recordBox, "pbLevel");
    d->pbLevel->setRange(0, 40);
    d->pbLevel->setValue(0);
    d->pbLevel->setTextVisible(false);
    d->pbLevel->setMaximumHeight(10);
    auto* recordLayout = new QGridLayout(recordBox);
    recordLayout->addWidget(d->btnSubject, 0, 0);
    recordLayout->addWidget(d->cbSubject, 0, 1, 1, 4);
    recordLayout->addWidget(d->btnRecord, 1, 0);
    recordLayout->addWidget(d->btnStop, 1, 1);
    recordLayout->addWidget(d->btnPlay, 1, 2);
    recordLayout->addWidget(d->btnDelete, 1, 3);
    recordLayout->addWidget(d->lblTime, 1, 4);
    recordLayout->addWidget(d->pbLevel, 2, 0, 1, 5);

    // the voice file
    m_voice = new qv::tel::VoiceFilePane(this, u"playfile.ini"_s);
    auto* voiceBox = m_voice->box();
    d->E_voiceFile = m_voice->fileEdit();
    d->btnVoicePlay = m_voice->playButton();
    d->btnVoiceFile = m_voice->chooseButton();
    d->pbVoice = m_voice->gauge();
    d->tmrVoice = m_voice->timer();

    // the contact records and the directory
    d->DBG_his = make<QTableWidget>(this, "DBG_his");
    d->DBG_his->setColumnCount(static_cast<int>(kHisColumns.size()));
    d->DBG_his->setHorizontalHeaderLabels(kHisColumns);
    d->DBG_his->setSelectionBehavior(QAbstractItemView::SelectRows);
    d->DBG_his->setSelectionMode(QAbstractItemView::SingleSelection);
    d->DBG_his->setEditTriggers(QAbstractItemView::NoEditTriggers);
    d->DBG_his->verticalHeader()->setVisible(false);
    d->DBG_his->horizontalHeader()->setStretchLastSection(true);
    d->DBG_his->setWordWrap(false);
    d->E_nodeName = make<QLineEdit>(this, "E_nodeName");
    d->E_nodeName->setReadOnly(true);
    d->BB_changeNode = make<QPushButton>(this, "BB_changeNode", u"更改"_s);
    // Stays off unless the opener calls setNodeChangeable(true).
    d->BB_changeNode->setEnabled(false);
    d->BB_addHis = make<QPushButton>(this, "BB_addHis", u"添加交流记录F1"_s);
    d->BB_viewCustom = make<QPushButton>(this, "BB_viewCustom", u"查看客户"_s);
    d->BB_sms = make<QPushButton>(this, "BB_sms", u"发短信"_s);
    d->BB_help = make<QPushButton>(this, "BB_help", u"帮助"_s);
    auto* nodeRow = new QHBoxLayout;
    nodeRow->addWidget(new QLabel(u"所属目录："_s, this));
    nodeRow->addWidget(d->E_nodeName, 1);
    nodeRow->addWidget(d->BB_changeNode);
    nodeRow->addSpacing(12);
    nodeRow->addWidget(d->BB_viewCustom);
    nodeRow->addWidget(d->BB_addHis);
    nodeRow->addWidget(d->BB_sms);
    nodeRow->addWidget(d->BB_help);

    // the timers
    d->tmrAutoRec = new QTimer(this);
    d->tmrAutoRec->setObjectName(u"tmrAutoRec"_s);
    // Fires once, 6 seconds after each start, and does not repeat by itself.
    d->tmrAutoRec->setSingleShot(true);
    d->tmrAutoRec->setInterval(6000);

    // the layout: header; numbers and memo | settings; recording | voice; records
    auto* left = new QVBoxLayout;
    left->addWidget(numbersBox);
    left->addLayout(memoBox, 1);
    auto* middle = new QHBoxLayout;
    middle->addLayout(left, 3);
    middle->addWidget(d->GB_setup, 2);
    auto* panels = new QHBoxLayout;
    panels->addWidget(recordBox, 3);
    panels->addWidget(voiceBox, 2);
    auto* all = new QVBoxLayout(this);
    all->addLayout(header);
    all->addLayout(middle, 3);
    all->addLayout(panels);
    all->addLayout(nodeRow);
    all->addWidget(d->DBG_his, 2);
    // never taller than the screen's working area less a title bar: on a
    // 1366x768 screen the contact records stay in view
    d->DBG_his->setMinimumHeight(110);
    const QScreen* onScreen = screen() ? screen() : QGuiApplication::primaryScreen();
    // 40 pixels are kept for the title bar. With a working area of 1366x728 the room is 1366x688,
    // so the wanted 960x820 becomes 960x688. expandedTo comes last, so the layout's minimum wins
    // even over the room. The fixed size serves when no screen is known.
    const QSize room = onScreen ? onScreen->availableGeometry().size() - QSize(0, 40) : QSize(960, 820);
    resize(QSize(960, 820).boundedTo(room).expandedTo(minimumSizeHint()));

    // Enter in a field never presses a button: no dial goes out by accident
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);

    connect(d->BB_deskDial, &QPushButton::clicked, this, &TFDialUp::BB_deskDialClick);
    connect(d->BB_mobileDial, &QPushButton::clicked, this, &TFDialUp::BB_mobileDialClick);
    connect(d->BB_hangUp, &QPushButton::clicked, this, &TFDialUp::BB_hangUpClick);
    connect(d->LB_numbers, &QListWidget::itemClicked, this, &TFDialUp::LB_numbersClick);
    connect(d->BB_changeNode, &QPushButton::clicked, this, &TFDialUp::BB_changeNodeClick);
    connect(d->BB_addHis, &QPushButton::clicked, this, &TFDialUp::BB_addHisClick);
    connect(d->BB_viewCustom, &QPushButton::clicked, this, &TFDialUp::BB_viewCustomClick);
    connect(d->BB_sms, &QPushButton::clicked, this, &TFDialUp::BB_smsClick);
    connect(d->BB_help, &QPushButton::clicked, this, &TFDialUp::BB_helpClick);
    connect(d->DBG_his, &QTableWidget::cellDoubleClicked, this, &TFDialUp::DBG_hisDblClick);
    connect(d->btnSubject, &QPushButton::clicked, this, &TFDialUp::btnSubjectClick);
    // This also fires when code changes the text, not just for typing, so code that fills the
    // combo has to reset the flag afterwards, as the constructor does.
    connect(d->cbSubject, &QComboBox::currentTextChanged, this, [this] { m_subjectChanged = true; });
    connect(d->btnRecord, &QPushButton::clicked, this, &TFDialUp::btnRecordClick);
    connect(d->btnStop, &QPushButton::clicked, this, &TFDialUp::btnStopClick);
    connect(d->btnPlay, &QPushButton::clicked, this, &TFDialUp::btnPlayClick);
    connect(d->btnDelete, &QPushButton::clicked, this, &TFDialUp::btnDeleteClick);
    connect(d->tmrAutoRec, &QTimer::timeout, this, &TFDialUp::tmrAutoRecTimer);
}

void TFDialUp::memo(const QString& line) { qv::tel::appendMemoLine(d->M_state, line); }

qv::tel::PhoneLink TFDialUp::phoneLink() const
{
    // Asked anew on each call, so it follows the current communication settings. Without the data
    // module an empty type is passed on.
    return qv::tel::phoneLinkOf(DM_ADOConn ? DM_ADOConn->getMobileType() : QString());
}

// ---- the settings group ----

void TFDialUp::readSetup()
{
    // The group shows its own fields from the file; the two flags that belong to this window come
    // back in the returned setup and are set here.
    const qv::tel::DialSetup s = d->GB_setup->load();
    d->chkAutoRec->setChecked(s.dialAutoRecord);
    // If the file has both flags, recording wins: the boxes exclude each other on clicks, but
    // setChecked would let both stand.
    d->chkAutoPlay->setChecked(s.dialAutoPlay && !s.dialAutoRecord);
}

void TFDialUp::writeSetup()
{
    // Only this window's two flags need setting, because save() puts the group's fields over the
    // rest.
    qv::tel::DialSetup flags;
    flags.dialAutoRecord = d->chkAutoRec->isChecked();
    flags.dialAutoPlay = d->chkAutoPlay->isChecked();
    // A failure goes to the log and not to the user, and the closing that called this carries on.
    if (!d->GB_setup->save(flags))
        qCWarning(lcTelephony) << "DialSetup.xml not written";
}

void TFDialUp::setupChanged()
{
    // Changes made before the window is on screen are not the user's and must not lead to a write
    // on closing.
    if (isVisible())
        d->GB_setup->markChanged();
}

void TFDialUp::fillWifiMobiles()
{
    // The saved default phone is passed along with the phones now online, so the settings must
    // have been read by this point.
    qv::tel::fillWifiMobiles(d->cbWifiMobile, d->lblWifiMobile, qv::devicelink::current().onlineMobileNames(),
                             d->GB_setup->defaultMobile());
}

// ---- the customer ----

void TFDialUp::setTelNo(const QString& scustomName, const QString& sPostion, const QString& sCompany,
                        const QString& sSex, const QString& sCustomId, const QString& sTelNo, const QString& sMobileNo,
                        const QString& sTelCode, const QString& ANodeID)
{
    // The ids and the mobile number are kept for the later buttons: records, customer editor, text
    // message and change of directory all work from these members, not from the labels.
    m_customName = scustomName;
    m_customId = sCustomId;
    m_mobileNo = sMobileNo;
    m_nodeId = ANodeID;
    d->lblName->setText(scustomName);
    d->lblPosition->setText(sPostion);
    d->lblCompany->setText(sCompany);
    d->lblSex->setText(sSex);
    d->lblTel->setText(sTelNo);
    d->lblMobile->setText(sMobileNo);

    const qv::tel::NumberList list = qv::tel::numberList(sMobileNo, sTelNo, sTelCode);
    // Must be set before shape() below, which reads m_areaCode to build the dial strings.
    m_areaCode = list.areaCode;
    d->lblAreaCode->setText(m_areaCode);
    d->LB_numbers->clear();
    d->LB_numbers->addItems(list.numbers);
    if (list.selected >= 0) {
        d->LB_numbers->setCurrentRow(list.selected);
        // setCurrentRow does not emit itemClicked, so the first choice has to be shaped
        // explicitly; later ones come through LB_numbersClick.
        shape(list.numbers.at(list.selected));
    }

    loadContactRecords();
    // Cleared first, so an id that does not parse or a failed read leaves the name blank instead
    // of showing the previous customer's directory.
    d->E_nodeName->clear();
    if (const auto node = qv::tel::customerId(ANodeID)) {
        try {
            d->E_nodeName->setText(qv::tel::directoryName(qv::programDb(), *node));
        } catch (const qv::db::DbError& e) {
            qv::reportError(lcTelephony, this, u"无法读取客户目录。"_s, e);
        }
    }
}

void TFDialUp::setNodeChangeable(bool on) { d->BB_changeNode->setEnabled(on); }

void TFDialUp::LB_numbersClick()
{
    if (QListWidgetItem* item = d->LB_numbers->currentItem())
        shape(item->text());
}

// Turns one listed number into the two dial strings and shows them in the edits, where the user
// can still alter them.
void TFDialUp::shape(const QString& number)
{
    // Taken from the widgets and not the file, so prefixes just typed apply to the next number
    // chosen, saved or not.
    const qv::tel::DialSetup s = d->GB_setup->setup();
    // Stays empty for desk numbers and for mobile numbers whose place is not found; dialStrings
    // receives that as "origin unknown".
    std::optional<qv::tel::MobileOrigin> origin;
    if (qv::tel::isMobileNumber(number)) {
        if (const auto where = qv::tel::mobileWhere(number))
            origin = where->origin();
    }
    const qv::tel::DialStrings dial = qv::tel::dialStrings(DialWindow::DialUp, s, number, m_areaCode, origin);
    if (!dial.memo.isEmpty())
        memo(dial.memo);
    // A side that has no dial string gets an empty edit, so the string of the number chosen before
    // does not linger there.
    d->E_deskDial->setText(dial.desk.value_or(QString()));
    d->E_mobileDial->setText(dial.mobile.value_or(QString()));
}

// ---- the contact records ----

void TFDialUp::loadContactRecords(qint64 current)
{
    // Emptied before the checks, so a missing customer id or a failed query leaves no rows of
    // another customer behind.
    d->DBG_his->setRowCount(0);
    const auto id = qv::tel::customerId(m_customId);
    if (!id)
        return;
    QList<qv::tel::ContactRecord> rows;
    try {
        rows = qv::tel::contactRecords(qv::programDb(), *id);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcTelephony, this, u"无法读取交流记录。"_s, e);
        return;
    }
    d->DBG_his->setRowCount(static_cast<int>(rows.size()));
    const auto when = qv::tel::contactTimeText;
    // The first row is the fallback when no id matches, and -1 means there is nothing to select.
    // With ids 31, 30, 28 and current 30 the loop ends with row 1; with current 0 it stays at row
    // 0.
    int currentRow = rows.isEmpty() ? -1 : 0;
    for (int r = 0; r < rows.size(); ++r) {
        const auto& c = rows.at(r);
        const QString cells[] = {when(c.recTime), c.whoDo,          c.recSubject,   c.howDo, c.isDone ? u"是"_s : u"否"_s,
                                 when(c.nextTime), c.nextContent, c.recNo};
        for (int col = 0; col < 8; ++col)
            d->DBG_his->setItem(r, col, new QTableWidgetItem(cells[col]));
        // The record's id travels in the first cell's user data, where DBG_hisDblClick picks it
        // up; the visible number in the last column is not used for that.
        d->DBG_his->item(r, 0)->setData(Qt::UserRole, c.id);
        if (c.id == current)
            currentRow = r;
    }
    d->DBG_his->resizeColumnsToContents();
    if (currentRow >= 0)
        d->DBG_his->setCurrentCell(currentRow, 0);
}

void TFDialUp::DBG_hisDblClick()
{
    const int row = d->DBG_his->currentRow();
    if (row < 0)
        return;
    const qint64 id = d->DBG_his->item(row, 0)->data(Qt::UserRole).toLongLong();
    // The list is read again only when the opened window answers true, and passing the id puts the
    // selection back on the edited record even if its row has moved.
    if (qv::openWindow(qv::OpenContactRecord{.historyId = id, .caption = u"修改客户跟踪记录"_s}, this))
        loadContactRecords(id);
}

void TFDialUp::BB_addHisClick()
{
    const auto id = qv::tel::customerId(m_customId);
    if (!id)
        return;
    // Reloaded without an id, so the selection goes to the first row and not to the record that
    // was selected before.
    if (qv::openWindow(qv::OpenContactRecord{.customId = int(*id), .caption = u"添加客户跟踪记录"_s}, this))
        loadContactRecords();
}

void TFDialUp::BB_viewCustomClick()
{
    const auto id = qv::tel::customerId(m_customId);
    if (id)
        qv::openWindow(qv::OpenCustomerEditor{.customId = int(*id)}, this);
}

void TFDialUp::BB_smsClick()
{
    // Set before the message window opens, so that the device link already knows the state of the
    // CDMA box as it stands now, saved or not.
    qv::devicelink::current().setFwtSms(d->GB_setup->cdmaDeskPhone());
    // the dialed customer, whoever else has the number
    const auto id = qv::tel::customerId(m_customId);
    // Without a usable customer id the list holds a single 0; the window opens all the same with
    // the number and the greeting filled in.
    qv::openWindow(qv::OpenSendOneSms{.caption = u"发送短信"_s,
                                      .mobileNo = m_mobileNo,
                                      .message = m_customName + u"您好，"_s,
                                      .customIds = {id ? int(*id) : 0}},
                   this);
}

void TFDialUp::BB_helpClick()
{
    qv::openInBrowser(QUrl(helpPage()));
}

void TFDialUp::BB_changeNodeClick()
{
    const auto customId = qv::tel::customerId(m_customId);
    if (!customId)
        return;
    qv::ui::Modal<TFDialChangeNode> dlg(qv::programDb(), this);
    dlg->setNodeID(m_nodeId);
    // The dialog object is tested again after exec(), before the chosen id is read through it.
    if (!dlg.exec() || !dlg)
        return;
    const QString chosen = dlg->nodeId();
    const auto node = qv::tel::customerId(chosen);
    // Choosing the directory the customer is already in ends here, with no database write and no
    // changed result for the opener.
    if (!node || chosen == m_nodeId)
        return;
    // The database comes first: the name, m_nodeId and the result code change only after the move
    // succeeded, so after an error the window still shows the old directory.
    try {
        qv::tel::moveCustomer(qv::programDb(), *customId, *node);
    } catch (const qv::db::DbError& e) {
        qCWarning(lcTelephony).noquote() << "customer not moved:" << e.text();
        qv::hintError(e.text(), this);
        return;
    }
    d->E_nodeName->setText(dlg->nodeName());
    m_nodeId = chosen;
    // done() hands this to exec(), replacing the 2 set by the constructor.
    FModalCode = 1;
    // the opener's result tells the customer list to redraw its tree
    m_directoryChanged = true;
}

void TFDialUp::btnSubjectClick()
{
    qv::tel::editCallSubjects(this, d->cbSubject);
}

// ---- keys, showing, closing ----

void TFDialUp::keyPressEvent(QKeyEvent* e)
{
    // Only the bare key counts; F1 with a modifier goes on to QDialog. It clicks the button
    // instead of calling the slot, so a disabled button disables the key as well, and the key is
    // used up either way.
    if (e->key() == Qt::Key_F1 && e->modifiers() == Qt::NoModifier) {
        if (d->BB_addHis->isEnabled())
            d->BB_addHis->click();
        return;
    }
    if (e->key() == Qt::Key_F4 && e->modifiers() == Qt::NoModifier) {
        qv::openWindow(qv::OpenCustomerList{}, this);
        return;
    }
    // Passes the rest on, including Escape, which QDialog turns into a reject and so into done().
    QDialog::keyPressEvent(e);
}

void TFDialUp::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Whatever was set while the window was being prepared does not count as an edit; from here on
    // the flag stands for the user's changes.
    d->GB_setup->clearChanged();
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}

// QDialog brings accepting, rejecting and the close button through here, so the checks and the
// saving hold for each of them. The argument is ignored: the opener gets FModalCode however the
// window was closed.
void TFDialUp::done(int)
{
    // Returning without QDialog::done keeps the window open. The test uses m_callOn and not the
    // button's state, which can be disabled during a call.
    if (m_callOn) {
        qv::hintWarning(u"关闭窗口前请先挂机。"_s, this);
        return;
    }
    // The steps below can show messages that run the event loop, so a second close may arrive
    // meanwhile; it is dropped instead of saving twice.
    if (m_closing)
        return;
    m_closing = true;
    if (d->GB_setup->changed())
        writeSetup();
    if (m_subjectChanged) {
        qv::tel::keepTypedCallSubject(d->cbSubject);
        // The typed subject is kept for the list in any case, but goes into a call record only if
        // there is one; 0 means no record. A database error is shown and the closing continues.
        if (m_telRecordId > 0) {
            try {
                qv::tel::storeSubject(qv::programDb(), m_telRecordId, d->cbSubject->currentText());
            } catch (const qv::db::DbError& e) {
                qv::hintError(u"Error:"_s + e.text(), this);
            }
        }
        m_subjectChanged = false;
    }
    // Recording and voice are stopped before the handle is withdrawn, and all three before the
    // dialog ends, so nothing keeps running for a hidden window.
    if (m_rec->isRecording())
        stopRecording();
    stopVoice();
    qv::devicelink::current().SetDialupHandle(nullptr);
    // Reset so that the same window object can be shown and closed again.
    m_closing = false;
    QDialog::done(FModalCode);
}
