#pragma once
// The memo editor "备忘记事": a dated note about a customer with an optional
// attached file, named by its full path and opened only when it is a plain local
// file (never a program or script). A memo carries no reminder.
//
// Openers create it hidden, call setCustomId and BB_appendClick (a new memo) or
// EditState (a stored one), set the caption and run it modally. Closing asks
// nothing; the result is QDialog::Accepted once a save succeeded. It frees itself
// when closed.
#include "CustomerRowEditor.h"

#include <memory>

class TFEditSRemark : public TCustomerRowEditor {
    Q_OBJECT
public:
    explicit TFEditSRemark(QWidget* parent = nullptr);
    ~TFEditSRemark() override;

    // Opens the stored memo with that id; false when there is none.
    bool EditState(qint64 aCHistoryID);

public slots:
    void BB_appendClick();
    void BB_saveClick();
    void btnBrowseClick();
    void btnFileClick();
    void bb_exitClick();

private:
    struct Controls;
    std::unique_ptr<Controls> d;

    void buildControls();
};
