/*
 * Builds a dialog around one switch, one interval and nine number/text rows, and keeps them in an
 * ini file. The constructor creates the controls and then fills them from the stored settings.
 * Saving validates the fields, writes them back key by key and closes the dialog only on success.
 * Clearing touches just the widgets, so the stored rows stay until a save goes through.
 */
#include "SmsSetupAdv.h"

#include "AppPaths.h"
#include "IniFile.h"
#include "MsgBox.h"
#include "WifiSms.h"
#include "WindowKit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Loading and saving both take the path from here, so they work on the same file. The name is
// appended without a separator, so the folder string has to end with one.
QString TFSmsSetupAdv::settingsFile() { return qv::programFolder() + u"smsadvsetup.ini"_s; }

TFSmsSetupAdv::TFSmsSetupAdv(QWidget* parent) : QDialog(parent)
{
    using qv::ui::make;
    setObjectName(u"FSmsSetupAdv"_s);
    setWindowTitle(u"短信群发高级设置"_s);
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    chkUsed = make<QCheckBox>(this, "chkUsed", u"群发时循环发送下列短信（每群发"_s);
    edtInteval = make<QLineEdit>(this, "edtInteval");
    edtInteval->setFixedWidth(48);
    top->addWidget(chkUsed);
    top->addWidget(edtInteval);
    top->addWidget(new QLabel(u"条后发送下列短信，注：每次一条，自动循环。"_s, this));
    top->addStretch();
    v->addLayout(top);
    auto* grid = new QGridLayout;
    // One validator serves all nine number fields and belongs to the dialog, as setValidator takes
    // no ownership. The pattern also matches empty text, so a row may stay blank.
    auto* digits = new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), this);
    for (int i = 0; i < 9; ++i) {
        const QByteArray no = "edtNo" + QByteArray::number(i + 1);
        const QByteArray text = "edtSms" + QByteArray::number(i + 1);
        edtNo[i] = make<QLineEdit>(this, no.constData());
        edtNo[i]->setValidator(digits);
        edtNo[i]->setFixedWidth(110);
        edtSms[i] = make<QLineEdit>(this, text.constData());
        grid->addWidget(new QLabel(u"序号："_s + QString::number(i + 1), this), i, 0);
        grid->addWidget(new QLabel(u"号码："_s, this), i, 1);
        grid->addWidget(edtNo[i], i, 2);
        grid->addWidget(new QLabel(u"短信内容："_s, this), i, 3);
        grid->addWidget(edtSms[i], i, 4);
    }
    v->addLayout(grid);
    auto* hint = new QLabel(u"说明：以上短信为运营商查询短信（运营商服务号码加查询代码），此设置只对通过无线局域网连接的手机有效；"
                            u"多部手机同时发送时，请使用同一运营商的手机卡。"_s,
                            this);
    hint->setWordWrap(true);
    v->addWidget(hint);
    auto* buttons = new QHBoxLayout;
    BB_clear = make<QPushButton>(this, "BB_clear", u"清除"_s);
    BB_save = make<QPushButton>(this, "BB_save", u"保存(&S)"_s);
    BB_close = make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);
    buttons->addWidget(BB_clear);
    buttons->addStretch();
    buttons->addWidget(BB_save);
    buttons->addWidget(BB_close);
    v->addLayout(buttons);
    connect(BB_clear, &QPushButton::clicked, this, &TFSmsSetupAdv::BB_clearClick);
    connect(BB_save, &QPushButton::clicked, this, &TFSmsSetupAdv::BB_saveClick);
    connect(BB_close, &QPushButton::clicked, this, &QDialog::reject);

    // Stored values are shown unchecked: an interval of 1 would appear here and be refused only on
    // saving.
    const qv::QuerySmsSetup q = qv::QuerySmsSetup::read(settingsFile());
    chkUsed->setChecked(q.used);
    edtInteval->setText(QString::number(q.num));
    for (int i = 0; i < 9; ++i) {
        edtNo[i]->setText(q.no[i]);
        edtSms[i]->setText(q.sms[i]);
    }
}

// The tick and the interval stay as they are, so saving straight afterwards with the box ticked is
// refused for lack of a complete row.
void TFSmsSetupAdv::BB_clearClick()
{
    for (int i = 0; i < 9; ++i) {
        edtNo[i]->clear();
        edtSms[i]->clear();
    }
}

void TFSmsSetupAdv::BB_saveClick()
{
    // Tells a typed 0 from text that is no int: empty, "2.5" and overflowing input all leave it
    // false.
    bool whole = false;
    const int num = edtInteval->text().trimmed().toInt(&whole);
    if (!whole) {
        qv::showMessage(u"间隔数量必须为数字。"_s, this);
        return;
    }
    if (num <= 1) {
        qv::showMessage(u"间隔数量必须为大于1的数字。"_s, this);
        edtInteval->setFocus();
        return;
    }
    if (chkUsed->isChecked()) {
        bool any = false;
        for (int i = 0; i < 9; ++i) {
            const bool hasNo = !edtNo[i]->text().trimmed().isEmpty();
            const bool hasText = !edtSms[i]->text().trimmed().isEmpty();
            // Text without a number passes but does not count as a complete row: with only text in
            // row 1 and both fields in row 2, the save goes ahead.
            if (hasNo && !hasText) {
                qv::showMessage(u"请填写短信内容。"_s, this);
                edtSms[i]->setFocus();
                return;
            }
            any = any || (hasNo && hasText);
        }
        if (!any) {
            qv::showMessage(u"您勾选了群发时循环插入短信，请填写短信号码和内容。"_s, this);
            edtNo[0]->setFocus();
            return;
        }
    }
    qv::IniFile ini(settingsFile());
    bool ok = ini.writeBool(qv::kQuerySmsSection, u"USESMS"_s, chkUsed->isChecked()) &&
              ini.writeInteger(qv::kQuerySmsSection, u"NUM"_s, num);
    // Blank rows are written too, which is how cleared entries replace the old ones. The first
    // failed write ends the loop.
    for (int i = 0; i < 9 && ok; ++i)
        ok = ini.writeString(qv::kQuerySmsSection, u"NO"_s + QString::number(i + 1), edtNo[i]->text().trimmed()) &&
             ini.writeString(qv::kQuerySmsSection, u"SMS"_s + QString::number(i + 1), edtSms[i]->text().trimmed());
    if (!ok) {
        qv::hintError(u"无法保存设置。"_s, this);
        return;
    }
    qv::hintInfo(u"设置完成！"_s, this);
    accept();
}
