#pragma once
// A customer's contact records, newest serial first, so that the user can read
// them before calling back; a record opens in the contact-record editor.
//
// Openers create it, call setCusomInf and run it modally; it frees itself when
// closed.
#include <QDialog>
#include <QString>

#include <memory>

class QLabel;
class QPushButton;
namespace qv {
class ChangeWatch;
}
namespace qv::grid {
class GridView;
}

class TFCommList : public QDialog {
    Q_OBJECT
public:
    explicit TFCommList(QWidget* parent = nullptr);
    ~TFCommList() override;

    // Keeps the customer, reads its records and sets the heading.
    void setCusomInf(int iCustomId, const QString& sCustomName);
    int customId() const { return m_customId; }

public slots:
    void BB_editCommClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    struct Controls; // DBGE_slave, lblCustom, BB_editComm, bb_exit
    std::unique_ptr<Controls> d;
    void reload();

    int m_customId = -1;
    QString m_customName;
    qv::ChangeWatch* m_changes = nullptr;
};
