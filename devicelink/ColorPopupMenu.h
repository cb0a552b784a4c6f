#pragma once
// The colour menu: 16 colour items with a swatch and the colour's name, and a last
// item "定制..." that opens the colour dialog. A choice sets SelectedColor and fires
// selectColor.
#include <QColor>
#include <QMenu>

class TColorPopupMenu : public QMenu {
    Q_OBJECT
public:
    explicit TColorPopupMenu(QWidget* parent = nullptr);

    void setDisplayNames(bool on);
    void setDisplayCustom(bool on);
    void setChinese(bool on);
    QColor selectedColor() const { return m_selected; }
    QColor customColor() const { return m_custom; }
    // Chooses an item as a click does (index 16: the custom item).
    void chooseItem(int index);

signals:
    void selectColor(const QColor& color);

private:
    void rebuild();
    QIcon swatch(const QColor& c) const;
    bool m_names = true;
    bool m_customItem = true;
    bool m_chinese = true;
    int m_itemHeight = 16;
    QColor m_selected = Qt::black;
    QColor m_custom = Qt::white;
};
