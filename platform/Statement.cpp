#include "Statement.h"

namespace qv::db {

namespace {
std::vector<const Statement*>& registry()
{
    static std::vector<const Statement*> r;
    return r;
}
} // namespace

Statement::Statement(const char* name, const char16_t* sql) : m_name(name), m_sql(QString::fromUtf16(sql))
{
    registry().push_back(this);
}

const std::vector<const Statement*>& Statement::all() { return registry(); }

} // namespace qv::db
