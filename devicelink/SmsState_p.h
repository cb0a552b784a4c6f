#pragma once
// The outbox window's controls, shared by the files that build and run it
// (SmsStateBuild.cpp, SmsState.cpp, SmsStateOutbox.cpp).
// Nothing else includes this file: other windows use the window's methods,
// tests find the controls by name.
#include "SmsState.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTimeEdit;
class QTimer;
class QToolButton;

namespace qv::grid {
class GridView;
}


struct TFSmsState::Controls {
    QLabel* P_top = nullptr;
    qv::grid::GridView* DBGE_wait = nullptr;
    QMenu* PM_wait = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* E_Result = nullptr;
    QLabel* lblRepeat = nullptr;
    QCheckBox* chkTimeSend = nullptr;
    QTimeEdit* TE_TimeSend = nullptr;
    QPlainTextEdit* M_result = nullptr;
    QCheckBox* chkFwtSms = nullptr;
    QStatusBar* SB_result = nullptr;
    QProgressBar* PB_resut = nullptr;
    QPushButton* BB_DealSms = nullptr;
    QPushButton* BB_stop = nullptr;
    QRadioButton* RB_all = nullptr;
    QRadioButton* RB_lt = nullptr;
    QRadioButton* RB_yd = nullptr;
    QLineEdit* edtTotalCount = nullptr;
    QLineEdit* edtWaitMin = nullptr;
    QLineEdit* edtInterval = nullptr;
    QLineEdit* edtInterval2 = nullptr;
    QToolButton* SB_AdvSetup = nullptr;
    QLabel* Label9 = nullptr;
    QPlainTextEdit* MRepeatID = nullptr;
    QPlainTextEdit* M_DwonPb = nullptr;
    QTimer* tmrWaitMin = nullptr;
    QTimer* Tm_Send = nullptr;
    // the two panels of the status bar SB_result
    QLabel* m_panel0 = nullptr;
    QLabel* m_panel1 = nullptr;
};
