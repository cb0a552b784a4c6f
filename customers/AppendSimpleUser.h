#pragma once
// The short new-customer dialog "录入新客户" of the sale entry: directory, name, sex,
// company, address, mobile and phone of one new customer; the customer editor serves
// everything else. The default directory comes from nodeid.ini.
//
//     qv::ui::Modal<TFAppendSimpleUser> add;
//     add->AppendUser();
//     if (add.exec() && add) SetCustomId(QString::number(add->customId()));
#include "CustomerRecord.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class TDirTreeBox;

namespace qv::customers {
// Stores a new customer in one transaction (texts checked against their columns,
// every value bound) and announces it; the record gets its CustomId. Throws
// qv::db::DbError, whose "too long" names a column by its caption in captions
// (column in lower case → caption).
void appendSimpleCustomer(const QSqlDatabase& db, CustomerRecord& r, const QHash<QString, QString>& captions = {});
} // namespace qv::customers

class TFAppendSimpleUser : public QDialog {
    Q_OBJECT
public:
    explicit TFAppendSimpleUser(QWidget* parent = nullptr);
    // Prepares the new row: the directories, today's date and the default directory
    // of nodeid.ini when that directory exists ("error code:006" when the file
    // cannot be read).
    void AppendUser();
    // The new customer's id after OK, -1 before.
    int customId() const { return m_record.customId; }
    void BB_saveClick();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    qv::customers::CustomerRecord m_record;
    TDirTreeBox* E_className = nullptr;
    QLineEdit* DBE_name = nullptr;
    QComboBox* DBCB_sex = nullptr;
    QLineEdit* DBE_company = nullptr;
    QLineEdit* DBE_address = nullptr;
    QLineEdit* DBE_mobile = nullptr;
    QLineEdit* DBE_tel = nullptr;
};
