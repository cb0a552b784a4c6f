#pragma once
// "短信类别管理": the list of template classes with adding, editing and deleting. Its
// result is OK once anything changed through it.
#include <QDialog>
#include <memory>

class TFManSMSType : public QDialog {
    Q_OBJECT
public:
    explicit TFManSMSType(QWidget* parent = nullptr);
    ~TFManSMSType() override;

public slots:
    void BB_addClick();
    void BB_editClick();
    void BB_deleteClick();

protected:
    void reject() override;

private:
    void openList();
    int currentClassId() const;
    struct Controls;
    std::unique_ptr<Controls> d;
    bool m_changed = false;
};
