/*
 * Turns a typed goods number into a goods on the editor's line. The editor passes its events to
 * filter(), which starts lookUp(); one match goes straight to the m_put callback, several go
 * through pick() first. The callback reports back through found(), and filter() then reads m_found
 * to decide whether the box may be left.
 */
#include "GoodsNumberBox.h"

#include "Db.h"
#include "GoodsBuyRules.h"
#include "GoodsFilter.h"
#include "GoodsOpenings.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "WindowOpeners.h"

#include <QDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace qv::goods {

GoodsNumberBox::GoodsNumberBox(QDialog* editor, QLineEdit* box, QWidget* closeButton, QWidget* goodsButton,
                               LogArea area, std::function<bool(int)> put)
    : m_editor(editor), m_box(box), m_close(closeButton), m_goods(goodsButton), m_area(area), m_put(std::move(put))
{
}

void GoodsNumberBox::found(const QString& goodsNo)
{
    m_found = true;
    m_lookedUp = goodsNo;
}

void GoodsNumberBox::pick(const OpenGoodsLibrary& open)
{
    int picked = -1;
    {
        // While the picker is open the box can lose focus; the flag keeps that from starting a
        // second lookup. It is released before m_put runs.
        const QScopedValueRollback filling(m_filling, true);
        OpenGoodsLibrary picker = open;
        picker.picker = true;
        const auto r = openWindow(picker, m_editor);
        if (r.picked)
            picked = r.goodsLibId;
    }
    if (picked >= 0)
        m_put(picked);
}

void GoodsNumberBox::lookUp()
{
    const QString t = m_box->text().trimmed();
    if (m_filling || !m_adding || t == m_lookedUp)
        return;
    // Noted before the query, so an unknown number is not searched and reported again on the next
    // Enter.
    m_lookedUp = t;
    if (t.isEmpty()) {
        m_found = false;
        return;
    }
    try {
        GoodsFilter exact;
        exact.exactNo = t;
        const QList<int> ids = goodsIds(programDb(), exact);
        if (ids.size() == 1) {
            m_put(ids.first());
        } else if (ids.isEmpty()) {
            m_found = false;
            hintWarning(u"该货号不存在！"_s, m_editor);
        } else {
            pick(OpenGoodsLibrary{.filter = exact, .singleRow = true});
        }
    } catch (const db::DbError& e) {
        reportError(m_area, m_editor, u"无法查找商品。"_s, e);
    }
}

bool GoodsNumberBox::filter(QObject* watched, QEvent* e)
{
    if (watched != m_box || !m_adding || !m_box->isEnabled())
        return false;
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            lookUp();
            if (!m_found) {
                hintWarning(u"请重新选择商品！"_s, m_editor);
                m_box->setFocus();
                return true;
            }
        }
    } else if (e->type() == QEvent::FocusOut && m_editor->isVisible()) {
        // Switching to another window or opening a popup menu is not leaving the box.
        const auto reason = static_cast<QFocusEvent*>(e)->reason();
        const QWidget* next = m_editor->focusWidget();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && !m_filling &&
            next != m_close && next != m_goods) {
            lookUp();
            if (!m_found) {
                QLineEdit* box = m_box;
                // Focus is still moving during this event, so it is put back from the event loop;
                // a box destroyed by then cancels the call.
                QTimer::singleShot(0, box, [box] { box->setFocus(); });
                hintWarning(u"请重新选择商品！"_s, m_editor);
            }
        }
    }
    return false;
}

} // namespace qv::goods
