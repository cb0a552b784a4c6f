#pragma once
// The customer editor's controls, shared by the files that build it
// (EditPersonBuild.cpp), run it (EditPerson.cpp and the files beside it) and
// its lower lists (EditPersonSideLists.cpp). Nothing else includes this file:
// other windows use the editor's methods, tests find the controls by name.
#include "EditPerson.h"

#include <QPointer>

struct TFEditPerson::Controls {
    QTabWidget* PC_editPerson = nullptr;
    QTabWidget* pgcOther = nullptr;
    TDirTreeBox* E_className = nullptr;
    QLineEdit* E_nodeId = nullptr;
    QLabel* lblName = nullptr;
    QLineEdit* DBE_name = nullptr;
    QComboBox* DBCB_sex = nullptr;
    QLabel* lblCustomType = nullptr;
    QComboBox* DBLCB_customType = nullptr;
    QLineEdit* DBE_nickName = nullptr;
    QLineEdit* DBE_age = nullptr;
    QComboBox* DBCB_part = nullptr;
    QComboBox* DBCB_position = nullptr;
    QLineEdit* DBE_postCode = nullptr;
    QLineEdit* DBE_city = nullptr;
    QLineEdit* DBE_areaCode = nullptr;
    QLineEdit* DBE_region = nullptr;
    QLabel* lblMobileNo = nullptr;
    QLineEdit* DBE_mobilenum = nullptr;
    QLineEdit* DBE_province = nullptr;
    QLabel* lblTel = nullptr;
    QLineEdit* DBE_tel = nullptr;
    QLineEdit* DBE_company = nullptr;
    QPushButton* BB_companyList = nullptr;
    QLineEdit* DBE_address = nullptr;
    QLineEdit* DBE_web = nullptr;
    QLineEdit* DBE_qq = nullptr;
    QLineEdit* DBE_care = nullptr;
    QLineEdit* DBE_otherDir = nullptr;
    QPushButton* BB_otherDir = nullptr;
    QLabel* lblMobileType = nullptr; // the carrier of the mobile number
    QComboBox* DBCB_mobileType = nullptr;
    QLineEdit* DBE_wangwang = nullptr;
    QComboBox* DBCB_trade = nullptr;
    QLineEdit* DBE_email = nullptr;
    QLineEdit* DBE_fax = nullptr;
    QLineEdit* DBE_personId = nullptr;
    qv::ui::DateBox* DBDE_birth = nullptr;
    QPushButton* BB_cnCal = nullptr;
    QComboBox* cbbHzYear = nullptr;
    QComboBox* cbbHzMonth = nullptr;
    QComboBox* cbbHZDay = nullptr;
    QComboBox* DBCB_birthAlarm = nullptr;
    QSpinBox* DBSE_aheadDays = nullptr;
    QLineEdit* DBE_homeAddress = nullptr;
    QLineEdit* DBE_alarmDate = nullptr;
    QLineEdit* DBE_lastSaleDate = nullptr;
    QLineEdit* DBE_lastSmsDate = nullptr;
    QLineEdit* DBE_lastTraceDate = nullptr;
    QComboBox* DBCB_saleMan = nullptr;
    qv::ui::DateBox* DBDE_curDate = nullptr;
    QPlainTextEdit* DBM_memo = nullptr;
    QLineEdit* DBE_photo = nullptr;
    QLabel* lblMyField[9] = {};
    QLineEdit* DB_MyField[9] = {};
    qv::ui::DateBox* DBDE_beginDate = nullptr;
    qv::ui::DateBox* DBDE_endDate = nullptr;
    QLabel* lblEndPrompt = nullptr;
    QDoubleSpinBox* DBE_fee = nullptr;
    QLineEdit* DBE_customNo = nullptr;
    QLineEdit* DBE_nowPoint = nullptr;
    QLineEdit* DBE_totalPoint = nullptr;
    QLineEdit* DBE_remainMoney = nullptr;
    QComboBox* DBCB_priceType = nullptr;
    QComboBox* DBCB_cardType = nullptr;
    QLineEdit* DBE_cardPass = nullptr;
    QCheckBox* chkClearCardPass = nullptr;
    QLabel* lblCardPassState = nullptr;

    QPushButton* BB_save = nullptr;
    QPushButton* BB_saveClose = nullptr;
    QPushButton* BB_close = nullptr;
    QPushButton* BB_append = nullptr;
    QPushButton* BB_sms = nullptr;
    QPushButton* BB_sentSms = nullptr;
    QPushButton* BB_recvSms = nullptr;
    QPushButton* BB_saleAdd = nullptr;
    QPushButton* BB_saleList = nullptr;
    QPushButton* BB_telCount = nullptr;
    QPushButton* BB_express = nullptr;
    QPushButton* BB_dial = nullptr;
    // the recording area: the call-recording pane is docked into tbwinRec
    QWidget* PRecord = nullptr;
    QWidget* tbwinRec = nullptr;
    QPointer<QWidget> recordingPane; // the docked pane, which takes the call states
};

// The pick lists of "职务" and "部门" in the program folder: the boxes read them, a
// save adds to them and the labels edit them, all through these paths. The name is
// "CustomPosition.ini" ("CustomPart.ini"); a list kept under another spelling of
// that name (which was the same file where names do not tell case apart) is used.
QString positionListFile();
QString partListFile();
