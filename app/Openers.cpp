/*
 * Calls the registration function of one subsystem after another, from customers to sales, passing
 * nothing and checking no result. A subsystem with windows of its own joins by adding its header
 * and its call here; the calls share no state in this function.
 */
#include "Openers.h"

#include "CheckVer.h"
#include "CustomerOpeners.h"
#include "DeviceLinkOpeners.h"
#include "EditComapny.h"
#include "FinanceOpeners.h"
#include "GoodsOpeners.h"
#include "HistoryOpeners.h"
#include "SalesOpeners.h"
#include "SelectDB.h"
#include "TelephonyOpeners.h"
#include "UserWindows.h"

namespace qv {

void registerWindowOpeners()
{
    qv::customers::registerCustomerOpeners();
    qv::history::registerHistoryOpeners();
    qv::tel::registerTelephonyOpeners();
    qv::devicelink::registerDeviceLinkOpeners();
    qv::goods::registerGoodsOpeners();
    qv::users::registerUserWindowOpeners();
    qv::company::registerCompanyOpeners();
    qv::finance::registerFinanceOpeners();
    qv::checkver::registerCheckVerOpener();
    qv::dbswitch::registerSelectDBOpener();
    qv::sales::registerSalesOpeners();
}

} // namespace qv
