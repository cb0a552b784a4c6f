/*
 * Builds and runs three dialogs: the list of users with their rights, the editor of one user, and
 * the password change of the logged-in user. The list opens the editor modally; the editor gathers
 * its fields into one UserEdit, and qv::users enforces the rules on names and managers, while the
 * windows turn its outcomes into messages. The editor holds the rights in an array that the check
 * boxes feed, and hands the id of the saved user back through a property. List and editor answer
 * exec() by whether something was saved or deleted, not by the button pressed. The openers at the
 * end tie the list and the password change to request types.
 */
#include "UserWindows.h"
#include "BoxColumns.h"
#include "Openings.h"

#include "Changes.h"
#include "Db.h"
#include "GridKit.h"
#include "Login.h"
#include "MsgBox.h"
#include "PasswordHash.h"
#include "ProgramDb.h"
#include "Report.h"
#include "UnitDM.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <algorithm>

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kHint = u"提示"_s;
const QString kNoManager = u"不存在具有管理用户权限的用户，请选定\n\r一用户，取消其“禁止管理用户”！"_s;

void warn(const QString& text, QWidget* parent) { qv::messageBox(parent, text, kHint, qv::MbIcon::Warning); }
void inform(const QString& text, QWidget* parent) { qv::messageBox(parent, text, kHint, qv::MbIcon::Information); }

// The editor's check boxes by group: right number and caption.
struct RightBox {
    int right;
    const char16_t* caption;
};
// One group box of the editor. The name becomes its object name, the title its visible heading.
struct RightGroup {
    const char* name;
    const char16_t* title;
    std::initializer_list<RightBox> boxes;
};
// The order here is the order on screen; the number is what ties a box to its right, as the key in
// rightBoxes and the index in m_rights. A wrong number would therefore set another right under
// this caption. The groups fill a grid of two columns, row by row.
const RightGroup kGroups[] = {
    {"GB_custom",
     u"客户管理相关权限",
     {{1, u"禁止删除客户资料"}, {2, u"禁止修改客户资料"}, {3, u"禁止导出和打印客户资料"}, {4, u"禁止导出和打印交流记录"},
      {14, u"禁止查看联系电话"}}},
    {"GB_sms", u"短信管理相关权限", {{5, u"禁止管理短信"}}},
    {"GB_sale",
     u"进销存相关权限",
     {{10, u"禁止查看销售统计"}, {7, u"禁止入库登记"}, {8, u"禁止查看入库单"}, {9, u"禁止删除入库单"}, {15, u"禁止销售管理"},
      {6, u"禁止查看进货价格和修改库存"}, {20, u"禁止导出销售资料"}, {21, u"禁止收款"}, {22, u"禁止删除和修改销售单"}}},
    {"GB_other",
     u"其它相关权限",
     {{11, u"禁止管理登录用户权限"}, {16, u"禁止管理费用"}, {13, u"禁止查看供应商信息"}, {18, u"禁止管理会员卡"},
      {12, u"禁止备份和恢复数据库"}}},
};

// Asks for the due reminders to be rebuilt when a dialog appears; does nothing while there is no
// data module.
void checkNotice()
{
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}

void noHelpButton(QDialog* d) { d->setWindowFlags(d->windowFlags() & ~Qt::WindowContextHelpButtonHint); }

} // namespace

// ---- TFEditUserRight ----

struct TFEditUserRight::Controls {
    QLineEdit* edtUserName = nullptr;
    QLineEdit* edtPassword = nullptr;
    QCheckBox* cbClearPass = nullptr;
    QLabel* lblPassState = nullptr;
    QPushButton* BB_add = nullptr;
    QPushButton* BB_selAll = nullptr;
    QPushButton* BB_selNone = nullptr;
    QPushButton* BB_save = nullptr;
    QPushButton* BB_close = nullptr;
    // the check box of each right that has one (L17 and L19 have none)
    QMap<int, QCheckBox*> rightBoxes;
};

// Defined here, after Controls is complete, because destroying the owning pointer needs the full
// type.
TFEditUserRight::~TFEditUserRight() = default;

