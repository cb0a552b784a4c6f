/*
 * Builds a dialog in which a month calendar, a solar date box and three lunar lists follow one
 * selected day. The date box is the hub: setNowDate and the lunar lists write to it,
 * dateBoxChanged moves the calendar to its day, and calendarChanged fills the panel and the lists
 * from the calendar. A click in the calendar takes the opposite way into the box. m_busy keeps box
 * and calendar from answering each other, and m_filling keeps values set by code from counting as
 * the user's input.
 */
#include "CnCal.h"
#include "ComboKit.h"

#include "CalendarServices.h"
#include "MsgBox.h"
#include "TavoCalendar.h"
#include "WinMessages.h"
#include "WindowKit.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// the blank of the date box: the day before the calendar's first
const QDate kBlank(1899, 12, 31);
const QDate kLast(2100, 12, 31);

QStringList numbers(int from, int to)
{
    QStringList l;
    for (int i = from; i <= to; ++i)
        l << QString::number(i);
    return l;
}

QComboBox* makeList(QWidget* parent, const char* name, const QStringList& items)
{
    auto* c = qv::ui::make<QComboBox>(parent, name);
    c->addItems(items);
    // Adding items to an empty combo box selects the first one; -1 takes that back, so the list
    // shows no number before a day is chosen.
    c->setCurrentIndex(-1);
    return c;
}

// findText gives -1 for a number the list does not hold, which leaves the list empty: a lunar year
// 1900, for instance, lies before the first entry 1901.
void showNumber(QComboBox* c, int n) { c->setCurrentIndex(c->findText(QString::number(n))); }

QFont calFont(const QString& family, bool bold, bool italic = false)
{
    QFont f(family);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}
} // namespace

