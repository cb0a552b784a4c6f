/*
 * Ties the typed openings of the sale windows to the windows themselves. Each opener creates its
 * window, hands over the opening's values before the modal run starts, and returns once the window
 * has closed. The sale entry is the one opening that can end before anything is run modally, and
 * its result carries the sale's number back to the caller.
 */
#include "SalesOpeners.h"

#include "DateRange.h"
#include "EditGoodsSale.h"
#include "ManGoodsSale.h"
#include "ModalOpening.h"
#include "SalesOpenings.h"
#include "SearchCustomSale.h"
#include "SearchGoodsSale.h"
#include "ShowSaleGroup.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace qv::sales {

void registerSalesOpeners()
{
    registerOpener<OpenSaleEntry>([](QWidget* parent, const OpenSaleEntry& o) {
        // The modal run spins its own event loop, in which the parent can be destroyed and take
        // this window with it. The QPointer then reads null, so the result stays at its defaults
        // and nothing is deleted twice.
        QPointer<TFEditGoodsSale> w = new TFEditGoodsSale(parent);
        if (o.saleNo.isEmpty()) {
            w->SaleAppend(o.customId);
            if (o.returnGoods)
                w->SetReturngoods();
        } else if (!w->EditState(o.saleNo)) {
            delete w.data(); // the reason was shown; no empty sale entry stays open
            return OpenSaleEntry::Result{};
        }
        // Asked only after the sale is set up, since a return bill keeps its own title whatever
        // caption came with the opening.
        if (!o.caption.isEmpty() && !w->isReturnBill())
            w->setWindowTitle(o.caption);
        OpenSaleEntry::Result r;
        const bool saved = w->exec() == QDialog::Accepted;
        if (w) {
            r.saved = saved;
            r.saleNo = w->saleNo();
            delete w.data();
        }
        return r;
    });
    registerOpener<OpenSaleDetail>([](QWidget* parent, const OpenSaleDetail& o) {
        QPointer<TFSearchGoodsSale> w = new TFSearchGoodsSale(parent);
        // The first value present decides: list filter, period, goods id, then the name and number
        // boxes. An id of 0 counts as given. A period other than "today" or "week" selects this
        // month.
        if (o.listFilter) {
            SaleFilter f;
            f.saleList = *o.listFilter;
            w->DoSaleDetail(f);
        } else if (!o.period.isEmpty()) {
            using R = qv::dates::Range;
            w->pressPeriod(o.period == u"today"_s ? R::Today : o.period == u"week"_s ? R::ThisWeek : R::ThisMonth);
        } else if (o.goodsLibId >= 0) {
            w->setGoodsLibId(o.goodsLibId, o.begin, o.end);
        } else {
            w->presetBoxes(o.goodsName, o.goodsNo, o.begin, o.end);
        }
        return acceptedModally(w);
    });
    registerOpener<OpenSaleList>([](QWidget* parent, const OpenSaleList& o) {
        QPointer<TFManGoodsSale> w = new TFManGoodsSale(parent);
        // A customer takes precedence over a period; a period with just one valid end is ignored.
        if (!o.customId.isEmpty())
            w->setCustomId(o.customId, o.customName);
        else if (o.first.isValid() && o.last.isValid())
            w->queryPeriod(o.first, o.last);
        return acceptedModally(w);
    });
    registerOpener<OpenSaleGroup>([](QWidget* parent, const OpenSaleGroup& o) {
        qv::ui::Modal<TFShowSaleGroup> w(parent);
        SaleFilter f;
        f.saleList = o.filter;
        w->DoGroupSql(f);
        w.exec();
    });
    // it always closes with Cancel
    registerOpener<OpenCustomerSales>([](QWidget* parent, const OpenCustomerSales& o) {
        qv::ui::Modal<TFSearchCustomSale> w(parent);
        w->setCustomId(o.customId, o.begin, o.end);
        w.exec();
    });
}

} // namespace qv::sales
