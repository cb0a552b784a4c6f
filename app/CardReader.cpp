/*
 * Turns a member-card number, swiped or typed by hand, into a look-up of the customer it belongs
 * to. TCardReader filters the application's key presses, feeds single characters to CardBurst and,
 * when a burst ends, posts itself a message; event() then takes the buffered number. TFInputCardSN
 * is the manual way in and hands its text back through TCardReader::GCARDSN. Both ways end in
 * LookupCardNo, which opens the customer's editor, a list or, after a question, a new record.
 */
#include "CardReader.h"

#include "Db.h"
#include "MainUnit.h"
#include "MsgBox.h"
#include "Report.h"
#include "Statement.h"
#include "UnitDM.h"
#include "WinMessages.h"
#include "WindowKit.h"
#include "Openings.h"
#include "WindowOpeners.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSqlQuery>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv::card {

namespace {
const qv::db::Statement kCardCustomers{"card.customers", u"Select customId from S_CustomInfo where CustomNo = ?"};
} // namespace

CardBurst::Action CardBurst::key(char16_t ch, quint32 nowMs)
{
    return m_rec.key(ch, nowMs) == qv::scan::ScanRecogniser::Action::Scanned ? Action::Swiped : Action::Pass;
}

QList<int> customersWithCard(const QSqlDatabase& db, const QString& number)
{
    QSqlQuery q = qv::db::run(db, kCardCustomers, {number});
    QList<int> ids;
    while (q.next())
        ids << q.value(0).toInt();
    return ids;
}

QString notOnFileQuestion(const QString& number)
{
    return u"卡号："_s + number + u"不存在。"_s + u"\n\r\n\r"_s + u"添加该卡号到新记录吗？"_s;
}

} // namespace qv::card

// ---- TFInputCardSN ----

namespace {

// A window's title bar as it looks with (active) and without the focus.
QPixmap titleBarPicture(bool active)
{
    QPixmap pm(180, 28);
    // A new QPixmap holds undefined pixels; without this fill they would show at the corners
    // outside the rounded bar.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(active ? QColor(2, 85, 198) : QColor(190, 196, 204));
    p.drawRoundedRect(QRectF(0.5, 0.5, 179, 27), 4, 4);
    p.setPen(active ? QColor(Qt::white) : QColor(110, 110, 110));
    p.drawText(QRectF(8, 0, 140, 28), Qt::AlignVCenter | Qt::AlignLeft, u"Brelvo客户管理系统"_s);
    return pm;
}

} // namespace

struct TFInputCardSN::Controls {
    QLineEdit* edtCardSN = nullptr;
    QPushButton* btnOK = nullptr;
};

// Defined here because unique_ptr needs the complete Controls type to delete it.
TFInputCardSN::~TFInputCardSN() = default;

TFInputCardSN::TFInputCardSN(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    setObjectName(u"FInputCardSN"_s);
    setWindowTitle(u"输入会员卡号"_s);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    auto* v = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(qv::ui::make<QLabel>(this, "Label1", u"请输入会员编号"_s));
    d->edtCardSN = qv::ui::make<QLineEdit>(this, "edtCardSN");
    row->addWidget(d->edtCardSN, 1);
    d->btnOK = qv::ui::make<QPushButton>(this, "btnOK", u"确定"_s);
    // Enter in the edit presses the default button, so a reader that types its number and Enter
    // into this dialog also confirms it.
    d->btnOK->setDefault(true);
    d->btnOK->setAutoDefault(true);
    row->addWidget(d->btnOK);
    v->addLayout(row);
    auto* tip = qv::ui::make<QLabel>(
        this, "lblTip",
        u"小提示：\r\n1、按F6可直接调出该窗口。该窗口可以直接输入会员编号或者刷卡输入。\r\n2、主界面获得焦点，可以直接刷卡，不需要按F6调出该窗口。\r\n\r\n"_s);
    tip->setWordWrap(true);
    v->addWidget(tip);
    auto* g = new QGridLayout;
    g->addWidget(qv::ui::make<QLabel>(this, "Label2", u"窗口获得焦点的特点："_s), 0, 0);
    auto* on = qv::ui::make<QLabel>(this, "Image1");
    on->setPixmap(titleBarPicture(true));
    g->addWidget(on, 1, 0);
    g->addWidget(qv::ui::make<QLabel>(this, "Label3", u"窗口未获得焦点的特点："_s), 0, 1);
    auto* off = qv::ui::make<QLabel>(this, "Image2");
    off->setPixmap(titleBarPicture(false));
    g->addWidget(off, 1, 1);
    v->addLayout(g);
    connect(d->btnOK, &QPushButton::clicked, this, [this] {
        // InputCardNo reads the number from GCARDSN once exec() has returned; a cancelled dialog
        // leaves GCARDSN as it was.
        if (FMainFrm && FMainFrm->cardReader())
            FMainFrm->cardReader()->setcardSN(d->edtCardSN->text());
        accept();
    });
}