// Builds the controls and connects them, but loads no user: the caller follows with EditState for
// an existing user or BB_addClick for a new one.
TFEditUserRight::TFEditUserRight(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    setObjectName(u"FEditUserRight"_s);
    setWindowTitle(u"编辑登录用户信息"_s);
    noHelpButton(this);

    auto* basic = qv::ui::make<QGroupBox>(this, "GB_basic", u"基本信息"_s);
    d->edtUserName = qv::ui::make<QLineEdit>(basic, "edtUserName");
    qv::ui::bindColumn(d->edtUserName, u"S_User"_s, u"user_name"_s, u"用户名"_s);
    d->edtPassword = qv::ui::make<QLineEdit>(basic, "edtPassword");
    d->edtPassword->setEchoMode(QLineEdit::Password);
    d->edtPassword->setPlaceholderText(u"输入新密码"_s);
    d->cbClearPass = qv::ui::make<QCheckBox>(basic, "cbClearPass", u"清除密码"_s);
    d->lblPassState = qv::ui::make<QLabel>(basic, "lblPassState");
    auto* bg = new QGridLayout(basic);
    bg->addWidget(new QLabel(u"用户名"_s, basic), 0, 0);
    bg->addWidget(d->edtUserName, 0, 1, 1, 3);
    bg->addWidget(new QLabel(u"密码"_s, basic), 1, 0);
    bg->addWidget(d->edtPassword, 1, 1);
    bg->addWidget(d->lblPassState, 1, 2);
    bg->addWidget(d->cbClearPass, 1, 3);

    auto* groups = new QGridLayout;
    int g = 0;
    for (const RightGroup& grp : kGroups) {
        auto* box = qv::ui::make<QGroupBox>(this, grp.name, QString::fromUtf16(grp.title));
        auto* v = new QVBoxLayout(box);
        for (const RightBox& r : grp.boxes) {
            auto* cb = new QCheckBox(QString::fromUtf16(r.caption), box);
            // The object name follows the right's number, so the box of right 14 is cbL14.
            cb->setObjectName(u"cbL"_s + QString::number(r.right));
            d->rightBoxes.insert(r.right, cb);
            v->addWidget(cb);
            const int n = r.right;
            // Each click goes straight into m_rights, which is what the save reads; the boxes
            // themselves are not read again. The number is captured by value because the loop
            // variable is gone when the signal arrives.
            connect(cb, &QCheckBox::toggled, this, [this, n](bool on) { m_rights[static_cast<size_t>(n)] = on; });
        }
        v->addStretch();
        // Group 0 lands at row 0, column 0, group 1 at row 0, column 1, and group 2 at row 1,
        // column 0.
        groups->addWidget(box, g / 2, g % 2);
        ++g;
    }

    d->BB_add = qv::ui::make<QPushButton>(this, "BB_add", u"新增(&A)"_s);
    d->BB_selAll = qv::ui::make<QPushButton>(this, "BB_selAll", u"全选"_s);
    d->BB_selNone = qv::ui::make<QPushButton>(this, "BB_selNone", u"全不选"_s);
    d->BB_save = qv::ui::make<QPushButton>(this, "BB_save", u"保存(&S)"_s);
    d->BB_close = qv::ui::make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter in an edit box
    // would then click one of them.
    for (QPushButton* b : {d->BB_add, d->BB_selAll, d->BB_selNone, d->BB_save, d->BB_close})
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(d->BB_add);
    buttons->addWidget(d->BB_selAll);
    buttons->addWidget(d->BB_selNone);
    buttons->addStretch();
    buttons->addWidget(d->BB_save);
    buttons->addWidget(d->BB_close);

    auto* v = new QVBoxLayout(this);
    v->addWidget(basic);
    v->addLayout(groups);
    v->addLayout(buttons);

    connect(d->BB_add, &QPushButton::clicked, this, &TFEditUserRight::BB_addClick);
    connect(d->BB_save, &QPushButton::clicked, this, &TFEditUserRight::BB_saveClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(d->BB_selAll, &QPushButton::clicked, this, [this] { setAllRights(true); });
    connect(d->BB_selNone, &QPushButton::clicked, this, [this] { setAllRights(false); });
    connect(d->edtUserName, &QLineEdit::editingFinished, this, &TFEditUserRight::checkNameFree);
    // Clearing and setting a password exclude each other: ticking the box empties and locks the
    // password field, and unticking it unlocks the field again.
    connect(d->cbClearPass, &QCheckBox::toggled, this, [this](bool on) {
        d->edtPassword->setEnabled(!on);
        if (on)
            d->edtPassword->clear();
    });
    showPasswordState(false);
}

void TFEditUserRight::showPasswordState(bool set) { d->lblPassState->setText(set ? u"(已设置)"_s : u"(未设置)"_s); }

// Fills the whole editor from one user and replaces everything typed before. It also sets the id
// and the loaded state that the next save works with, so it serves both for loading and for
// starting a blank user.
void TFEditUserRight::showUser(const qv::users::UserView& u)
{
    m_userId = u.id;
    // Kept as the state to compare with on saving. A view that was not found, such as the blank
    // one for a new user, leaves none.
    m_loaded = u.found ? std::optional(u) : std::nullopt;
    d->edtUserName->setText(u.name);
    d->edtPassword->clear();
    // Unticking also unlocks the password field through the toggled handler, in case the last user
    // left it locked.
    d->cbClearPass->setChecked(false);
    d->cbClearPass->setEnabled(u.hasPassword);
    showPasswordState(u.hasPassword);
    // Copied as a whole before the boxes are set, so that L17 and L19, which have no box, keep
    // their stored values through a save. The boxes then only write back what the array already
    // holds.
    m_rights = u.rights;
    for (auto it = d->rightBoxes.begin(); it != d->rightBoxes.end(); ++it)
        it.value()->setChecked(m_rights[static_cast<size_t>(it.key())]);
}

// Loads one existing user by the text of his id. The add button is hidden, so the editor stays
// with this user; a text that is no number is looked up as -1.
void TFEditUserRight::EditState(const QString& sKeyId)
{
    bool ok = false;
    const int id = sKeyId.trimmed().toInt(&ok);
    d->BB_add->hide();
    m_addMode = false;
    try {
        const auto u = qv::users::readUser(qv::programDb(), ok ? id : -1);
        showUser(u);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcShell, this, QString(), e);
    }
}

