/*
 * Connects each request to open a goods window with the dialog that serves it. An opener builds
 * the dialog, hands over the request's options, runs it modally and turns its state into the
 * request's result. Options go in before exec(), and results are read after it while the dialog
 * still exists. registerGoodsOpeners() puts all of them into the table of openers.
 */
#include "GoodsOpeners.h"

#include "BatchGoodsLib.h"
#include "EditGoodsBuy.h"
#include "EditGoodsLib.h"
#include "GoodsImport.h"
#include "GoodsOpenings.h"
#include "GoodsSplitSetup.h"
#include "ManGoodsBuy.h"
#include "ManGoodsLib.h"
#include "ManProvider.h"
#include "Openings.h"
#include "QuickSBuyer.h"
#include "SaveConfirm.h"
#include "SearchGoodsBuy.h"
#include "ShowBuyGroup.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QPointer>

namespace qv::goods {

namespace {

// A goodsLibId of 0 or more opens that goods, a negative one starts a new goods under typeId. When
// the goods or the type list cannot be loaded, the dialog is deleted unshown and the caller gets a
// default result.
OpenGoodsEditor::Result openEditor(QWidget* parent, const OpenGoodsEditor& o)
{
    QPointer<TFEditGoodsLib> w = new TFEditGoodsLib(parent);
    if (o.goodsLibId >= 0) {
        if (!w->EditState(QString::number(o.goodsLibId), o.profitChk)) {
            delete w.data();
            return {};
        }
    } else {
        // an editor without its type list is not shown: the reason was
        if (w->loadFailed()) {
            delete w.data();
            return {};
        }
        w->setGoodsTypeId(o.typeId, o.profitChk);
        w->BB_addClick();
    }
    OpenGoodsEditor::Result r;
    r.saved = w->exec() == QDialog::Accepted;
    // The dialog may have been destroyed while exec() ran, for example together with its parent.
    // The QPointer is then null: the id is left at its default, and the delete below does nothing.
    if (w)
        r.goodsLibId = w->goodsLibId();
    delete w.data();
    return r;
}

// A given filter wins over search, so with both set just DoGoodsQuery runs; with neither, no query
// is started here. The boxes are filled before the search and the row is located after it.
OpenGoodsLibrary::Result openLibrary(QWidget* parent, const OpenGoodsLibrary& o)
{
    QPointer<TFManGoodsLib> w = new TFManGoodsLib(parent);
    w->setPicker(o.picker);
    if (o.singleRow)
        w->DisMultRows();
    if (o.showStockGroup)
        w->ShowStockGroup();
    w->presetBoxes(o.name, o.goodsNo, o.py);
    if (o.filter)
        w->DoGoodsQuery(*o.filter);
    else if (o.search)
        w->btnSearchClick();
    if (!o.locate.isEmpty())
        w->MyLocateRec(o.locate);
    OpenGoodsLibrary::Result r;
    r.picked = w->exec() == QDialog::Accepted;
    // The picked goods is copied out before the dialog is deleted; a cancelled picker leaves these
    // fields at their defaults.
    if (w && r.picked) {
        r.goodsLibId = w->pickedGoodsLibId();
        const TFManGoodsLib::Picked g = w->pickedGoods();
        r.goodsName = g.name;
        r.goodsNo = g.no;
        r.size = g.size;
    }
    delete w.data();
    return r;
}

// With append set a new bill is started and buyNo is ignored; otherwise buyNo must name the bill
// to show. False also covers a bill that could not be loaded.
OpenBuyBillEntry::Result openBuyBillEntry(QWidget* parent, const OpenBuyBillEntry& o)
{
    if (!o.append && o.buyNo.isEmpty())
        return false; // no bill named
    qv::ui::Modal<TFEditGoodsBuy> w(parent);
    if (o.append) {
        w->setWindowTitle(o.caption.isEmpty() ? QStringLiteral("商品入库登记") : o.caption);
        if (o.providerId >= 0)
            w->SetProviderId(QString::number(o.providerId));
        w->BuyAppend();
    } else {
        w->setWindowTitle(o.caption.isEmpty() ? QStringLiteral("查看入库登记单") : o.caption);
        if (!w->EditState(o.buyNo))
            return false; // the reason was shown; the bill closes unshown
    }
    w.exec();
    // The answer comes from stored(), not from the way the dialog was closed.
    return w && w->stored();
}

OpenBuyBillList::Result openBuyBillList(QWidget* parent, const OpenBuyBillList& o)
{
    qv::ui::Modal<TFManGoodsBuy> w(parent);
    if (!o.caption.isEmpty())
        w->setWindowTitle(o.caption);
    if (o.providerId >= 0)
        w->setProviderID(o.providerId);
    return w.exec();
}

// A filter replaces the goods id: when both are given, goodsLibId is not used.
OpenGoodsBuyDetail::Result openBuyDetail(QWidget* parent, const OpenGoodsBuyDetail& o)
{
    qv::ui::Modal<TFSearchGoodsBuy> w(parent);
    if (o.filter)
        w->setSql(*o.filter);
    else
        w->setGoodsLibId(o.goodsLibId);
    return w.exec();
}

} // namespace

void registerGoodsOpeners()
{
    registerOpener<OpenBuyBillList>(openBuyBillList);
    registerOpener<OpenGoodsBuyDetail>(openBuyDetail);
    registerOpener<OpenBuyGroup>([](QWidget* parent, const OpenBuyGroup& o) {
        qv::ui::Modal<TFShowBuyGroup> w(parent);
        w->DoGroupSql(o.filter);
        w.exec();
    });
    registerOpener<OpenGoodsLibrary>(openLibrary);
    registerOpener<OpenGoodsEditor>(openEditor);
    registerOpener<OpenProviderList>([](QWidget* parent, const OpenProviderList& o) {
        qv::ui::Modal<TFManProvider> w(parent);
        w->setPicker(o.picker);
        if (o.locate >= 0)
            w->MyLocateRec(QString::number(o.locate));
        OpenProviderList::Result r;
        r.changed = w.exec();
        // A negative id means no provider was picked, and the result keeps its default providerId.
        // This does not depend on changed, which comes from exec() alone.
        if (w && w->pickedProvider() >= 0)
            r.providerId = w->pickedProvider();
        return r;
    });
    registerOpener<OpenBuyBillEntry>(openBuyBillEntry);
    registerOpener<OpenSaveConfirm>([](QWidget* parent, const OpenSaveConfirm& o) {
        qv::ui::Modal<TFSaveConfirm> w(parent);
        w->setBuyOrPay(o.buyOrPay);
        w.exec();
    });
    registerOpener<OpenGoodsImport>([](QWidget* parent, const OpenGoodsImport&) {
        qv::ui::Modal<TFGoodsImport> w(parent);
        return w.exec();
    });
    registerOpener<OpenBatchGoodsLib>([](QWidget* parent, const OpenBatchGoodsLib& o) {
        qv::ui::Modal<TFBatchGoodsLib> w(parent);
        w->SetADOSql(o.typeId);
        return w.exec();
    });
    registerOpener<OpenGoodsSplitSetup>([](QWidget*, const OpenGoodsSplitSetup&) {
        // owned by the application, as the library has always opened it
        qv::ui::Modal<TFGoodsSplitSetup> w(nullptr);
        return w.exec();
    });
    registerOpener<OpenQuickProviderPicker>([](QWidget* parent, const OpenQuickProviderPicker&) {
        qv::ui::Modal<TFQuickSBuyer> w(parent);
        // The dialog runs first and is tested for existence afterwards; a cancelled or vanished
        // picker gives -1.
        if (!w.exec() || !w)
            return -1;
        return w->GetSelectID();
    });
}

} // namespace qv::goods
