/*
 * Builds a dialog that takes one message text and a list of phone numbers, and puts them into the
 * queue of messages to send. The numbers are typed or loaded from a text file; both ways end in
 * the same edit box, so one change signal keeps the line count right and the confirm step reads
 * only that box. Confirming goes through the numbers first, then the text, and writes to the
 * database last, so a check that stops it leaves the dialog open and nothing queued.
 */
#include "TxtSms.h"

#include "CodePage.h"
#include "Db.h"
#include "FileChooser.h"
#include "ManSmsLib.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "SendOneSms.h"
#include "SmsCompose.h"
#include "UnitDM.h"
#include "WindowKit.h"
#include "TextBox.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

struct TFTxtSms::Controls {
    QLabel* ST_showNum = nullptr;
    QPushButton* BB_smsLib = nullptr;
    QPlainTextEdit* M_sms = nullptr;
    QPlainTextEdit* M_mobileNoList = nullptr;
    QPushButton* BB_import = nullptr;
    QLabel* L_count = nullptr;
    QPushButton* BB_ok = nullptr;
};

TFTxtSms::TFTxtSms(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FTxtSms"_s);
    setWindowTitle(u"导入号码群发短信"_s);
    resize(560, 520);

    d->ST_showNum = make<QLabel>(this, "ST_showNum", qv::sms::counterText(QString()));

    // Reserves room for a four-digit count, so the row does not shift while the user types.
    d->ST_showNum->setMinimumWidth(d->ST_showNum->fontMetrics().horizontalAdvance(u"(英文：0000/160)"_s));
    d->BB_smsLib = make<QPushButton>(this, "BB_smsLib", u"短信库"_s);
    connect(d->BB_smsLib, &QPushButton::clicked, this, [this] {
        // A picked template replaces the whole text; without a pick the text stays as it was.
        if (const std::optional<QString> t = qv::smslib::pickTemplate(this))
            d->M_sms->setPlainText(*t);
    });
    d->M_sms = make<qv::ui::TextBox>(this, "M_sms");
    d->M_mobileNoList = make<qv::ui::TextBox>(this, "M_mobileNoList");
    d->BB_import = make<QPushButton>(this, "BB_import", u"导入"_s);
    d->L_count = make<QLabel>(this, "L_count", u"记录数：0"_s);
    d->BB_ok = make<QPushButton>(this, "BB_ok", u"确定(&S)"_s);

    auto* lay = new QVBoxLayout(this);
    auto* textRow = new QHBoxLayout;
    textRow->addWidget(new QLabel(u"短信内容："_s, this));
    textRow->addWidget(d->ST_showNum);
    textRow->addStretch();
    textRow->addWidget(d->BB_smsLib);
    lay->addLayout(textRow);
    lay->addWidget(d->M_sms, 1);
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(new QLabel(u"手机号码："_s, this));
    listRow->addStretch();
    listRow->addWidget(d->L_count);
    listRow->addWidget(d->BB_import);
    lay->addLayout(listRow);
    lay->addWidget(d->M_mobileNoList, 2);
    auto* hint = new QLabel(u"每行只能填写一个手机号码，且只能是数字；导入的文件为文本文件，每行一个手机号码。"_s, this);
    hint->setStyleSheet(u"color: red"_s);
    hint->setWordWrap(true);
    lay->addWidget(hint);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(d->BB_ok);
    lay->addLayout(buttons);

    connect(d->M_sms, &QPlainTextEdit::textChanged, this,
            [this] { d->ST_showNum->setText(qv::sms::counterText(d->M_sms->toPlainText())); });
    connect(d->M_mobileNoList, &QPlainTextEdit::textChanged, this, [this] {
        // An empty document still has one block, so it is tested apart to show 0. Blank lines
        // between numbers are counted here, although the confirm step skips them.
        const int lines = d->M_mobileNoList->toPlainText().isEmpty() ? 0 : d->M_mobileNoList->blockCount();
        d->L_count->setText(u"记录数："_s + QString::number(lines));
    });
    connect(d->BB_import, &QPushButton::clicked, this, &TFTxtSms::BB_importClick);
    connect(d->BB_ok, &QPushButton::clicked, this, &TFTxtSms::BB_okClick);
}

// Defined here because Controls is complete only in this file, and unique_ptr needs the complete
// type to delete it.
TFTxtSms::~TFTxtSms() = default;

void TFTxtSms::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}

// Replaces the whole list. When the file cannot be opened the result is false and the list keeps
// its contents.
bool TFTxtSms::loadList(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QString text = qv::fromCodePage(f.readAll());
    text.replace(u"\r\n"_s, u"\n"_s);
    // Without this a file "1\n2\n" would show three lines instead of two. Only one line end is
    // cut, so further blank lines at the end stay.
    if (text.endsWith(u'\n'))
        text.chop(1);
    d->M_mobileNoList->setPlainText(text);
    return true;
}

void TFTxtSms::BB_importClick()
{
    const QString file = qv::chooseFile(this, qv::FileQuestion::open(u"文本文件 (*.txt)"_s)).path;
    // No path means that no file was chosen, which ends the import without a message.
    if (file.isEmpty())
        return;
    if (!loadList(file)) {
        qv::hintWarning(u"无法打开文件："_s + file, this);
        return;
    }
    qv::hintInfo(u"导入完成。"_s, this);
}

// The line is counted from 0. The index from splitting the text at '\n' fits, because each block
// of the document gives one line of the plain text.
void TFTxtSms::selectLine(int line)
{
    const QTextBlock b = d->M_mobileNoList->document()->findBlockByNumber(line);
    QTextCursor c(b);
    // The cursor starts at the beginning of the block; keeping the anchor there turns the move to
    // its end into a selection of the line.
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    d->M_mobileNoList->setTextCursor(c);
    d->M_mobileNoList->setFocus();
}

void TFTxtSms::BB_okClick()
{
    // A list of nothing but blanks counts as empty, so at least one number is left for the loop
    // below.
    if (d->M_mobileNoList->toPlainText().trimmed().isEmpty()) {
        qv::hintWarning(u"请填写或者导入手机号码。"_s, this);
        d->M_mobileNoList->setFocus();
        return;
    }
    QStringList numbers;
    const QStringList lines = d->M_mobileNoList->toPlainText().split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        // Yes stops the confirm and selects the line for correction; No keeps the number and goes
        // on to the next question.
        for (const QString& q : qv::sms::numberLineQuestions(line))
            if (qv::askYesNo(q, this)) {
                selectLine(i);
                return;
            }
        numbers << line;
    }
    const QString text = d->M_sms->toPlainText();
    if (text.isEmpty()) {
        qv::hintWarning(u"不能发送消息。\n\r\n\r必须填写短信内容。"_s, this);
        d->M_sms->setFocus();
        return;
    }
    // Here the answer works the other way round: Yes goes on and No returns to the text. An empty
    // question means there is nothing to ask.
    if (const QString q = qv::sms::longTextQuestion(text); !q.isEmpty() && !qv::askYesNo(q, this)) {
        d->M_sms->setFocus();
        return;
    }
    try {
        qv::sms::queueNumberList(qv::programDb(), text, numbers);
    } catch (const qv::db::DbError& e) {
        // The dialog stays open after a database error, so the text and the list are not lost.
        qv::reportError(lcDevice, this, u"无法保存短信。"_s, e);
        return;
    }
    // Comes after the queueing has succeeded, so that the outbox is not told of messages that
    // failed to be saved.
    qv::sms::notifyOutbox();
    qv::hintInfo(u"短信添加到待发送列表完成。"_s, this);
    accept();
}
