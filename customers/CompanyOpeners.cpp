// How the windows of customers by company are opened: the company window and the
// statistics from the navigation hub, the company picker from the customer editor.
#include "CompanyUser.h"
#include "CustomerOpeners.h"
#include "EditPerson.h"
#include "Openings.h"
#include "SearchCompany.h"
#include "StateCustomType.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

using namespace Qt::StringLiterals;

namespace qv::customers {

void registerCompanyOpeners()
{
    registerOpener<OpenCompanyCustomers>([](QWidget* parent, const OpenCompanyCustomers&) {
        qv::ui::Modal<TFCompanyUser> w(parent);
        w.exec();
    });
    registerOpener<OpenCustomerStatistics>([](QWidget* parent, const OpenCustomerStatistics& o) {
        qv::ui::Modal<TFStateCustomType> w(parent);
        if (o.stat)
            w->btnStatClick();
        w.exec();
    });
    // the editor's company list: "company" searches for the editor's company text,
    // "ListSameCompany" lists the names like the typed one; the pick reaches the
    // editor through its setCustomCompany before this returns
    registerOpener(u"TFSearchCompany"_s, [](QWidget* parent, const QVariantMap& args) -> QWidget* {
        if (auto* editor = qobject_cast<TFEditPerson*>(parent))
            editor->setCustomCompany(QString()); // an earlier pick is not taken again
        qv::ui::Modal<TFSearchCompany> w(parent);
        if (args.contains(u"ListSameCompany"_s)) {
            w->ListSameCompany(args.value(u"ListSameCompany"_s).toString());
        } else {
            w->setSearchText(args.value(u"company"_s).toString());
            w->BB_searchClick();
        }
        w.exec();
        return nullptr; // done: the editor reads the pick
    });
}

} // namespace qv::customers