// Serves as the button's handler and as the list's way to open the editor for a new user. The
// blank view carries id -1, which makes saveUser insert a row instead of updating one.
void TFEditUserRight::BB_addClick()
{
    m_addMode = true;
    showUser(qv::users::UserView{});
    d->edtUserName->setFocus();
}

void TFEditUserRight::setAllRights(bool on)
{
    // Covers all of L1 to L22, thus also L17 and L19, which the loop over the boxes cannot reach.
    for (int i = 1; i <= qv::rights::kCount; ++i)
        m_rights[static_cast<size_t>(i)] = on;
    for (QCheckBox* cb : std::as_const(d->rightBoxes))
        cb->setChecked(on);
}

// An early word to the person typing, given only while adding a user. It reserves nothing:
// saveUser checks the name again inside its transaction, and that check decides.
void TFEditUserRight::checkNameFree()
{
    const QString name = d->edtUserName->text().trimmed();
    if (!m_addMode || name.isEmpty())
        return;
    try {
        if (qv::users::findUserByName(qv::programDb(), name, m_userId) >= 0) {
            warn(u"该用户名已存在。"_s, this);
            d->edtUserName->setFocus();
        }
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcShell, this, QString(), e);
    }
}

// Turns the fields into a UserEdit, saves it and answers each outcome. A refusal or an error
// returns early with the fields untouched, so the input can be corrected and saved again.
void TFEditUserRight::BB_saveClick()
{
    qv::users::UserEdit edit;
    edit.id = m_userId;
    edit.name = d->edtUserName->text();
    edit.rights = m_rights;
    // With the loaded state, only the columns changed in the editor are written, and a change made
    // elsewhere meanwhile is refused instead of overwritten. A new user has no such state.
    if (!m_addMode)
        edit.loaded = m_loaded;
    // With neither the box ticked nor a password typed, edit.password stays at Keep and the stored
    // password is not touched. Blanks alone count as nothing typed.
    if (d->cbClearPass->isChecked())
        edit.password = qv::users::UserEdit::Password::Clear;
    else if (!d->edtPassword->text().trimmed().isEmpty()) {
        edit.password = qv::users::UserEdit::Password::Set;
        edit.newPassword = d->edtPassword->text();
    }
    qv::users::SaveOutcome outcome;
    try {
        outcome = qv::users::saveUser(qv::programDb(), edit);
    } catch (const std::exception& e) {
        // Caught by the common base, because a save can fail in the password hashing as well as in
        // the database.
        qv::reportError(lcShell, this, u"无法保存数据信息。"_s, e);
        return;
    }
    switch (outcome) {
    case qv::users::SaveOutcome::EmptyName:
        warn(u"请填写用户名。"_s, this);
        d->edtUserName->setFocus();
        return;
    case qv::users::SaveOutcome::DuplicateName:
        warn(u"该用户名已存在。"_s, this);
        d->edtUserName->setFocus();
        return;
    case qv::users::SaveOutcome::NoManager: warn(kNoManager, this); return;
    case qv::users::SaveOutcome::Missing:
        qv::reportError(lcShell, this, u"无法保存数据信息。"_s, u"保存出错。"_s);
        return;
    case qv::users::SaveOutcome::Saved: break;
    }
    // Stays true for the life of the dialog, so closing it after a later, unsaved edit still tells
    // the list to reload.
    m_saved = true;
    // The dialog stays open on the user just added. Leaving add mode and taking over his new id
    // makes the next save update him instead of inserting a second user.
    m_addMode = false;
    m_userId = edit.id;
    // The list reads this after exec() to select the user. When several are added in one go, it
    // holds the one saved last.
    setProperty("savedId", edit.id);
    d->edtUserName->setText(edit.name);
    try {
        // Read again so that the loaded state is what the table holds now; compared with the state
        // from before this save, the next one would be refused as stale. If the reading fails, the
        // save still stands and only the typed password is removed.
        showUser(qv::users::readUser(qv::programDb(), edit.id));
    } catch (const qv::db::DbError&) {
        d->edtPassword->clear();
    }
    inform(u"保存完成！"_s, this);
}

