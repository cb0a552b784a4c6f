/*
 * Builds a popup menu of colour swatches and turns a chosen item into the selectColor signal. The
 * display setters store their flag and rebuild the item list, so action pointers taken earlier
 * must not be kept. Clicks and direct callers meet in chooseItem, which stores the choice before
 * it emits, so a connected slot already reads the new colour from selectedColor.
 */
#include "ColorPopupMenu.h"

#include "ChatRules.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

using namespace Qt::StringLiterals;

TColorPopupMenu::TColorPopupMenu(QWidget* parent) : QMenu(parent)
{
    setObjectName(u"PM_color"_s);
    rebuild();
}

void TColorPopupMenu::setDisplayNames(bool on)
{
    m_names = on;
    rebuild();
}

void TColorPopupMenu::setDisplayCustom(bool on)
{
    m_customItem = on;
    rebuild();
}

void TColorPopupMenu::setChinese(bool on)
{
    m_chinese = on;
    rebuild();
}

QIcon TColorPopupMenu::swatch(const QColor& c) const
{
    // the swatch 2 pixels inside the item, 24 wide beside a name
    const int width = m_names ? 24 : 56;
    QPixmap p(width, m_itemHeight);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setPen(Qt::black);
    painter.setBrush(c);
    // The 5 is two pixels of margin on both sides plus one for the pen, which draws past the
    // rectangle: at width 24 the frame covers x 2 to 21.
    painter.drawRect(QRect(2, 2, width - 5, m_itemHeight - 5));
    return QIcon(p);
}

void TColorPopupMenu::rebuild()
{
    clear();
    setStyleSheet(u"QMenu::item { min-width: 60px; }"_s);
    const auto& colors = qv::chat::menuColors();
    for (int i = 0; i < colors.size(); ++i) {
        const auto& c = colors[i];
        QAction* a = addAction(swatch(c.color), m_names ? (m_chinese ? c.chinese : c.english) : QString());
        a->setObjectName(u"N_color%1"_s.arg(i));
        connect(a, &QAction::triggered, this, [this, i] { chooseItem(i); });
    }
    if (m_customItem) {
        QAction* a = addAction(swatch(m_custom), qv::chat::customItemText(m_chinese));
        a->setObjectName(u"N_customColor"_s);
        connect(a, &QAction::triggered, this, [this] { chooseItem(16); });
    }
}

void TColorPopupMenu::chooseItem(int index)
{
    const auto& colors = qv::chat::menuColors();
    if (index >= 0 && index < colors.size()) {
        m_selected = colors[index].color;
        emit selectColor(m_selected);
        return;
    }
    // An index outside the colour table lands here, 16 included. Cancelling gives an invalid
    // colour, and then nothing changes and nothing is emitted.
    const QColor c = QColorDialog::getColor(m_custom, parentWidget(), QString());
    if (!c.isValid())
        return;
    m_custom = c;
    m_selected = c;
    rebuild();
    emit selectColor(m_selected);
}
