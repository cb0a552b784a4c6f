#pragma once
// Display hooks several lists share.
#include "GridKit.h"

#include <QString>
#include <QVariant>

namespace qv::grid {

// A stored date (or date and time) in the lists' short form "yyyy-M-d"; empty for a
// NULL or empty value.
QString shortDateText(const QVariant& v);

// A display hook that shows field in the short date form and leaves every other
// column to the model.
SqlPageModel::DisplayHook shortDateHook(const QString& field);

} // namespace qv::grid
