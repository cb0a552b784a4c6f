#pragma once
// The move dialog "请选择要移入的目录": the customer lists, the duplicate finder and
// the customer sale statistics ask it for the directory their chosen customers go
// to. On confirmation it hands the ClassId to its owner (the parent it was created
// with), chosen by the owner's class name, and the owner moves its customers
// itself (DirectoryRules.h moveCustomers). Shown modally; frees itself on close.
#include <QDialog>

class QLineEdit;
class QPushButton;
class TDirTree;

class TFSaveAsNode : public QDialog {
    Q_OBJECT
public:
    explicit TFSaveAsNode(QWidget* owner = nullptr);

    void BB_moveClick();

    // Hands the id to an owner of a class that takes it; false for any other owner.
    static bool handToOwner(QObject* owner, int classId);

    TDirTree* DBTreeView1 = nullptr;
    QLineEdit* E_nodeName = nullptr;
    QLineEdit* E_classId = nullptr; // hidden: ClassId of the current node
    QPushButton* BB_move = nullptr;
    QPushButton* BB_exit = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void currentChanged();
    bool m_handed = false; // the result: Accepted once an id went to an owner
};
