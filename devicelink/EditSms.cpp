/*
 * Shows one queued message with its recipient's name and number, lets the text be changed and
 * writes it back to its outbox row. setSMS fills the fields and keeps the row id as text;
 * BB_saveClick turns that id into a number, so setSMS has to run before a save can succeed. A
 * stored change notifies the outbox and closes the dialog as accepted; a failed one leaves it open
 * with the text as typed.
 */
#include "EditSms.h"

#include "Db.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "SendOneSms.h"
#include "SmsCompose.h"
#include "UnitDM.h"
#include "WindowKit.h"
#include "TextBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

struct TFEditSms::Controls {
    QLabel* L_name = nullptr;
    QLabel* L_mobile = nullptr;
    QLabel* ST_showNum = nullptr;
    QPlainTextEdit* M_sms = nullptr;
    QPushButton* BB_save = nullptr;
    QPushButton* BB_close = nullptr;
};

TFEditSms::TFEditSms(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FEditSms"_s);
    setWindowTitle(u"编辑短信"_s);
    resize(440, 300);
    d->L_name = make<QLabel>(this, "L_name");
    d->L_mobile = make<QLabel>(this, "L_mobile");
    d->ST_showNum = make<QLabel>(this, "ST_showNum", qv::sms::counterText(QString()));
    // Room for a four-digit count is reserved, so the right-aligned counter keeps its place while
    // the number grows.
    d->ST_showNum->setMinimumWidth(d->ST_showNum->fontMetrics().horizontalAdvance(u"(英文：0000/160)"_s));
    d->M_sms = make<qv::ui::TextBox>(this, "M_sms");
    d->BB_save = make<QPushButton>(this, "BB_save", u"保存修改(&S)"_s);
    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);

    auto* lay = new QVBoxLayout(this);
    auto* who = new QHBoxLayout;
    who->addWidget(new QLabel(u"姓名："_s, this));
    who->addWidget(d->L_name, 1);
    who->addWidget(new QLabel(u"手机："_s, this));
    who->addWidget(d->L_mobile, 1);
    lay->addLayout(who);
    auto* counter = new QHBoxLayout;
    counter->addStretch();
    counter->addWidget(d->ST_showNum);
    lay->addLayout(counter);
    lay->addWidget(d->M_sms, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(d->BB_save);
    buttons->addWidget(d->BB_close);
    lay->addLayout(buttons);

    connect(d->M_sms, &QPlainTextEdit::textChanged, this,
            [this] { d->ST_showNum->setText(qv::sms::counterText(d->M_sms->toPlainText())); });
    connect(d->BB_save, &QPushButton::clicked, this, &TFEditSms::BB_saveClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::reject);
}

TFEditSms::~TFEditSms() = default;

void TFEditSms::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}

void TFEditSms::setSMS(const QString& sReadySmsId, const QString& sName, const QString& sSms,
                       const QString& sMobileNo)
{
    m_id = sReadySmsId;
    d->L_name->setText(sName);
    d->L_mobile->setText(sMobileNo);
    // Setting the text fires textChanged, which brings the counter up to date as well.
    d->M_sms->setPlainText(sSms);
}

void TFEditSms::BB_saveClick()
{
    bool ok = false;
    // An id that is no number, the empty one before setSMS included, leaves ok false, and the &&
    // below then skips the database.
    const int id = m_id.toInt(&ok);
    try {
        // a row sent or taken by a send run meanwhile is not changed
        ok = ok && qv::sms::updateWaitingText(qv::programDb(), id, d->M_sms->toPlainText());
    } catch (const qv::db::DbError& e) {
        qCWarning(lcDevice).noquote() << "queued SMS update:" << qv::errorText(e);
        ok = false;
    }
    // A bad id, a refused update and a database error end in the same message; the log line above
    // is written for the database error only.
    if (!ok) {
        qv::hintError(u"更新出错。"_s, this);
        return;
    }
    qv::sms::notifyOutbox();
    qv::hintInfo(u"修改完成！"_s, this);
    accept();
}
