/*
 * Edits one message template: its class, its text and the counter beside the buttons. BB_addClick
 * starts an empty template and EditState loads a stored one; both set m_smsId and m_loaded, the
 * pair that save and modified work from. A negative m_smsId means not stored yet, and m_loaded is
 * the state the fields are compared with. save renews both, and reject asks about unsaved changes
 * before it ends the dialog with a result taken from m_changed.
 */
#include "EditSmsLib.h"

#include "BoxColumns.h"
#include "Db.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "SaveQuestion.h"
#include "LoadedRow.h"
#include "Report.h"
#include "SmsCompose.h"
#include "SmsLibRules.h"
#include "WindowKit.h"
#include "TextBox.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

struct TFEditSmsLib::Controls {
    QComboBox* DBLCB_class = nullptr;
    QPlainTextEdit* DBM_content = nullptr;
    QLabel* L_num = nullptr;
    QPushButton* BB_add = nullptr;
    QPushButton* BB_save = nullptr;
    QPushButton* BB_close = nullptr;
};

TFEditSmsLib::TFEditSmsLib(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FEditSmsLib"_s);
    setWindowTitle(u"编辑短信库"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    d->DBLCB_class = make<QComboBox>(this, "DBLCB_class");
    d->DBLCB_class->setMinimumWidth(200);
    d->DBM_content = make<qv::ui::TextBox>(this, "DBM_content");
    qv::ui::bindColumn(d->DBM_content, u"S_Sms"_s, u"SmsContent"_s, u"短信内容"_s);
    d->L_num = make<QLabel>(this, "L_num", u"（中文0/70）"_s);
    d->BB_add = make<QPushButton>(this, "BB_add", u"新增(&A)"_s);
    d->BB_save = make<QPushButton>(this, "BB_save", u"保存(&S)"_s);
    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);
    // A push button in a dialog is autoDefault unless told otherwise and would be clicked by Enter
    // while it has the focus; keyPressEvent uses that key to move on.
    for (QPushButton* b : {d->BB_add, d->BB_save, d->BB_close})
        b->setAutoDefault(false);

    auto* classRow = new QHBoxLayout;
    classRow->addWidget(new QLabel(u"短信类别："_s, this));
    classRow->addWidget(d->DBLCB_class);
    classRow->addStretch(1);
    auto* textRow = new QHBoxLayout;
    textRow->addWidget(new QLabel(u"短信内容："_s, this));
    textRow->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(d->L_num);
    buttons->addStretch(1);
    buttons->addWidget(d->BB_add);
    buttons->addWidget(d->BB_save);
    buttons->addWidget(d->BB_close);
    auto* v = new QVBoxLayout(this);
    v->addLayout(classRow);
    v->addLayout(textRow);
    v->addWidget(d->DBM_content, 1);
    v->addLayout(buttons);
    resize(460, 300);

    connect(d->BB_add, &QPushButton::clicked, this, &TFEditSmsLib::BB_addClick);
    connect(d->BB_save, &QPushButton::clicked, this, &TFEditSmsLib::BB_saveClick);
    // close ends in reject through QDialog's close event, so the button asks the same question as
    // Esc and the close box.
    connect(d->BB_close, &QPushButton::clicked, this, &TFEditSmsLib::close);
    connect(d->DBM_content, &QPlainTextEdit::textChanged, this,
            [this] { d->L_num->setText(qv::sms::counterText(d->DBM_content->toPlainText())); });
    // Set once here and not cleared by a later good read, unlike m_classesFailed, which follows
    // the latest one.
    m_madeWithoutClasses = !loadClasses();
}

TFEditSmsLib::~TFEditSmsLib() = default;

bool TFEditSmsLib::loadClasses()
{
    QList<qv::smslib::SmsClass> classes;
    try {
        classes = qv::smslib::loadClasses(qv::programDb());
    } catch (const qv::db::DbError& e) {
        m_classesFailed = true;
        qv::reportError(lcDevice, this, u"无法读取短信类别。"_s, e);
        return false;
    }
    m_classesFailed = false;
    // The list was read into a local first, so a failure has left the box untouched. The chosen id
    // is carried over the refill by value, since its position may change.
    const QVariant keep = d->DBLCB_class->currentData();
    d->DBLCB_class->clear();
    for (const auto& c : classes)
        d->DBLCB_class->addItem(c.name, c.id);
    // addItem makes the first entry of an empty box current by itself. Setting the index, to -1
    // when the kept class is not found, prevents a class nobody chose from being saved.
    d->DBLCB_class->setCurrentIndex(d->DBLCB_class->findData(keep));
    return true;
}

