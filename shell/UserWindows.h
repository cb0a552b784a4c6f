#pragma once
// The windows of the login users: the list with their rights (TFManUserRight),
// the editor of one user (TFEditUserRight) and the logged-in user's own password
// change (TFChangePass). Their rules are in UserRules.
#include "UserRules.h"

#include <QDialog>

#include <memory>

class TFEditUserRight : public QDialog {
    Q_OBJECT
public:
    explicit TFEditUserRight(QWidget* parent = nullptr);
    ~TFEditUserRight() override;

    // Opens the user of that id in edit mode and hides "新增(&A)".
    void EditState(const QString& sKeyId);
    bool addMode() const { return m_addMode; }
    // Accepted once something was saved.
    int resultValue() const { return m_saved ? QDialog::Accepted : QDialog::Rejected; }

public slots:
    void BB_addClick();
    void BB_saveClick();
    void setAllRights(bool on);

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    // the controls, found by their object names from outside
    struct Controls;
    std::unique_ptr<Controls> d;

    void showUser(const qv::users::UserView& u);
    void checkNameFree();
    void showPasswordState(bool set);

    bool m_addMode = false;
    bool m_saved = false;
    int m_userId = -1;
    std::optional<qv::users::UserView> m_loaded; // the user as loaded or last saved
    qv::users::Rights m_rights{}; // also the rights without a box
};

class TFManUserRight : public QDialog {
    Q_OBJECT
public:
    explicit TFManUserRight(QWidget* parent = nullptr);
    ~TFManUserRight() override;

    // The User_Id of the current row, -1 when none.
    int currentUserId() const;
    // Selects the row of that user.
    void selectUser(int userId);

public slots:
    void BB_addClick();
    void BB_editClick();
    void BB_delClick();

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    // the controls, found by their object names from outside
    struct Controls;
    std::unique_ptr<Controls> d;

    void reload();
    bool m_changed = false;
    bool m_closing = false;
};

class TFChangePass : public QDialog {
    Q_OBJECT
public:
    explicit TFChangePass(QWidget* parent = nullptr);
    ~TFChangePass() override;

public slots:
    void BB_OKClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    // the controls, found by their object names from outside
    struct Controls;
    std::unique_ptr<Controls> d;
};

namespace qv::users {
// The untyped openers of the three windows' menu items.
void registerUserWindowOpeners();
} // namespace qv::users
