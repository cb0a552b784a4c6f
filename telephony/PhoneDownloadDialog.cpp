/*
 * Lets the user confirm the phone kind, runs the download of the derived class and closes with OK.
 * The constructor builds the controls; setSelectPointer() links an integer of the caller, which
 * BB_startClick() fills once download() has returned. Closing without a start leaves that integer
 * at -1.
 */
#include "PhoneDownloadDialog.h"

#include "MsgBox.h"
#include "WindowKit.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TPhoneDownloadDialog::TPhoneDownloadDialog(QWidget* parent, const QString& objectName, const QString& caption,
                                           const QString& kindText, bool kindTicked)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    using qv::ui::make;
    setObjectName(objectName);
    setWindowTitle(caption);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* kinds = make<QGroupBox>(this, "RG_mobileType", u"手机类型："_s);
    m_kind = make<QRadioButton>(kinds, "RB_android", kindText);
    // one kind alone: it can be unticked again, as the user chooses
    m_kind->setAutoExclusive(false);
    m_kind->setChecked(kindTicked);
    auto* g = new QVBoxLayout(kinds);
    g->addWidget(m_kind);
    m_start = make<QPushButton>(this, "BB_start", u"开始下载"_s);
    auto* close = make<QPushButton>(this, "BB_close", u"关闭(&C)"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_start);
    buttons->addWidget(close);
    auto* v = new QVBoxLayout(this);
    v->addWidget(kinds);
    v->addLayout(buttons);
    resize(360, 160);
    connect(m_start, &QPushButton::clicked, this, &TPhoneDownloadDialog::BB_startClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void TPhoneDownloadDialog::setSelectPointer(int* selectIndex)
{
    // Only the address is kept, so the integer must live until the window has closed; null means
    // nobody is told.
    m_select = selectIndex;
    if (m_select)
        *m_select = -1;
}

void TPhoneDownloadDialog::BB_startClick()
{
    if (!m_kind->isChecked()) {
        qv::hintWarning(u"请选择手机类型。"_s, this);
        return;
    }
    m_start->setEnabled(false); // one download at a time
    download();
    m_start->setEnabled(true);
    hide();
    // download() returns nothing, so 0 and the OK result say that a download ran, not that it
    // succeeded.
    m_chosen = 0;
    if (m_select)
        *m_select = m_chosen;
    accept();
}
