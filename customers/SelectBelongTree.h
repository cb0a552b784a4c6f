#pragma once
// The other-directory picker "选择隶属目录": the customer editor files a customer in
// further directories with it. The editor hands in MyDbField3 (SetBelongStr),
// shows it modally and, when it is accepted, writes GetBelongStr back. Created
// without owner and freed by its opener.
#include <QDialog>

class QPushButton;
class TDirTree;

class TFSelectBelongTree : public QDialog {
    Q_OBJECT
public:
    explicit TFSelectBelongTree(QWidget* parent = nullptr);

    // Ticks the first node of every directory the text lists; unknown ids are passed over.
    void SetBelongStr(const QString& sBelong);
    // The ticked nodes in tree order, as MyDbField3 holds them ("\"3\",\"12\",").
    QString GetBelongStr() const;

    void BB_okClick();
    bool clicked() const { return m_clicked; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // the controls, found by their object names from outside
    TDirTree* DBTreeView1 = nullptr;
    QPushButton* BB_ok = nullptr;
    QPushButton* BB_exit = nullptr;

    bool m_clicked = false;
};