void TFEditUserRight::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A spontaneous show comes from the window system, for example on restoring a minimized
    // window; only a show by the program asks for the reminders.
    if (!e->spontaneous())
        checkNotice();
}

// The code passed in is ignored. The close button goes through reject(), yet the caller must get
// Accepted when something was saved, or it would not reload.
void TFEditUserRight::done(int)
{
    QDialog::done(m_saved ? QDialog::Accepted : QDialog::Rejected);
}

// ---- TFManUserRight ----

struct TFManUserRight::Controls {
    qv::grid::GridView* DBG_user = nullptr;
    QPushButton* BB_add = nullptr;
    QPushButton* BB_edit = nullptr;
    QPushButton* BB_del = nullptr;
    QPushButton* BB_close = nullptr;
};

TFManUserRight::~TFManUserRight() = default;

TFManUserRight::TFManUserRight(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    setObjectName(u"FManUserRight"_s);
    setWindowTitle(u"用户权限设置"_s);
    noHelpButton(this);
    resize(900, 420);

    d->DBG_user = new qv::grid::GridView(this, "DBG_user");
    // The fields must be named as in the result of listSql(), which supplies the 16 rights shown
    // here. L17 to L22 are not in the list; those that have a box are seen in the editor.
    const QList<std::pair<const char16_t*, const char16_t*>> cols = {
        {u"user_name", u"用户名"},
        {u"L11", u"禁止管理用户"},
        {u"L1", u"禁止删除客户资料"},
        {u"L2", u"禁止修改客户资料"},
        {u"L3", u"禁止导出和打印客户资料"},
        {u"L4", u"禁止导出和打印交流记录"},
        {u"L5", u"禁止管理短信"},
        {u"L6", u"禁止查看进货价格和修改库存"},
        {u"L7", u"禁止入库登记"},
        {u"L8", u"禁止查看入库单"},
        {u"L9", u"禁止删除入库单"},
        {u"L10", u"禁止查看销售统计"},
        {u"L12", u"禁止备份和恢复数据库"},
        {u"L13", u"禁止查看供应商信息"},
        {u"L14", u"禁止查看联系电话"},
        {u"L15", u"禁止销售管理"},
        {u"L16", u"禁止管理费用"},
    };
    QList<qv::grid::Column> columns;
    for (const auto& [field, caption] : cols) {
        qv::grid::Column c;
        c.field = QString::fromUtf16(field);
        c.caption = QString::fromUtf16(caption);
        // wide enough for the whole caption, the longest ones included
        const int captionWidth =
            d->DBG_user->view()->horizontalHeader()->fontMetrics().horizontalAdvance(c.caption) + 16;
        // At least 110 for the name and 90 for a right; a caption 150 wide gives 150 + 16 = 166.
        c.width = std::max(c.field == u"user_name"_s ? 110 : 90, captionWidth);
        if (c.field != u"user_name"_s)
            c.align = Qt::AlignCenter;
        columns << c;
    }
    d->DBG_user->model()->setColumns(columns);
    // User_Id is not a visible column, but currentUserId and selectUser find the rows by it.
    d->DBG_user->model()->setKeyField(u"User_Id"_s);
    // Shows a right as 是 when it is forbidden and as 否 when it is false or unset. For the name the
    // hook supplies no text of its own.
    d->DBG_user->model()->setDisplayHook(
        [](const qv::grid::Row& row, const qv::grid::Column& c) -> std::optional<QString> {
            if (c.field == u"user_name"_s)
                return std::nullopt;
            return row.value(c.field).toBool() ? u"是"_s : u"否"_s;
        });
    d->DBG_user->applyColumns();
    d->DBG_user->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);

    d->BB_add = qv::ui::make<QPushButton>(this, "BB_add", u"添加登录用户(&A)"_s);
    d->BB_edit = qv::ui::make<QPushButton>(this, "BB_edit", u"修改(&E)"_s);
    d->BB_del = qv::ui::make<QPushButton>(this, "BB_del", u"删除(&D)"_s);
    d->BB_close = qv::ui::make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);
    for (QPushButton* b : {d->BB_add, d->BB_edit, d->BB_del, d->BB_close})
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(d->BB_add);
    buttons->addWidget(d->BB_edit);
    buttons->addWidget(d->BB_del);
    buttons->addStretch();
    buttons->addWidget(d->BB_close);
    auto* v = new QVBoxLayout(this);
    v->addWidget(d->DBG_user, 1);
    v->addLayout(buttons);

    connect(d->BB_add, &QPushButton::clicked, this, &TFManUserRight::BB_addClick);
    connect(d->BB_edit, &QPushButton::clicked, this, &TFManUserRight::BB_editClick);
    connect(d->BB_del, &QPushButton::clicked, this, &TFManUserRight::BB_delClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(d->DBG_user, &qv::grid::GridView::rowDoubleClicked, this, [this](int) { BB_editClick(); });

    reload();
    // a user saved or deleted by another window or counter shows at once
    new qv::ChangeWatch(this, {qv::Entity::User}, [this](const qv::ChangeBatch&) { reload(); });
}

