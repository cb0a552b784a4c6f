// Windows of the subsystems opened through the registry by class name.
#include "CustomerRecord.h"
#include "DatabaseTest.h"
#include "EditPerson.h"
#include "Openers.h"
#include "WindowOpeners.h"

#include <QPointer>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

class Openers : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::registerWindowOpeners();
    }
    void TearDown() override
    {
        qv::clearOpeners();
        DatabaseTest::TearDown();
    }
};

TEST_F(Openers, CustomerEditorOpensAnExistingOrANewCustomer)
{
    ASSERT_TRUE(qv::hasOpener(u"TFEditPerson"_s));
    qv::customers::CustomerRecord r;
    r.nodeId = 1;
    r.customName = u"赵六"_s;
    qv::customers::saveCustomer(dm->ADOConn(), r);

    QPointer<TFEditPerson> w = qobject_cast<TFEditPerson*>(
        qv::openWindow(u"TFEditPerson"_s, nullptr, {{u"customId"_s, r.customId}}));
    ASSERT_TRUE(w);
    EXPECT_EQ(FEditPerson, w.data());
    EXPECT_EQ(w->customId(), r.customId);
    EXPECT_EQ(w->editMode(), u"EDIT"_s);
    EXPECT_TRUE(w->isVisible());

    QPointer<TFEditPerson> added = qobject_cast<TFEditPerson*>(qv::openWindow(u"TFEditPerson"_s));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->editMode(), u"ADD"_s);
    EXPECT_EQ(added->customId(), -1);
    EXPECT_FALSE(added->BB_append->isVisible());

    delete added.data();
    EXPECT_EQ(FEditPerson, nullptr); // the global follows the last opened one, cleared with it
    delete w.data();
}

} // namespace
