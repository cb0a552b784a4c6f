#pragma once
// The move dialog "请选择要移入的目录": the customer lists, the duplicate finder and
// the customer sale statistics ask it for the directory their chosen customers go
// to. Opened by the typed opening qv::OpenMoveToDirectory, whose result is the
// confirmed ClassId; a customer list that owns it also gets it through
// TFSearchPerson::setGMoveNodeID. The caller moves its customers itself
// (DirectoryRules.h moveCustomers). Shown modally; frees itself on close.
#include <QDialog>

#include <optional>

class QLineEdit;
class QPushButton;
class TDirTree;

class TFSaveAsNode : public QDialog {
    Q_OBJECT
public:
    explicit TFSaveAsNode(QWidget* owner = nullptr);

    void BB_moveClick();

    // The directory confirmed by "移动"; none when closed otherwise.
    std::optional<int> chosen() const { return m_chosen; }

    TDirTree* DBTreeView1 = nullptr;
    QLineEdit* E_nodeName = nullptr;
    QLineEdit* E_classId = nullptr; // hidden: ClassId of the current node
    QPushButton* BB_move = nullptr;
    QPushButton* BB_exit = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void currentChanged();
    std::optional<int> m_chosen;
};