// Runs the query again and keeps the selection by user id, since row numbers may shift when users
// come or go. If that user is gone and no row is current, the first one is taken, so the edit and
// delete buttons have a target. On an error it reports and leaves the selection alone.
void TFManUserRight::reload()
{
    const int keep = currentUserId();
    try {
        d->DBG_user->model()->setQuery(qv::programDb(), qv::users::listSql());
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcShell, this, QString(), e);
        return;
    }
    if (keep >= 0)
        selectUser(keep);
    if (currentUserId() < 0 && d->DBG_user->model()->rowCount() > 0)
        d->DBG_user->setCurrentRow(0);
}

// Gives -1 when no row is current or the row has no id; the callers take that as nothing to do.
int TFManUserRight::currentUserId() const
{
    const int row = d->DBG_user->currentRow();
    if (row < 0)
        return -1;
    const QVariant v = d->DBG_user->model()->value(row, u"User_Id"_s);
    return v.isValid() ? v.toInt() : -1;
}

// An id that is not in the list leaves the current row as it is.
void TFManUserRight::selectUser(int userId)
{
    const int row = d->DBG_user->model()->findRow(userId);
    if (row >= 0)
        d->DBG_user->setCurrentRow(row);
}

void TFManUserRight::BB_addClick()
{
    qv::ui::Modal<TFEditUserRight> ed(this);
    ed->BB_addClick();
    if (ed.exec()) {
        m_changed = true;
        // A property that was never set reads as 0 and a missing editor gives -1, so the test for
        // id > 0 below passes both over.
        const int id = ed ? ed->property("savedId").toInt() : -1;
        reload();
        if (id > 0)
            selectUser(id);
    }
}

