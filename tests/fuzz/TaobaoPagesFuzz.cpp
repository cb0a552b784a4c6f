// Fuzz target of the web-shop pages the order-page capture reads: the bytes as a
// copied page (UTF-8), its kind found and its values read as every kind, and the
// difference lines against a stored buyer.
#include "FuzzCheck.h"
#include "TaobaoPages.h"

#include <QString>

using namespace qv::customers;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const PageKind found = pageKindOf(text);
    for (PageKind kind : {PageKind::None, PageKind::TaobaoSource, PageKind::TaobaoShown, PageKind::Jinhe,
                          PageKind::Aiyong, PageKind::Pinduoduo}) {
        const PageValues v = readPage(text, kind);
        if (kind == found && kind == PageKind::None)
            fuzzCheck(v.receiver.isEmpty() && v.mobile.isEmpty(), "a page of no known kind gives no values");
        differenceLines(KnownBuyer{1, QStringLiteral("张三"), QStringLiteral("浙江省杭州市"), QStringLiteral("0571-1")}, v,
                        true);
    }
    return 0;
}
