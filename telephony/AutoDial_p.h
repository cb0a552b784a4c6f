#pragma once
// The batch dialer's controls, shared by the files that build and run it
// (AutoDial.cpp, AutoDialCall.cpp). Nothing else includes this file: tests find
// the controls by name.
#include "AutoDial.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace qv::grid {
class GridView;
}
namespace qv::tel {
class TDialSetupGroup;
}

struct TFAutoDial::Controls {
    // ---- the lists ----
    qv::grid::GridView* DBG_wait = nullptr;
    qv::grid::GridView* DBG_dialed = nullptr;
    QLabel* lblStatus = nullptr;
    // ---- the run ----
    QPushButton* BB_start = nullptr;
    QPushButton* BB_hangUp = nullptr;
    QPlainTextEdit* M_state = nullptr;
    QSpinBox* SE_interval = nullptr;
    QCheckBox* chkMult = nullptr;
    QSpinBox* SE_numEvery = nullptr;
    // ---- filing ----
    QLineEdit* E_nodes = nullptr;
    QPushButton* BB_nodeSetup = nullptr;
    // ---- settings group ----
    qv::tel::TDialSetupGroup* GB_setup = nullptr;
    QCheckBox* chkAutoRec = nullptr;
    QCheckBox* chkAutoPlay = nullptr;
    QLabel* lblWifiMobile = nullptr;
    QComboBox* cbWifiMobile = nullptr;
    QCheckBox* chkShowCustom = nullptr;
    QPushButton* BB_help = nullptr;
    // ---- recording ----
    QPushButton* btnRecord = nullptr;
    QPushButton* btnStop = nullptr;
    QPushButton* btnPlay = nullptr;   // not shown: the pane's own
    QPushButton* btnDelete = nullptr; // not shown: the pane's own
    QLabel* lblTime = nullptr;
    QProgressBar* pbLevel = nullptr;
    // ---- timers ----
    QTimer* tmrDial = nullptr;
    QTimer* tmrAutoRec = nullptr; // 6000 ms, once
};