void TFManUserRight::BB_editClick()
{
    const int id = currentUserId();
    if (id < 0)
        return;
    qv::ui::Modal<TFEditUserRight> ed(this);
    ed->EditState(QString::number(id));
    if (ed.exec()) {
        m_changed = true;
        reload();
    }
}

void TFManUserRight::BB_delClick()
{
    // Taken before the question is asked: the list may reload while the box is open, and the
    // answer must still apply to the user chosen at the click.
    const int id = currentUserId();
    if (id < 0)
        return;
    const QSqlDatabase db = qv::programDb();
    try {
        // Asked first to spare a pointless question. deleteUser repeats the test inside its
        // transaction, because another program may delete users while the question is open.
        if (qv::users::userCount(db) <= 1) {
            warn(u"请不要删光所有用户！"_s, this);
            return;
        }
        if (qv::messageBox(this, u"确定要删除所选记录吗？"_s, kHint, qv::MbIcon::Question, qv::MbButtons::YesNo) !=
            qv::MbResult::Yes)
            return;
        switch (qv::users::deleteUser(db, id)) {
        case qv::users::DeleteOutcome::LastUser: warn(u"请不要删光所有用户！"_s, this); return;
        case qv::users::DeleteOutcome::LastManager:
            warn(u"该用户目前唯一具有管理用户权限，\n\r请不要删出！"_s, this);
            return;
        // Someone else has deleted him already. That needs no message; the reload below takes the
        // row away.
        case qv::users::DeleteOutcome::Missing: break;
        case qv::users::DeleteOutcome::Deleted: m_changed = true; break;
        }
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcShell, this, QString(), e);
        return;
    }
    reload();
}

void TFManUserRight::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!e->spontaneous())
        checkNotice();
}

// Every way of closing that ends in done() passes this check, the close button included. A
// database error is reported and the window then closes all the same, so an unreachable database
// cannot keep it open.
void TFManUserRight::done(int)
{
    // the list stays open while nobody may manage users (another program's save
    // may have left it so)
    try {
        if (qv::users::managerCount(qv::programDb()) < 1) {
            warn(kNoManager, this);
            return;
        }
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcShell, this, QString(), e);
    }
    QDialog::done(m_changed ? QDialog::Accepted : QDialog::Rejected);
}

// ---- TFChangePass ----

struct TFChangePass::Controls {
    QLineEdit* E_userName = nullptr;
    QLineEdit* Epass = nullptr;
    QLineEdit* EnewPass = nullptr;
    QLineEdit* ERepass = nullptr;
    QPushButton* BB_OK = nullptr;
    QPushButton* BB_close = nullptr;
};

TFChangePass::~TFChangePass() = default;

