#pragma once
// The dialing window's controls, shared by the files that build and run it
// (DialUpBuild.cpp, DialUp.cpp, DialUpCall.cpp). Nothing else includes this
// file: other windows use the window's methods, tests find the controls by name.
#include "DialUp.h"

struct TFDialUp::Controls {
    // ---- header ----
    QLabel* lblName = nullptr;
    QLabel* lblSex = nullptr;
    QLabel* lblPosition = nullptr;
    QLabel* lblCompany = nullptr;
    QLabel* lblAreaCode = nullptr;
    QLabel* lblMobile = nullptr;
    QLabel* lblTel = nullptr;
    // ---- numbers and dialing ----
    QListWidget* LB_numbers = nullptr;
    QLineEdit* E_deskDial = nullptr;
    QLineEdit* E_mobileDial = nullptr;
    QPushButton* BB_deskDial = nullptr;
    QPushButton* BB_mobileDial = nullptr;
    QPushButton* BB_hangUp = nullptr;
    QPlainTextEdit* M_state = nullptr;
    // ---- settings "设置" (the shared group) ----
    qv::tel::TDialSetupGroup* GB_setup = nullptr;
    QCheckBox* chkAutoRec = nullptr;
    QCheckBox* chkAutoPlay = nullptr;
    QLabel* lblWifiMobile = nullptr;
    QComboBox* cbWifiMobile = nullptr;
    // ---- contact records, directory, other windows ----
    QTableWidget* DBG_his = nullptr;
    QLineEdit* E_nodeName = nullptr;
    QPushButton* BB_changeNode = nullptr;
    QPushButton* BB_addHis = nullptr;
    QPushButton* BB_viewCustom = nullptr;
    QPushButton* BB_sms = nullptr;
    QPushButton* BB_help = nullptr;
    // ---- recording ----
    QPushButton* btnSubject = nullptr;
    QComboBox* cbSubject = nullptr;
    QPushButton* btnRecord = nullptr;
    QPushButton* btnStop = nullptr;
    QPushButton* btnPlay = nullptr;
    QPushButton* btnDelete = nullptr;
    QLabel* lblTime = nullptr;
    QProgressBar* pbLevel = nullptr;
    // ---- voice file ----
    QLineEdit* E_voiceFile = nullptr;
    QPushButton* btnVoicePlay = nullptr;
    QPushButton* btnVoiceFile = nullptr;
    QProgressBar* pbVoice = nullptr;
    // ---- timers ----
    QTimer* tmrAutoRec = nullptr; // 6000 ms, once
    QTimer* tmrVoice = nullptr;   // the voice file's progress, 1000 ms
};
