#include "GoodsOpeners.h"

#include "EditGoodsLib.h"
#include "GoodsOpenings.h"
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

void registerGoodsOpeners() { registerOpener<OpenGoodsEditor>(openEditor); }

} // namespace qv::goods
