#pragma once
// The envelope window "打印信封": the queue of customers (s_PrintCoverTemp of this
// connection) as a list, the salutation choice, printing the whole queue as one job
// on the default printer or a test envelope, the queue edited (add through the
// customer list in its envelope-picker mode, delete, clear blank addresses) and
// the envelope form edited. Closing empties the queue. Shown modally by its opener.
#include "FormPrintRules.h"

#include <QDialog>
#include <memory>

class TFPrintCover : public QDialog {
    Q_OBJECT
public:
    explicit TFPrintCover(QWidget* parent = nullptr);
    ~TFPrintCover() override;

    // Reads the queue list again.
    void refreshList();
    // Prints the queue (testOnly: its first envelope). Returns the envelopes printed.
    int printEnvelopes(bool testOnly);
    qv::finance::Salutation salutation() const;

public slots:
    void BB_addClick();
    void N_deleteClick();
    void N_clearInvalidClick();
    void BB_editClick();

protected:
    void done(int r) override;

private:
    struct Controls;
    std::unique_ptr<Controls> d;
};
