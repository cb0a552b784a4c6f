// How the windows of customers by company are opened: the company window and the
// statistics from the navigation hub, the company picker from the customer editor.
#include "CompanyUser.h"
#include "CustomerOpeners.h"
#include "Openings.h"
#include "SearchCompany.h"
#include "StateCustomType.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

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
    // the editor's company list: the names like the editor's company text, or the
    // names like a typed one; the company chosen
    registerOpener<OpenCompanyPicker>([](QWidget* parent, const OpenCompanyPicker& o) -> std::optional<QString> {
        qv::ui::Modal<TFSearchCompany> w(parent);
        if (!o.sameCompany.isEmpty()) {
            w->ListSameCompany(o.sameCompany);
        } else {
            w->setSearchText(o.company);
            w->BB_searchClick();
        }
        // it frees itself when it closes: the name is read as it is accepted
        std::optional<QString> picked;
        QObject::connect(w.get(), &QDialog::accepted, w.get(), [&picked, d = w.get()] { picked = d->chosen(); });
        w.exec();
        return picked;
    });
}

} // namespace qv::customers
