#pragma once
// A test with a fresh program folder whose database was made from the template and
// is open in a data module. For test programs that link the shell library.
#include "Db.h"
#include "TestKit.h"
#include "UnitDM.h"

#include <QStringList>
#include <QVariantList>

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

// Writes by SQL on the program's connection, in one transaction, as another window or
// a rule would, then lets the notices reach the open windows. The rows the statements
// changed.
inline int writeElsewhere(const QSqlDatabase& db, const QStringList& statements, const QVariantList& params = {})
{
    int rows = 0;
    {
        qv::db::Transaction t(db);
        for (const QString& sql : statements)
            rows += qv::db::run(db, sql, params).numRowsAffected();
        t.commit();
    }
    pumpEvents();
    return rows;
}

} // namespace qvtest
