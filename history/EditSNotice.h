#pragma once
// The special-reminder editor "特别提醒": one dated reminder of one customer, once,
// every year on its solar date or every year on its lunar date. Saving it writes
// the row and its reminder event of the schedule together.
//
// Openers create it hidden, call setCustomId and BB_appendClick (a new reminder)
// or EditState (a stored one), set the caption and run it modally. Closing asks
// nothing; the result is QDialog::Accepted once a save succeeded. It frees itself
// when closed.
#include "CustomerRowEditor.h"

#include <QDate>

#include <memory>

class TFEditSNotice : public TCustomerRowEditor {
    Q_OBJECT
public:
    explicit TFEditSNotice(QWidget* parent = nullptr);
    ~TFEditSNotice() override;

    // Opens the stored reminder with that id; false when there is none.
    bool EditState(qint64 aCHistoryID);
    // The date the perpetual calendar hands back.
    Q_INVOKABLE void setBirthDate(const QDate& birthDate);

public slots:
    void BB_appendClick();
    void BB_saveClick();
    void bb_exitClick();
    void btnCnCalClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    struct Controls;
    std::unique_ptr<Controls> d;

    void buildControls();
    void showLunarOfDate();
    void lunarCloseUp();

    QDate FRecTime;
    QDate FPickedDate;
    bool FLunarChanged = false;
    bool FLunarFilling = false;
};
