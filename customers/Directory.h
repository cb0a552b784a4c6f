#pragma once
// A directory of the customer tree: a row of S_ClassType.
#include <QString>

namespace qv::customers {

struct Directory {
    int id = 0;       // ClassId
    int parentId = 0; // 0 or an absent parent: a top directory
    QString name;
};

} // namespace qv::customers
