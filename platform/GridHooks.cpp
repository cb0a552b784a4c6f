/*
 * Shows stored dates in a short form without leading zeros, such as 2024-3-5, through a hook bound
 * to one field.
 */
#include "GridHooks.h"

#include "Db.h"

using namespace Qt::StringLiterals;

namespace qv::grid {

QString shortDateText(const QVariant& v)
{
    if (v.isNull() || v.toString().isEmpty())
        return QString();
    return qv::db::parseDateTime(v).toString(u"yyyy-M-d"_s);
}

SqlPageModel::DisplayHook shortDateHook(const QString& field)
{
    // The field is captured by copy because the hook outlives this call.
    return [field](const Row& r, const Column& c) -> std::optional<QString> {
        if (c.field != field)
            return std::nullopt;
        return shortDateText(r.value(c.field));
    };
}

} // namespace qv::grid
