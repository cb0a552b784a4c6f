/*
 * Lets the user write one text for one or several numbers and puts one row per number into the
 * outbox. Leaving the number field or picking a customer runs dealInput, which looks the numbers
 * up and fills the read-only info fields. Both send buttons go through prepare, which checks the
 * input and looks the numbers up afresh, and then through queue, which stores the rows and
 * notifies the outbox window. The immediate button also starts a send run. m_holders ties numbers
 * to particular customers for both lookups.
 */
#include "SendOneSms.h"

#include "Db.h"
#include "ManSmsLib.h"
#include "MsgBox.h"
#include "Openings.h"
#include "ProgramDb.h"
#include "Report.h"
#include "SmsState.h"
#include "UnitDM.h"
#include "WindowKit.h"
#include "WindowOpeners.h"
#include "TextBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Set by the constructor, so it points to the window created last; QPointer turns null by itself
// when that window is destroyed.
QPointer<TFSendOneSms> FSendOneSms;

namespace qv::sms {

void notifyOutbox()
{
    // The rows are already stored by the time this is called, so without an outbox window there is
    // nothing to refresh.
    if (!FSmsState)
        return;
    FSmsState->setAddFlag();
    if (!FSmsState->sendRunActive())
        FSmsState->refreshGrid();
}

bool numberKeyAllowed(QChar c)
{
    // The range covers only the ASCII digits; a full-width digit such as "１" is refused, which
    // QChar::isDigit would let through.
    return (c >= u'0' && c <= u'9') || QStringView(u";+.#$%&'(").contains(c);
}

} // namespace qv::sms

struct TFSendOneSms::Controls {
    QPushButton* BB_book = nullptr;
    QLineEdit *E_num = nullptr, *E_name = nullptr, *E_cat = nullptr, *E_numType = nullptr;
    QLabel* ST_showNum = nullptr;
    QPushButton* BB_smsLib = nullptr;
    QPlainTextEdit* M_sms = nullptr;
    QPushButton *BB_later = nullptr, *BB_now = nullptr;
};

TFSendOneSms::TFSendOneSms(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FSendOneSms"_s);
    setWindowTitle(u"单条短信发送"_s);
    resize(520, 400);
    FSendOneSms = this;

    d->BB_book = make<QPushButton>(this, "BB_book", u"手机号码"_s);
    d->BB_book->setToolTip(u"点击可从电话薄选择号码"_s);
    d->E_num = make<QLineEdit>(this, "E_num");
    d->E_name = make<QLineEdit>(this, "E_name");
    d->E_cat = make<QLineEdit>(this, "E_cat");
    d->E_numType = make<QLineEdit>(this, "E_numType");
    // These three are output only: dealInput clears them and showInfos fills them.
    for (QLineEdit* e : {d->E_name, d->E_cat, d->E_numType})
        e->setReadOnly(true);
    // The counter starts from an empty text, "(英文：0/160)", because textChanged has not fired yet.
    d->ST_showNum = make<QLabel>(this, "ST_showNum", qv::sms::counterText(QString()));
    // Reserves room for a four-digit count so that the row does not shift while the text grows.
    d->ST_showNum->setMinimumWidth(d->ST_showNum->fontMetrics().horizontalAdvance(u"(英文：0000/160)"_s));
    d->BB_smsLib = make<QPushButton>(this, "BB_smsLib", u"短信库..."_s);
    // A picker closed without a choice returns an empty optional and leaves the message alone.
    // M_sms is created further down, which is fine because the lambda reads the pointer only on a
    // click.
    connect(d->BB_smsLib, &QPushButton::clicked, this, [this] {
        if (const std::optional<QString> t = qv::smslib::pickTemplate(this))
            d->M_sms->setPlainText(qv::sms::withTemplate(d->M_sms->toPlainText(), *t));
    });
    d->M_sms = make<qv::ui::TextBox>(this, "M_sms");
    d->BB_later = make<QPushButton>(this, "BB_later", u"稍后发送(&S)"_s);
    d->BB_now = make<QPushButton>(this, "BB_now", u"立即发送"_s);

    auto* lay = new QVBoxLayout(this);
    auto* numRow = new QHBoxLayout;
    numRow->addWidget(d->BB_book);
    numRow->addWidget(d->E_num, 1);
    numRow->addWidget(new QLabel(u"（以分号"_s, this));
    numRow->addWidget(new QLabel(u"分割可发送多人）"_s, this));
    lay->addLayout(numRow);
    auto* info = new QGridLayout;
    info->addWidget(new QLabel(u"人员姓名"_s, this), 0, 0);
    info->addWidget(d->E_name, 0, 1);
    info->addWidget(new QLabel(u"所属目录"_s, this), 1, 0);
    info->addWidget(d->E_cat, 1, 1);
    info->addWidget(new QLabel(u"号码类别"_s, this), 2, 0);
    info->addWidget(d->E_numType, 2, 1);
    lay->addLayout(info);
    auto* textRow = new QHBoxLayout;
    textRow->addWidget(new QLabel(u"短信内容："_s, this));
    textRow->addWidget(d->ST_showNum);
    textRow->addStretch();
    textRow->addWidget(d->BB_smsLib);
    lay->addLayout(textRow);
    lay->addWidget(d->M_sms, 1);
    auto* note = new QLabel(u"小提示：发送短信时请先将手机屏幕按亮避免休眠。"_s, this);
    note->setStyleSheet(u"color: blue"_s);
    lay->addWidget(note);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(d->BB_later);
    buttons->addWidget(d->BB_now);
    lay->addLayout(buttons);

    // Routes the field's key and focus events through eventFilter before the field itself handles
    // them.
    d->E_num->installEventFilter(this);
    connect(d->BB_book, &QPushButton::clicked, this, &TFSendOneSms::BB_bookClick);
    connect(d->BB_later, &QPushButton::clicked, this, &TFSendOneSms::BB_laterClick);
    connect(d->BB_now, &QPushButton::clicked, this, &TFSendOneSms::BB_nowClick);
    // Also fires for setMessage and for a template put in, so the counter follows text that was
    // not typed.
    connect(d->M_sms, &QPlainTextEdit::textChanged, this,
            [this] { d->ST_showNum->setText(qv::sms::counterText(d->M_sms->toPlainText())); });
}