TFCnCal::TFCnCal(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setObjectName(u"FCnCal"_s);
    setWindowTitle(u"万年历"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    buildUi();
    m_busy = false;
    m_result = QDialog::Rejected;
    // The calendar takes no input until the message posted by showEvent arrives and event()
    // enables it.
    CnBirth->setEnabled(false);
    m_lunarChanged = false;
}

void TFCnCal::buildUi()
{
    CnBirth = qv::ui::make<TTavoCalendar>(this, "CnBirth");
    CnBirth->setLunarCalStyle(csBottom);
    CnBirth->setShowHint(true);
    CnBirth->setVerticalScale(4.0);
    CnBirth->setHorizonScale(2.5);
    CnBirth->setAutoFontSize(true);
    TTavoCalColors* c = CnBirth->CalColors();
    c->setTitleTextFont(calFont(u"Arial Black"_s, true));
    c->setTitleTextFontColor(Qt::white);
    c->setWeekTextFont(calFont(u"宋体"_s, false));
    c->setDayTextFont(calFont(u"Arial Black"_s, true));
    c->setLunarTextFont(calFont(u"宋体"_s, false));
    c->setLunarTextFontColor(Qt::black);
    c->setFtvTextFont(calFont(u"宋体"_s, false));
    c->setFtvTextFontColor(Qt::red);
    c->setBackMonthTextFont(calFont(u"Times New Roman"_s, true, true));
    c->setBackMonthTextFontColor(QColor(0xC0, 0xC0, 0xC0));
    c->setLunarTermColor(QColor(0, 0, 0x80));
    CnBirth->setMinimumSize(560, 420);

    cxDE_Birth = qv::ui::make<QDateEdit>(this, "cxDE_Birth");
    cxDE_Birth->setCalendarPopup(true);
    cxDE_Birth->setDisplayFormat(u"yyyy-MM-dd"_s);
    cxDE_Birth->setDateRange(kBlank, kLast);
    // Qt shows this text in place of the date when the box stands at its minimum. The minimum is
    // kBlank, so the box looks empty there; the text is a space because an empty one would turn
    // the feature off.
    cxDE_Birth->setSpecialValueText(u" "_s);
    cxDE_Birth->setDate(kBlank);
    cbbHzYear = makeList(this, "cbbHzYear", numbers(1901, 2099));
    cbbHzMonth = makeList(this, "cbbHzMonth", numbers(1, 12));
    cbbHZDay = makeList(this, "cbbHZDay", numbers(1, 30));
    lblNZ = qv::ui::make<QLabel>(this, "lblNZ");
    lblGZ = qv::ui::make<QLabel>(this, "lblGZ");
    lblStar = qv::ui::make<QLabel>(this, "lblStar");
    lblFest = qv::ui::make<QLabel>(this, "lblFest");
    lblFest->setWordWrap(true);
    lblFest->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblFest->setStyleSheet(u"color: red;"_s);
    lblNZ->setStyleSheet(u"color: navy; font-weight: bold;"_s);
    btnReturn = qv::ui::make<QPushButton>(this, "btnReturn", u"返回日期"_s);
    btnReturn->setVisible(false);
    btnClose = qv::ui::make<QPushButton>(this, "btnClose", u"关闭(&X)"_s);
    // In a dialog, push buttons are auto-default, so Enter typed in the date box could press one
    // of them.
    for (QPushButton* b : {btnReturn, btnClose})
        b->setAutoDefault(false);

    auto* side = new QGridLayout;
    int r = 0;
    side->addWidget(qv::ui::make<QLabel>(this, "lblSolarInput", u"快速输入公历："_s), r++, 0, 1, 6);
    side->addWidget(cxDE_Birth, r++, 0, 1, 6);
    side->addWidget(qv::ui::make<QLabel>(this, "lblLunarInput", u"快速输入农历："_s), r++, 0, 1, 6);
    side->addWidget(cbbHzYear, r, 0);
    side->addWidget(new QLabel(u"年"_s, this), r, 1);
    side->addWidget(cbbHzMonth, r, 2);
    side->addWidget(new QLabel(u"月"_s, this), r, 3);
    side->addWidget(cbbHZDay, r, 4);
    side->addWidget(new QLabel(u"日"_s, this), r++, 5);
    side->setRowMinimumHeight(r++, 12);
    side->addWidget(qv::ui::make<QLabel>(this, "lblNZCaption", u"农历："_s), r, 0);
    side->addWidget(lblNZ, r++, 1, 1, 5);
    side->addWidget(qv::ui::make<QLabel>(this, "lblGZCaption", u"干支："_s), r, 0);
    side->addWidget(lblGZ, r++, 1, 1, 5);
    side->addWidget(qv::ui::make<QLabel>(this, "lblStarCaption", u"星座："_s), r, 0);
    side->addWidget(lblStar, r++, 1, 1, 5);
    side->addWidget(lblFest, r++, 0, 1, 6);
    side->setRowStretch(r++, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnReturn);
    buttons->addWidget(btnClose);
    side->addLayout(buttons, r, 0, 1, 6);

    auto* sideBox = new QWidget(this);
    sideBox->setLayout(side);
    sideBox->setFixedWidth(260);
    auto* top = new QHBoxLayout(this);
    top->addWidget(CnBirth, 1);
    top->addWidget(sideBox);
    resize(880, 520);

    // The connections come after the starting values, so that filling the box and the lists above
    // does not run the handlers.
    connect(cxDE_Birth, &QDateEdit::dateChanged, this, &TFCnCal::dateBoxChanged);
    connect(CnBirth, &TTavoCalendar::OnChange, this, &TFCnCal::calendarChanged);
    connect(CnBirth, &TTavoCalendar::OnDblClick, this, [this] {
        if (btnReturn->isVisible())
            btnReturnClick();
    });
    for (QComboBox* l : {cbbHzYear, cbbHzMonth, cbbHZDay}) {
        // lunarListChanged has to note the change before lunarCloseUp can act on it, since the
        // latter returns at once while m_lunarChanged is false.
        connect(l, &QComboBox::currentIndexChanged, this, &TFCnCal::lunarListChanged);
        qv::ui::onValueChanged(l, this, [this] { lunarCloseUp(); });
    }
    connect(btnReturn, &QPushButton::clicked, this, &TFCnCal::btnReturnClick);
    connect(btnClose, &QPushButton::clicked, this, &TFCnCal::close);
}

void TFCnCal::setNowDate(const QDateTime& nowDate)
{
    // An invalid date leaves the box as it is. A valid one reaches the calendar through the box's
    // dateChanged signal.
    if (nowDate.isValid())
        cxDE_Birth->setDate(nowDate.date());
}

QDate TFCnCal::boxDate() const
{
    const QDate d = cxDE_Birth->date();
    // The minimum day stands for an empty box, so callers test isValid() and need not know kBlank.
    return d <= kBlank ? QDate() : d;
}

void TFCnCal::dateBoxChanged()
{
    if (m_busy)
        return;
    // While this is set, calendarChanged fills the panel but does not write back to the box. An
    // emptied box moves nothing: calendar and panel stay on the former day.
    m_busy = true;
    if (const QDate d = boxDate(); d.isValid()) {
        // a calendar already on that day reports no change: the panel is filled all the same
        if (CnBirth->Date() == d)
            calendarChanged();
        else
            CnBirth->setDate(d);
    }
    CnBirth->update();
    m_busy = false;
}

void TFCnCal::calendarChanged()
{
    const QDate d = CnBirth->Date();
    // Not busy means that the user moved the calendar itself. The flag is raised around setDate so
    // that the dateBoxChanged it causes returns at once.
    if (!m_busy) {
        m_busy = true;
        cxDE_Birth->setDate(d);
        m_busy = false;
    }
    lblStar->setText(TTavoCalendar::Constellation(d) + u"   "_s);
    const THzDate hz = TTavoCalendar::ToLunar(d);
    m_filling = true;
    // A day without a lunar date empties the label and the lists, so that no former day's values
    // stay beside the new one.
    if (hz.isNull()) {
        lblNZ->clear();
        for (QComboBox* l : {cbbHzYear, cbbHzMonth, cbbHZDay})
            l->setCurrentIndex(-1);
    } else {
        lblNZ->setText(TTavoCalendar::FormatLunarYear(hz.Year) + TTavoCalendar::FormatLunarMonth(hz.Month, hz.isLeap) +
                       TTavoCalendar::FormatLunarDay(hz.Day));
        showNumber(cbbHzYear, hz.Year);
        showNumber(cbbHzMonth, hz.Month);
        showNumber(cbbHZDay, hz.Day);
    }
    m_filling = false;
    const TGzDate gz = TTavoCalendar::GetGZ(d);
    lblGZ->setText(TTavoCalendar::cyclical(gz.Year) + u"("_s + TTavoCalendar::GetAnimal(gz.Year) + u")年"_s +
                   TTavoCalendar::cyclical(gz.Month) + u"月"_s + TTavoCalendar::cyclical(gz.Day) + u"日"_s);
    const QString ftv = CnBirth->GetFtv(d);
    lblFest->setText(ftv.isEmpty() ? QString() : u"节日或者纪念日："_s + ftv);
}

void TFCnCal::lunarListChanged()
{
    // Only a change made by the user in the visible dialog counts, not the filling by
    // calendarChanged.
    if (!m_filling && isVisible())
        m_lunarChanged = true;
}

void TFCnCal::lunarCloseUp()
{
    if (!m_lunarChanged)
        return;
    // Cleared before the checks, so that a refused date is reported once and not again until a
    // list changes.
    m_lunarChanged = false;
    if (cbbHzYear->currentIndex() < 0 || cbbHzMonth->currentIndex() < 0 || cbbHZDay->currentIndex() < 0)
        return;
    // The lists carry no leap mark, so the month number is read as the ordinary month.
    const THzDate hz{cbbHzYear->currentText().toInt(), cbbHzMonth->currentText().toInt(),
                     cbbHZDay->currentText().toInt(), false};
    // The day list offers 30 days for any month, while a lunar month may have only 29, so a
    // combination can name a day that does not exist.
    if (!TTavoCalendar::ChkHzDate(hz)) {
        qv::messageBox(this, u"该日期不是个合法的农历日期："_s, u"提示"_s, qv::MbIcon::Warning);
        return;
    }
    const QDate d = TTavoCalendar::ToGreg(hz);
    // Setting the box starts the usual path: dateBoxChanged moves the calendar, and
    // calendarChanged fills the lists again.
    if (d != boxDate())
        cxDE_Birth->setDate(d);
}

void TFCnCal::setPicker() { btnReturn->setVisible(true); }

void TFCnCal::btnReturnClick()
{
    const QDate d = boxDate();
    if (!d.isValid()) {
        qv::showMessage(u"请选择日期！"_s, this);
        return;
    }
    // Both values must be set before close(), because closing a visible QDialog calls reject(),
    // which ends the dialog with m_result.
    m_picked = d;
    m_result = QDialog::Accepted;
    close();
}

// The close button, the window frame and Escape all end here. m_result is still Rejected unless
// btnReturnClick ran first.
void TFCnCal::reject() { done(m_result); }

bool TFCnCal::event(QEvent* e)
{
    if (qv::isMessage(e, qv::WM_CNCAL_SHOW)) {
        CnBirth->setVisible(true);
        CnBirth->setEnabled(true);
        return true;
    }
    return QDialog::event(e);
}

void TFCnCal::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A spontaneous show comes from the window system, such as a restore after minimising; the
    // window then keeps its place.
    if (e->spontaneous())
        return;
    // With 1920 by 1040 available from the origin and a dialog of 880 by 520, the centres are
    // (959, 519) and (439, 259), so the window goes to (520, 260).
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    m_lunarChanged = false;
    // Posted rather than called, so that the calendar is enabled only after this show event has
    // been handled.
    qv::postMessage(this, qv::WM_CNCAL_SHOW);
}
