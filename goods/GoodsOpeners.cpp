#include "GoodsOpeners.h"

#include "EditGoodsLib.h"
#include "GoodsOpenings.h"
#include "ManProvider.h"
#include "Openings.h"
#include "QuickSBuyer.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QPointer>

namespace qv::goods {

namespace {

OpenGoodsEditor::Result openEditor(QWidget* parent, const OpenGoodsEditor& o)
{
    QPointer<TFEditGoodsLib> w = new TFEditGoodsLib(parent);
    if (o.goodsLibId >= 0) {
        w->EditState(QString::number(o.goodsLibId), o.profitChk);
    } else {
        w->setGoodsTypeId(o.typeId, o.profitChk);
        w->BB_addClick();
    }
    OpenGoodsEditor::Result r;
    r.saved = w->exec() == QDialog::Accepted;
    if (w)
        r.goodsLibId = w->goodsLibId();
    delete w.data();
    return r;
}

} // namespace

void registerGoodsOpeners()
{
    registerOpener<OpenGoodsEditor>(openEditor);
    registerOpener<OpenProviderList>([](QWidget* parent, const OpenProviderList& o) {
        qv::ui::Modal<TFManProvider> w(parent);
        if (o.locate >= 0)
            w->MyLocateRec(QString::number(o.locate));
        return w.exec();
    });
    registerOpener<OpenQuickProviderPicker>([](QWidget* parent, const OpenQuickProviderPicker&) {
        qv::ui::Modal<TFQuickSBuyer> w(parent);
        if (!w.exec() || !w)
            return -1;
        return w->GetSelectID();
    });
}

} // namespace qv::goods
