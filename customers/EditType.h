#pragma once
// "客户类型编辑": one customer type. Opened for a new type (caption "添加会员类型",
// startNew) or for a stored one (caption "修改客户类型", EditState). "保存(&S)"
// saves and keeps the window open for the next type; its result is Accepted once
// a save succeeded.
#include "CustomerSettings.h"

#include <QDialog>
#include <optional>

#include <memory>

class TFEditType : public QDialog {
    Q_OBJECT
public:
    explicit TFEditType(QWidget* owner = nullptr);
    ~TFEditType() override;

    // "新增(&A)": an empty type to fill in.
    void startNew();
    // Opens the type with that id (as text) for a change; "新增(&A)" is hidden.
    // False when the row could not be read (the reason was shown) or is gone: the
    // opener closes the window rather than leave an empty one open.
    bool EditState(const QString& typeId);
    int typeId() const { return m_id; }

public slots:
    void BB_saveClick();

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override; // Accepted once a save succeeded, however it closes

private:
    int m_id = -1;
    std::optional<qv::customers::CustomerType> m_loaded; // the type as loaded or last saved
    bool m_saved = false;
    struct Controls;
    std::unique_ptr<Controls> d;
};
