#pragma once
// The goods-number box of the one-line editors (a stock-in line, a sale line): a
// number typed is looked up when Enter is pressed in the box or the box is left.
// One goods fills the line, none is said ("该货号不存在！"), several open the goods
// library on them to pick one; the box is left only with a goods on the line
// ("请重新选择商品！"). The editor keeps its own controls and fills the line itself.
#include "Report.h"

#include <QString>
#include <functional>

class QDialog;
class QEvent;
class QLineEdit;
class QObject;
class QWidget;

namespace qv {
struct OpenGoodsLibrary;
}

namespace qv::goods {

class GoodsNumberBox {
public:
    // put fills the line with a goods and says whether it could (it calls found()).
    // Leaving the box for closeButton or goodsButton looks nothing up.
    GoodsNumberBox(QDialog* editor, QLineEdit* box, QWidget* closeButton, QWidget* goodsButton, LogArea area,
                   std::function<bool(int goodsLibId)> put);

    // A new line looks its number up; a saved line's goods cannot change.
    void setAdding(bool adding) { m_adding = adding; }
    bool adding() const { return m_adding; }
    // A goods with that number fills the line now; lost(): the line has none.
    void found(const QString& goodsNo);
    void lost() { m_found = false; }
    bool hasGoods() const { return m_found; }

    // Looks the typed number up unless it was looked up already or a picker is filling the line.
    void lookUp();
    // The goods library as a picker; the goods picked fills the line.
    void pick(const OpenGoodsLibrary& open);
    // For the editor's event filter: Enter in the box and leaving it. True when the
    // event was taken (Enter without a goods keeps the focus in the box).
    bool filter(QObject* watched, QEvent* e);

private:
    QDialog* m_editor;
    QLineEdit* m_box;
    QWidget* m_close;
    QWidget* m_goods;
    LogArea m_area;
    std::function<bool(int)> m_put;
    bool m_adding = true;
    bool m_found = false;   // a goods is on the line
    bool m_filling = false; // a picker is filling the line
    QString m_lookedUp;     // the goods number last looked up
};

} // namespace qv::goods