TFSendOneSms::~TFSendOneSms() = default;

void TFSendOneSms::setNumbers(const QString& numbers) { d->E_num->setText(numbers); }

void TFSendOneSms::setMessage(const QString& text) { d->M_sms->setPlainText(text); }

// Replaces the whole list, whereas BB_bookClick appends to it; a call after a pick would drop the
// picked customer.
void TFSendOneSms::setHolders(const QList<qv::sms::NumberHolder>& holders) { m_holders = holders; }

void TFSendOneSms::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}

bool TFSendOneSms::eventFilter(QObject* o, QEvent* e)
{
    if (o == d->E_num && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // the copy, paste and cut keys and the editing keys pass; typed text only
        // of the characters a number list holds
        const bool ctrl = k->modifiers() & Qt::ControlModifier;
        const QString t = k->text();
        // Only the first character of the key's text is tested. Arrow keys carry no text and
        // Backspace a non-printable one, so both pass. Returning true swallows the key before the
        // field sees it.
        if (!ctrl && !t.isEmpty() && t.at(0).isPrint() && !qv::sms::numberKeyAllowed(t.at(0)))
            return true;
    } else if (o == d->E_num && e->type() == QEvent::FocusOut && isVisible()) {
        // Other reasons, such as switching to another application or a popup opening, do not start
        // the lookup, so no warning appears just because the window lost activation. The event
        // still reaches the field afterwards.
        const auto reason = static_cast<QFocusEvent*>(e)->reason();
        // leaving the field for another control of this window
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::MouseFocusReason)
            dealInput();
    }
    return QDialog::eventFilter(o, e);
}

void TFSendOneSms::setViewOnly(bool on)
{
    d->BB_later->setEnabled(!on);
    d->BB_now->setEnabled(!on);
}

void TFSendOneSms::showInfos(const QList<qv::sms::NumberInfo>& infos)
{
    // The three lists grow in step, so the second part of each field belongs to the second number.
    // An unknown name still takes its place: names X, none and Z show as "X;;Z".
    QStringList cat, name, type;
    for (const auto& i : infos) {
        cat << i.nodeName;
        name << i.customName;
        type << i.carrier;
    }
    d->E_cat->setText(cat.join(u';'));
    d->E_name->setText(name.join(u';'));
    d->E_numType->setText(type.join(u';'));
}

bool TFSendOneSms::dealInput()
{
    // Cleared before anything can fail, so that details of earlier numbers never stand beside a
    // changed number field.
    d->E_name->clear();
    d->E_cat->clear();
    d->E_numType->clear();
    const QStringList fields = qv::sms::numberFields(d->E_num->text());
    if (fields.isEmpty()) {
        // A call made before the window is shown returns false silently, so an opener may run this
        // with no number yet.
        if (isVisible()) {
            qv::hintWarning(u"请填写手机号码。"_s, this);
            d->E_num->setFocus();
        }
        return false;
    }
    QList<qv::sms::NumberInfo> infos;
    const QList<qv::sms::NumberHolder> holders = qv::sms::holdersOfFields(fields, m_holders);
    try {
        for (qsizetype i = 0; i < fields.size(); ++i) {
            const QString& f = fields[i];
            // An empty field stops the lookup but keeps what was found so far. With "A;;B" the
            // details of A are shown, B is not looked up and the result is false.
            if (f.isEmpty()) {
                showInfos(infos);
                qv::hintWarning(u"手机号码有错误:"_s + f, this);
                d->E_num->setFocus();
                d->E_num->selectAll();
                return false;
            }
            infos << qv::sms::lookupNumber(qv::programDb(), f, holders[i]);
        }
    } catch (const qv::db::DbError& e) {
        // showInfos is not reached on a database error, so the info fields stay empty.
        qv::reportError(lcDevice, this, u"无法读取客户资料。"_s, e);
        return false;
    }
    showInfos(infos);
    return true;
}

