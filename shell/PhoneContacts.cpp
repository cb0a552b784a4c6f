/*
 * Translates between the text names of a contact's fields and their enum positions, ignoring case
 * when a name is looked up.
 */
#include "PhoneContacts.h"

using namespace Qt::StringLiterals;

namespace qv {

const QStringList& PhoneContact::fieldNames()
{
    // The list index is cast straight to Field, so this order must match the enum entry for entry.
    static const QStringList names{u"birthday"_s, u"companyname"_s, u"position"_s, u"nickname"_s,
                                   u"customname"_s, u"nomaltel"_s, u"hometel"_s, u"worktel"_s,
                                   u"mobileno"_s, u"customfax"_s, u"street"_s, u"city"_s,
                                   u"state"_s, u"email"_s, u"web"_s, u"notes"_s};
    return names;
}

PhoneContact::Field PhoneContact::fieldOf(QStringView name)
{
    const QStringList& names = fieldNames();
    for (int i = 0; i < names.size(); ++i)
        if (name.compare(names[i], Qt::CaseInsensitive) == 0)
            return static_cast<Field>(i);
    return FieldCount;
}

} // namespace qv
