#pragma once
// The customer list's controls, shared by the files that build and run it
// (SearchPersonBuild.cpp, SearchPerson.cpp, SearchPersonDial.cpp). Nothing else
// includes this file: other windows use the list's methods, tests find the
// controls by name.
#include "SearchPerson.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;

struct TFSearchPerson::Controls {
    // query panel
    QLineEdit* E_num = nullptr;
    QLineEdit* E_customCompany = nullptr;
    QLineEdit* E_companyAddress = nullptr;
    QLineEdit* E_customCity = nullptr;
    QLineEdit* E_CustomType = nullptr;
    QLineEdit* E_ContactEmail = nullptr;
    QLineEdit* E_customPosition = nullptr;
    QLineEdit* E_whoSale = nullptr;
    QLineEdit* E_customProvince = nullptr;
    QLineEdit* E_nodeName = nullptr;
    QLineEdit* E_name = nullptr;
    QLineEdit* E_CustomNo = nullptr;
    QLineEdit* E_Remark = nullptr;
    QLineEdit* E_QQ = nullptr;
    QLineEdit* E_MSN = nullptr;
    QLineEdit* E_Sex = nullptr;
    QLineEdit* edtCustomNotice = nullptr;
    QLineEdit* edtWangwang = nullptr;
    TDatePicker* DTPicker_Begin = nullptr;
    TDatePicker* DTPicker_End = nullptr;
    QPushButton* BQuery = nullptr;
    QPushButton* BClear = nullptr;
    QPushButton* BUserField = nullptr;
    QPushButton* BCallers = nullptr; // a call's list: its caller's holders again
    // tree and grid
    QTreeWidget* DBTreeView1 = nullptr;
    qv::grid::GridView* m_grid = nullptr; // DBGE_list
    QMenu* treeMenu = nullptr;
    QMenu* gridMenu = nullptr;
    QAction* N_add = nullptr;
    QAction* N_edit = nullptr;
    QAction* N_delete = nullptr;
    QAction* N_groupSms = nullptr;
    QAction* N_move = nullptr;
    QAction* N_showCols = nullptr;
    QAction* N_green = nullptr;
    QAction* N_hasMobile = nullptr;
    QAction* N_hasEmail = nullptr;
    QAction* N_exportMobile = nullptr;
    QAction* N_printExpress = nullptr;
    QAction* N_defaultSort = nullptr;
    QAction* N_multiAll = nullptr;
    QAction* N_multiList = nullptr;
    QAction* N_split = nullptr;
    QAction* N_uploadWifi = nullptr;
    QAction* N_dial = nullptr;
    QAction* N_autoDial = nullptr;
    QAction* N_countAll = nullptr;
    QAction* N_manageDir = nullptr;
    // bottom bar
    QLabel* LB_count = nullptr;
    QLabel* LB_expired = nullptr;
    QLabel* LB_green1 = nullptr;
    QLabel* LB_green2 = nullptr;
    QLineEdit* E_days = nullptr;
    QPushButton* BSelectAll = nullptr;
    QPushButton* BB_cover = nullptr;
    QPushButton* BB_sms = nullptr;
    QPushButton* BB_export = nullptr;
    QPushButton* BB_print = nullptr;
    QPushButton* BB_close = nullptr;
};