TFChangePass::TFChangePass(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    setObjectName(u"FChangePass"_s);
    setWindowTitle(u"修改密码"_s);
    noHelpButton(this);

    d->E_userName = qv::ui::make<QLineEdit>(this, "E_userName");
    // For display only: the password change finds the user by his id, not by this text.
    d->E_userName->setEnabled(false);
    d->E_userName->setText(DM_ADOConn ? DM_ADOConn->GetLogUserName() : QString());
    d->Epass = qv::ui::make<QLineEdit>(this, "Epass");
    d->EnewPass = qv::ui::make<QLineEdit>(this, "EnewPass");
    d->ERepass = qv::ui::make<QLineEdit>(this, "ERepass");
    for (QLineEdit* e : {d->Epass, d->EnewPass, d->ERepass}) {
        e->setEchoMode(QLineEdit::Password);
        // 42 is the character code of the asterisk, shown in place of each typed character.
        e->setStyleSheet(u"QLineEdit { lineedit-password-character: 42; }"_s);
    }
    d->BB_OK = qv::ui::make<QPushButton>(this, "BB_OK", u"确定(&O)"_s);
    d->BB_OK->setDefault(true);
    d->BB_close = qv::ui::make<QPushButton>(this, "BB_close", u"关闭(&C)"_s);
    // Otherwise the close button would become the default while it has the focus.
    d->BB_close->setAutoDefault(false);

    auto* form = new QFormLayout;
    form->addRow(u"用户名"_s, d->E_userName);
    form->addRow(u"原密码"_s, d->Epass);
    form->addRow(u"新密码"_s, d->EnewPass);
    form->addRow(u"确认密码"_s, d->ERepass);
    auto* hint = qv::ui::make<QLabel>(
        this, "lblHint", u"小提示：修改用户名请在用户权限管理菜单中操作(主界面菜单：文件管理->管理用户权限)"_s);
    hint->setWordWrap(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(d->BB_OK);
    buttons->addWidget(d->BB_close);
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addWidget(hint);
    v->addLayout(buttons);

    connect(d->BB_OK, &QPushButton::clicked, this, &TFChangePass::BB_OKClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::reject);
    // Enter in any of the boxes confirms: 确定(&O) is the default button
}

// Checks the input from the cheapest test to the dearest: empty fields first, without the
// database, then the old password, then whether the two new ones agree. Each refusal but the one
// for the name puts the focus where the correction is due. After success the window stays open.
void TFChangePass::BB_OKClick()
{
    const QString name = d->E_userName->text().trimmed();
    const QString oldPass = d->Epass->text().trimmed();
    const QString newPass = d->EnewPass->text().trimmed();
    const QString repeat = d->ERepass->text().trimmed();
    if (name.isEmpty()) {
        warn(u"请填写用户名！"_s, this);
        return;
    }
    if (newPass.isEmpty()) {
        warn(u"请填写新口令！"_s, this);
        d->EnewPass->setFocus();
        return;
    }
    if (repeat.isEmpty()) {
        warn(u"请再输入一遍新口令！"_s, this);
        d->ERepass->setFocus();
        return;
    }
    // Without a data module or before a login the id is -1.
    const int userId = DM_ADOConn ? DM_ADOConn->GetLogUserId() : -1;
    const QSqlDatabase db = qv::programDb();
    try {
        // Tested here so that a wrong old password is reported before differing new ones.
        // changePassword tests it again within its transaction, as the stored value may change
        // between the two calls; hence the second WrongOld message below.
        if (!qv::login::passwordMatches(qv::login::readUser(db, userId), oldPass)) {
            warn(u"原口令错误！"_s, this);
            d->Epass->setFocus();
            return;
        }
        if (newPass != repeat) {
            warn(u"两次输入的密码不同！"_s, this);
            d->EnewPass->setFocus();
            return;
        }
        if (qv::users::changePassword(db, userId, oldPass, newPass) == qv::users::PasswordOutcome::WrongOld) {
            warn(u"原口令错误！"_s, this);
            d->Epass->setFocus();
            return;
        }
    } catch (const std::exception& e) {
        qv::reportError(lcShell, this, QString(), e);
        return;
    }
    inform(u"修改完成！"_s, this);
}

void TFChangePass::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!e->spontaneous())
        checkNotice();
}

namespace qv::users {

// Ties each request type to a function that runs its dialog modally, so a caller needs only the
// request and not these classes. It has to run before the first such request. The result of exec()
// is not passed on.
void registerUserWindowOpeners()
{
    qv::registerOpener<OpenUserRights>([](QWidget* parent, const OpenUserRights&) {
        qv::ui::Modal<TFManUserRight> d(parent);
        d.exec();
    });
    qv::registerOpener<OpenChangePassword>([](QWidget* parent, const OpenChangePassword&) {
        qv::ui::Modal<TFChangePass> d(parent);
        d.exec();
    });
}

} // namespace qv::users
