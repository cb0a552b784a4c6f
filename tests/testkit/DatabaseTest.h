#pragma once
// A test with a fresh program folder whose database was made from the template and
// is open in a data module. For test programs that link the shell library.
#include "TestKit.h"
#include "UnitDM.h"

#include <memory>

namespace qvtest {

class DatabaseTest : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        putTemplate();
        dm = std::make_unique<TDM_ADOConn>();
        ASSERT_TRUE(dm->create()) << dm->lastError().toStdString();
        ASSERT_TRUE(dm->notices().isEmpty()) << dm->notices().join(u'|').toStdString();
        ASSERT_TRUE(boxes->calls().empty()) << "opening the database raised a box";
    }
    void TearDown() override
    {
        dm.reset();
        ProgramFolderTest::TearDown();
    }

    std::unique_ptr<TDM_ADOConn> dm;
};

} // namespace qvtest