void TFInputCardSN::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
    // Without a parent there is no window to centre on, so the main window's centre is used, less
    // half the dialog's own size.
    if (parentWidget() == nullptr && FMainFrm)
        move(FMainFrm->geometry().center() - rect().center());
}

// ---- TCardReader ----

TCardReader::TCardReader(TFMainFrm* main) : QObject(main), m_main(main)
{
    m_tick = qv::scan::systemTick();
    if (qApp)
        qApp->installEventFilter(this);
}

TCardReader::~TCardReader()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool TCardReader::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() != QEvent::KeyPress)
        return false;
    // the keys of the main window and its controls, before the control gets them
    auto* w = qobject_cast<QWidget*>(watched);
    // Keys typed in another window, TFInputCardSN included, do not count towards a swipe. The cast
    // also drops the QWindow, which gets a key before its widget does.
    if (!w || w->window() != m_main)
        return false;
    // a key no control took travels up to the parents: count it once
    if (e == m_lastEvent && m_lastReceiver && w != m_lastReceiver && w->isAncestorOf(m_lastReceiver))
        return false;
    // The first receiver is kept, not the parents skipped above, so the ancestor test still holds
    // further up. The address alone would not do, since a later event may reuse it.
    m_lastEvent = e;
    m_lastReceiver = w;
    const QString text = static_cast<QKeyEvent*>(e)->text();
    // Shift, arrows and function keys carry no text, so they neither join nor break a burst.
    if (text.size() != 1)
        return false;
    if (m_burst.key(text.at(0).unicode(), m_tick()) == qv::card::CardBurst::Action::Swiped) {
        // The look-up can open windows, so it is posted and runs after this key's delivery has
        // ended. Returning true keeps the Enter from the focused control.
        qv::postMessage(this, qv::WM_CARD_SWIPED);
        return true;
    }
    return false;
}

bool TCardReader::event(QEvent* e)
{
    if (qv::isMessage(e, qv::WM_CARD_SWIPED)) {
        const QString number = m_burst.take();
        // take() has emptied the buffer in either case, so the next burst starts from nothing. A
        // number of one character or none is dropped.
        if (number.size() > 1)
            LookupCardNo(number);
        return true;
    }
    return QObject::event(e);
}

void TCardReader::InputCardNo()
{
    m_main->showFromTray();
    qv::ui::Modal<TFInputCardSN> d(nullptr);
    if (d.exec())
        LookupCardNo(GCARDSN);
}

void TCardReader::LookupCardNo(const QString& number)
{
    if (number.isEmpty() || !DM_ADOConn)
        return;
    QList<int> ids;
    try {
        ids = qv::card::customersWithCard(DM_ADOConn->ADOConn(), number);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcApp, nullptr, QString(), e);
        return;
    }
    // A single match opens its record directly; when several customers share the number, the list
    // opens with it instead.
    if (ids.size() == 1) {
        qv::openWindow(qv::OpenCustomerEditor{.customId = ids.front(), .caption = u"编辑客户资料"_s});
        return;
    }
    if (ids.size() > 1) {
        qv::openWindow(qv::OpenCustomerList{.customNo = number});
        return;
    }
    if (qv::messageBox(nullptr, qv::card::notOnFileQuestion(number), u"提示"_s, qv::MbIcon::Question,
                       qv::MbButtons::YesNo) != qv::MbResult::Yes)
        return;
    qv::OpenCustomerEditor open{.customNo = number, .caption = u"添加客户"_s, .page = 4};
    int classId = 0;
    QString nodeName;
    // Without a default class nodeId keeps its initial value.
    if (m_main->getDefaultClass(classId, nodeName))
        open.nodeId = classId;
    qv::openWindow(open);
}