void TFSendOneSms::BB_bookClick()
{
    // the list as picker: a double click hands the customer back
    const auto r = qv::openWindow(
        qv::OpenCustomerList{.picker = qv::OpenCustomerList::Picker::Customer, .bookFlag = true}, this);
    if (r.picked && !r.picked->mobile.isEmpty()) {
        m_book = r.picked->mobile;
        // the customer picked, whoever else has the number
        m_holders << qv::sms::NumberHolder{r.picked->customId, r.picked->mobile};
    }
    // a list closed without a choice gives the previous pick again (none: nothing)
    if (m_book.isEmpty())
        return;
    const QString now = d->E_num->text();
    // A pick is added behind the numbers already there: "A" and a picked B become "A;B". Setting
    // the text raises no focus event, hence the explicit dealInput call below.
    d->E_num->setText(now.isEmpty() ? m_book : now + u';' + m_book);
    dealInput();
}

std::optional<QList<qv::sms::QueuedSms>> TFSendOneSms::prepare()
{
    // The checks run from cheap to costly: number, text, the question about long texts, then the
    // database. A failing check leaves the window open, in most cases with the focus on the field
    // concerned.
    if (d->E_num->text().trimmed().isEmpty()) {
        qv::hintWarning(u"请填写手机号码。"_s, this);
        d->E_num->setFocus();
        return std::nullopt;
    }
    const QString text = d->M_sms->toPlainText();
    if (text.isEmpty()) {
        qv::hintWarning(u"不能发送消息。\n\r\n\r必须填写短信内容。"_s, this);
        d->M_sms->setFocus();
        return std::nullopt;
    }
    // An empty question means that the text fits one message; answering no leads back to the text.
    if (const QString q = qv::sms::longTextQuestion(text); !q.isEmpty() && !qv::askYesNo(q, this)) {
        d->M_sms->setFocus();
        return std::nullopt;
    }
    QList<qv::sms::NumberInfo> infos;
    QList<qv::sms::QueuedSms> rows;
    // Reads the field again instead of relying on dealInput, which may have failed or not have run
    // since the last change.
    const QStringList fields = qv::sms::numberFields(d->E_num->text());
    const QList<qv::sms::NumberHolder> holders = qv::sms::holdersOfFields(fields, m_holders);
    try {
        for (qsizetype i = 0; i < fields.size(); ++i) {
            const QString& f = fields[i];
            if (f.isEmpty()) {
                showInfos(infos);
                qv::hintWarning(u"手机号码必须为11位数字:"_s + f, this);
                d->E_num->setFocus();
                return std::nullopt;
            }
            const auto info = qv::sms::lookupNumber(qv::programDb(), f, holders[i]);
            infos << info;
            // One row per field, each with the full text; a number entered twice gives two rows.
            // Nothing is stored until queue runs.
            rows << qv::sms::QueuedSms{text, f, info.nodeName, info.customName, info.carrier};
        }
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcDevice, this, u"无法读取客户资料。"_s, e);
        return std::nullopt;
    }
    showInfos(infos);
    return rows;
}

bool TFSendOneSms::queue(const QList<qv::sms::QueuedSms>& rows)
{
    try {
        qv::sms::queueMessages(qv::programDb(), rows, u"默认"_s);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcDevice, this, u"无法保存短信。"_s, e);
        return false;
    }
    // Reached only once the rows are stored, so a refresh finds them.
    qv::sms::notifyOutbox();
    return true;
}

void TFSendOneSms::BB_laterClick()
{
    const auto rows = prepare();
    // After a failed check or a failed insert the window stays open with its input, ready for
    // another try.
    if (!rows || !queue(*rows))
        return;
    qv::hintInfo(u"短信添加到待发送列表完成。"_s, this);
    accept();
}

void TFSendOneSms::BB_nowClick()
{
    const auto rows = prepare();
    if (!rows)
        return;
    int waiting = 0;
    try {
        // Counted before the new rows are queued, so the question names only older messages. With
        // 3 of them waiting it asks about 3, however many numbers were entered here. Answering no
        // queues nothing.
        waiting = qv::sms::waitingRows(qv::programDb());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcDevice, this, u"无法读取待发短信。"_s, e);
        return;
    }
    if (waiting > 0 &&
        !qv::askYesNo(u"已存在"_s + QString::number(waiting) + u"条待发短信，现在要立即发送吗？"_s, this))
        return;
    if (!queue(*rows))
        return;
    // The run starts after the insert so that it can find the new rows. Without an outbox window
    // they are only queued.
    if (FSmsState)
        FSmsState->startSendRun();
    qv::hintInfo(u"操作完成，请到待发短信列表或者已发短信窗口中查看发送情况。"_s, this);
    accept();
}
