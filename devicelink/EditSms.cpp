#include "EditSms.h"

#include "Db.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "SendOneSms.h"
#include "SmsCompose.h"
#include "UnitDM.h"
#include "WindowKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFEditSms::TFEditSms(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    using qv::ui::make;
    setObjectName(u"FEditSms"_s);
    setWindowTitle(u"编辑短信"_s);
    resize(440, 300);
    L_name = make<QLabel>(this, "L_name");
    L_mobile = make<QLabel>(this, "L_mobile");
    ST_showNum = make<QLabel>(this, "ST_showNum", qv::sms::counterText(QString()));
    ST_showNum->setMinimumWidth(ST_showNum->fontMetrics().horizontalAdvance(u"(英文：0000/160)"_s));
    M_sms = make<QPlainTextEdit>(this, "M_sms");
    BB_save = make<QPushButton>(this, "BB_save", u"保存修改(&S)"_s);
    BB_close = make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);

    auto* lay = new QVBoxLayout(this);
    auto* who = new QHBoxLayout;
    who->addWidget(new QLabel(u"姓名："_s, this));
    who->addWidget(L_name, 1);
    who->addWidget(new QLabel(u"手机："_s, this));
    who->addWidget(L_mobile, 1);
    lay->addLayout(who);
    auto* counter = new QHBoxLayout;
    counter->addStretch();
    counter->addWidget(ST_showNum);
    lay->addLayout(counter);
    lay->addWidget(M_sms, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BB_save);
    buttons->addWidget(BB_close);
    lay->addLayout(buttons);

    connect(M_sms, &QPlainTextEdit::textChanged, this,
            [this] { ST_showNum->setText(qv::sms::counterText(M_sms->toPlainText())); });
    connect(BB_save, &QPushButton::clicked, this, &TFEditSms::BB_saveClick);
    connect(BB_close, &QPushButton::clicked, this, &QDialog::reject);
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
    L_name->setText(sName);
    L_mobile->setText(sMobileNo);
    M_sms->setPlainText(sSms);
}

void TFEditSms::BB_saveClick()
{
    bool ok = false;
    const int id = m_id.toInt(&ok);
    try {
        // a row sent or taken by a send run meanwhile is not changed
        ok = ok && qv::sms::updateWaitingText(qv::programDb(), id, M_sms->toPlainText());
    } catch (const qv::db::DbError& e) {
        qCWarning(lcDevice).noquote() << "queued SMS update:" << qv::errorText(e);
        ok = false;
    }
    if (!ok) {
        qv::hintError(u"更新出错。"_s, this);
        return;
    }
    qv::sms::notifyOutbox();
    qv::hintInfo(u"修改完成！"_s, this);
    accept();
}
