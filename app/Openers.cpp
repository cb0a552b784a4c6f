#include "Openers.h"

#include "CustomerOpeners.h"
#include "DeviceLinkOpeners.h"
#include "GoodsOpeners.h"
#include "HistoryOpeners.h"
#include "TelephonyOpeners.h"

namespace qv {

void registerWindowOpeners()
{
    qv::customers::registerCustomerOpeners();
    qv::history::registerHistoryOpeners();
    qv::tel::registerTelephonyOpeners();
    qv::devicelink::registerDeviceLinkOpeners();
    qv::goods::registerGoodsOpeners();
}

} // namespace qv
