/*
 * Edits the name of one SMS class in a small dialog that frees itself when closed. The mode, the
 * class id and the loaded name carry its state: BB_addClick resets them for a new class, EditState
 * fills them from the database, and BB_saveClick passes id and loaded name to saveClass and keeps
 * the outcome for the next save. The dialog's result tells the opener whether something was saved.
 */
#include "EditSMSType.h"

#include "Db.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "LoadedRow.h"
#include "Report.h"
#include "SmsLibRules.h"
#include "WindowKit.h"

#include <QHBoxLayout>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

struct TFEditSMSType::Controls {
    QLineEdit* DBE_className = nullptr;
    QPushButton* BB_add = nullptr;
    QPushButton* BB_save = nullptr;
    QPushButton* BB_close = nullptr;
};

TFEditSMSType::TFEditSMSType(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FEditSMSType"_s);
    setWindowTitle(u"编辑短信类别"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    d->DBE_className = make<QLineEdit>(this, "DBE_className");
    d->DBE_className->setMaxLength(50);
    d->DBE_className->installEventFilter(this);
    d->BB_add = make<QPushButton>(this, "BB_add", u"新增(&A)"_s);
    d->BB_save = make<QPushButton>(this, "BB_save", u"保存(&S)"_s);
    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);
    // With auto-default off, Enter on a focused button does not click it but reaches
    // keyPressEvent, which moves the focus on.
    for (QPushButton* b : {d->BB_add, d->BB_save, d->BB_close})
        b->setAutoDefault(false);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(u"类别名称："_s, this));
    row->addWidget(d->DBE_className, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(d->BB_add);
    buttons->addWidget(d->BB_save);
    buttons->addWidget(d->BB_close);
    auto* v = new QVBoxLayout(this);
    v->addLayout(row);
    v->addStretch(1);
    v->addLayout(buttons);
    resize(360, 130);

    connect(d->BB_add, &QPushButton::clicked, this, &TFEditSMSType::BB_addClick);
    connect(d->BB_save, &QPushButton::clicked, this, &TFEditSMSType::BB_saveClick);
    connect(d->BB_close, &QPushButton::clicked, this, &TFEditSMSType::close);
}

// Defined here because the unique_ptr needs the complete Controls type to delete it, and that type
// is known only in this source.
TFEditSMSType::~TFEditSMSType() = default;

void TFEditSMSType::BB_addClick()
{
    m_mode = Mode::Add;
    // -1 stands for a class without a row yet, and the empty loaded name says that nothing was
    // read for it.
    m_classId = -1;
    m_loadedName.reset();
    d->DBE_className->clear();
    d->DBE_className->setFocus();
}

// Switches the window to an existing class. On false the mode, id and field are unchanged, but the
// add button is already hidden. A text that is not a number is looked up as id 0.
bool TFEditSMSType::EditState(const QString& userTableId)
{
    d->BB_add->hide();
    std::optional<QString> name;
    try {
        name = qv::smslib::className(qv::programDb(), userTableId.toInt());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcDevice, this, u"无法读取短信类别。"_s, e);
        return false;
    }
    if (!name) {
        qv::hintWarning(u"该短信类别已不存在！"_s, this);
        return false;
    }
    m_mode = Mode::Edit;
    m_classId = userTableId.toInt();
    m_loadedName = name;
    d->DBE_className->setText(*name);
    return true;
}

bool TFEditSMSType::eventFilter(QObject* o, QEvent* e)
{
    // leaving the field for another control of this window; not the window losing
    // the focus to a box or another window
    if (o == d->DBE_className && e->type() == QEvent::FocusOut) {
        const Qt::FocusReason why = static_cast<QFocusEvent*>(e)->reason();
        if (why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason)
            checkNameTaken();
    }
    return QDialog::eventFilter(o, e);
}

void TFEditSMSType::checkNameTaken()
{
    // warned only: the unique index refuses the name at the save
    const QString name = d->DBE_className->text();
    // Only a new name is checked; in edit mode the look-up would find the class's own name.
    // m_checking stops re-entry, because the warning box and setFocus can move the focus while the
    // check still runs.
    if (m_checking || m_mode != Mode::Add || name.isEmpty())
        return;
    m_checking = true;
    bool taken = false;
    try {
        taken = qv::smslib::classIdByName(qv::programDb(), name).has_value();
    } catch (const qv::db::DbError& e) {
        // A failed look-up is only logged and counts as not taken, so the user can go on typing.
        qCWarning(lcDevice) << "class name look-up:" << e.text();
    }
    if (taken) {
        qv::hintWarning(u"该类别名称已存在。"_s, this);
        d->DBE_className->setFocus();
    }
    m_checking = false;
}

void TFEditSMSType::BB_saveClick()
{
    const QString name = d->DBE_className->text();
    // Trimming serves this test alone: a name of blanks is refused, while " abc " is passed on
    // with its blanks.
    if (name.trimmed().isEmpty()) {
        qv::hintWarning(u"请填写类别名称。"_s, this);
        d->DBE_className->setFocus();
        return;
    }
    try {
        // If this throws, neither id nor loaded name is assigned, so a further try starts from the
        // same state. After success the new name becomes the loaded one, and a second save is
        // measured against it.
        m_classId = qv::smslib::saveClass(qv::programDb(), m_classId, name, m_loadedName);
        m_loadedName = name;
    } catch (const qv::db::DbError& e) {
        qCWarning(lcDevice) << "class save:" << e.text();
        qv::reportError(lcDevice, this, u"无法保存。"_s, qv::db::saveFailureText(e, u"保存出错。"_s));
        return;
    }
    // A class just added is edited from now on, so leaving the field does not report its own name
    // as taken.
    m_mode = Mode::Edit;
    m_changed = true;
    qv::hintInfo(u"保存完成！"_s, this);
}

void TFEditSMSType::keyPressEvent(QKeyEvent* e)
{
    // Enter moves to the next control, as Tab does, instead of reaching QDialog, which would look
    // for a default button to press.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !qobject_cast<QPlainTextEdit*>(focusWidget())) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

// Escape and closing the visible window both come through here, so one successful save makes the
// result Accepted even if a later save failed.
void TFEditSMSType::reject() { done(m_changed ? QDialog::Accepted : QDialog::Rejected); }