int TFEditSmsLib::chosenClass() const
{
    return d->DBLCB_class->currentIndex() < 0 ? 0 : d->DBLCB_class->currentData().toInt();
}

bool TFEditSmsLib::modified() const
{
    const QString text = d->DBM_content->toPlainText();
    if (!m_loaded)
        return !text.isEmpty();
    return text != m_loaded->content || chosenClass() != m_loaded->classId;
}

void TFEditSmsLib::selectClass(int classId) { d->DBLCB_class->setCurrentIndex(d->DBLCB_class->findData(classId)); }

void TFEditSmsLib::BB_addClick()
{
    // without its classes a new template could not be given one
    if (m_madeWithoutClasses || !loadClasses())
        return;
    m_smsId = -1;
    m_loaded.reset();
    // A preset class that is not in the list, such as the initial 0, leaves the box without a
    // choice, and save then asks for one.
    selectClass(m_typeId);
    d->DBM_content->clear();
    d->DBM_content->setFocus();
}

bool TFEditSmsLib::EditState(const QString& userTableId)
{
    d->BB_add->setEnabled(false);
    // the class list's failure was told as the editor was made
    if (m_madeWithoutClasses)
        return false;
    std::optional<qv::smslib::SmsTemplate> t;
    try {
        t = qv::smslib::loadTemplate(qv::programDb(), userTableId.toInt());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcDevice, this, u"无法读取短信模板。"_s, e);
        return false;
    }
    if (!t) {
        qv::hintWarning(u"该短信模板已不存在！"_s, this);
        return false;
    }
    m_smsId = t->id;
    m_loaded = t;
    selectClass(t->classId);
    d->DBM_content->setPlainText(t->content);
    return true;
}

void TFEditSmsLib::BB_saveClick() { save(); }

bool TFEditSmsLib::save()
{
    const int classId = chosenClass();
    if (classId == 0) {
        qv::hintWarning(u"请选择短信类别！"_s, this);
        d->DBLCB_class->setFocus();
        return false;
    }
    try {
        const qv::smslib::SmsTemplate t{m_smsId, classId, d->DBM_content->toPlainText()};
        // A new template goes out without a row to compare with, a stored one with the row as
        // loaded or last saved. The id handed back replaces -1, so a second save uses the id of
        // the first.
        m_smsId = qv::smslib::saveTemplate(qv::programDb(), t, m_smsId < 0 ? std::nullopt : m_loaded);
        // Reached only when the save did not throw. From here modified is false until the fields
        // change again; after a failure the old row stays and the text still counts as unsaved.
        m_loaded = qv::smslib::SmsTemplate{m_smsId, t.classId, t.content};
    } catch (const qv::db::DbError& e) {
        qCWarning(lcDevice) << "template save:" << e.text();
        qv::reportError(lcDevice, this, u"无法保存。"_s, qv::db::saveFailureText(e, u"保存出错。"_s));
        return false;
    }
    m_changed = true;
    qv::hintInfo(u"保存完成！"_s, this);
    return true;
}

void TFEditSmsLib::keyPressEvent(QKeyEvent* e)
{
    // Enter moves the focus on as Tab does, except from the text box, where it belongs to the
    // text.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !qobject_cast<QPlainTextEdit*>(focusWidget())) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TFEditSmsLib::reject()
{
    // typed text is never dropped without a question
    if (modified() && !qv::mayCloseUnsaved(this, u"短信内容已经被修改，是否保存？"_s, [this] { return save(); }))
        return;
    // done is called directly because QDialog::reject would give Rejected. A save made from the
    // question above has already set m_changed, so that way out ends as Accepted too.
    done(m_changed ? QDialog::Accepted : QDialog::Rejected);
}
