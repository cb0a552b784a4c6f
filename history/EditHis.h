#pragma once
// The contact-record editor: adds or changes one contact record of one customer,
// proposes the next contact date, warns about crowded days and weekends, and turns
// the next contact date into a reminder event of the schedule window. With it the
// small dialog of its warning rules, TFSetupHis.
//
// Openers create it hidden, call setCustomId and BB_appendClick (a new record) or
// EditState (an existing one), set the caption and run it modally. It frees itself
// when closed; its result is QDialog::Accepted once a save succeeded in it.
#include "ContactRecords.h"

#include <QDialog>
#include <QSqlDatabase>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
namespace qv::ui {
class DateBox;
}

class TFEditHis : public QDialog {
    Q_OBJECT
public:
    explicit TFEditHis(QWidget* parent = nullptr);

    // Prepares a record of that customer: name, company and directory are shown,
    // no row is open yet.
    void setCustomId(int aCustomId);
    // Opens the stored record with that id; false when there is none.
    bool EditState(qint64 aCHistoryID);
    // A new record of the customer set, prepared by its opener: "新增" hidden.
    void startNewRecord();
    // The notes on the customer's name shown.
    void showNotes();
    // The customer the window works on.
    int customId() const { return FCustomId; }
    bool isNewRecord() const { return FNewRecord; }
    bool isModified() const { return FModified; }
    // The record as the controls give it.
    qv::history::ContactRecord record() const;

public slots:
    void BB_appendClick();
    void BB_saveClick();
    void bb_exitClick();
    void st_CustomClick();
    void SB_SendClick();
    void SB_HowDoClick();
    void SB_NextClick();
    void SB_NextTimeClick();
    // A quick button (0 for "3天" ... 7 for "1年").
    void quickClick(int index);
    // The next-contact date box was changed.
    void cxDBDateEdit1PropertiesEditValueChanged();
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    // the controls, found by their object names from outside
    QLineEdit* DBE_recNo = nullptr;
    QLineEdit* DBCB_customId = nullptr;
    QLabel* st_Custom = nullptr;
    QLineEdit* edtCompany = nullptr;
    QLineEdit* edtNodeName = nullptr;
    QLineEdit* DBE_whoDO = nullptr;
    qv::ui::DateBox* DBE_recTime = nullptr;
    QPushButton* SB_today = nullptr;
    QComboBox* cbbSubject = nullptr;
    QComboBox* cbbHowDo = nullptr;
    QPlainTextEdit* DBMemo1 = nullptr;
    QCheckBox* DBCB_isDone = nullptr;
    qv::ui::DateBox* cxDBDE_next = nullptr;
    QComboBox* cbbNext = nullptr;
    QRadioButton* rb[8] = {};
    QProgressBar* pbInterval = nullptr;
    QLabel* lblRemind = nullptr;
    QPushButton* SB_Send = nullptr;
    QPushButton* SB_HowDo = nullptr;
    QPushButton* SB_Next = nullptr;
    QPushButton* SB_NextTime = nullptr;
    QCheckBox* chkUpload = nullptr;
    QComboBox* cbbWifiList = nullptr;
    QLabel* lblWifi = nullptr;
    QLineEdit* edtDefaultPhone = nullptr;
    QLabel* lblNotice1 = nullptr;
    QLabel* lblNotice2 = nullptr;
    QPushButton* BB_append = nullptr;
    QPushButton* BB_save = nullptr;
    QPushButton* bb_exit = nullptr;

    void buildControls();
    // The tick, box and label of the phone upload as the online phones allow.
    void offerUpload();
    // The refusals of an upload chosen; true when one was shown.
    bool uploadRefused();
    void saveDefaultPhone();
    void loadPickLists();
    void loadCustomerLine();
    void showRecord(const qv::history::ContactRecord& r);
    void updateInterval(const QDateTime& next);
    void userEdited();
    void reloadList(QComboBox* box, const QString& name);
    bool closeQuery();
    QString listPath(const QString& name) const;

    QSqlDatabase m_db;
    int FCustomId = -1;
    qint64 FHistoryId = 0;
    QVariantList m_loadedValues; // the record's columns as loaded or last saved
    bool FNewRecord = false;
    bool FNextChanged = false;
    bool FDateChanging = false;
    bool FModified = false;
    bool m_uploadOffered = false; // a phone app answered: "上传到手机" may be ticked
    bool FLoading = false;
    bool FDefaultChanged = false;
    int FCloseResult = QDialog::Rejected;
    qv::history::WarningRules FRules;
};

class TFSetupHis : public QDialog {
    Q_OBJECT
public:
    explicit TFSetupHis(QWidget* parent = nullptr);

public slots:
    void BB_saveClick();

private:
    // the controls, found by their object names from outside
    QSpinBox* edt_nextnum = nullptr;
    QCheckBox* chk_sat = nullptr;
    QCheckBox* chk_sun = nullptr;
    QPushButton* BB_save = nullptr;
    QPushButton* bb_exit = nullptr;
};
