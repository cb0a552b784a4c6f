// The export choice dialog: it returns the way chosen and the memo choice only
// when the opener offered it.
#include "ExpExcelType.h"
#include "TestKit.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(ExpExcelType, ReturnsTheChosenWayAndTheMemoOnlyWhenOffered)
{
    // The first three fields are what the opener and the user do, the last two what the dialog
    // must then return.
    struct Case {
        bool offered, slow, tickMemo;
        bool quick, memo;
    };
    for (const Case& c : {Case{false, false, false, true, false}, Case{false, true, true, false, false},
                          Case{true, true, true, false, true}, Case{true, false, false, true, false}}) {
        // A new dialog for each case, since the defaults are checked before anything is set.
        TFExpExcelType d;
        d.show();
        qvtest::shot(&d, "TFExpExcelType");
        EXPECT_EQ(d.windowTitle(), u"导出Excel"_s);
        auto* memo = qvtest::child<QCheckBox>(&d, "chkMemo");
        EXPECT_FALSE(memo->isEnabled()) << "disabled unless the opener enables it";
        EXPECT_TRUE(qvtest::child<QRadioButton>(&d, "rbQuick")->isChecked());
        d.setMemoEnabled(c.offered);
        if (c.slow)
            qvtest::child<QRadioButton>(&d, "rbSlow")->setChecked(true);
        // Qt lets code tick a disabled box, so in the second case the tick is set though the memo
        // was not offered, and memo() must still be false.
        memo->setChecked(c.tickMemo);
        // click() runs the handler before it returns, so the result can be read at once.
        qvtest::child<QPushButton>(&d, "BB_OK")->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.quick(), c.quick);
        EXPECT_EQ(d.memo(), c.memo);
    }
    TFExpExcelType cancelled;
    qvtest::child<QPushButton>(&cancelled, "BB_cancel")->click();
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
}

} // namespace
