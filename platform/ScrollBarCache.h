#pragma once
// Scroll bars painted once per look. The Fusion style rasterizes a scroll bar's groove and
// handle anew at every paint, and the raster engine splits those fills over its worker
// threads: about half a millisecond a bar, most of it waiting for the workers. A bar that
// looks the same as before (same size, range, position, state and palette) is drawn from
// the picture made the last time instead. Other controls, and bars painted through a
// transform or with opacity, are drawn by the style underneath as they are.
#include <QCache>
#include <QPixmap>
#include <QProxyStyle>

namespace qv::ui {

class ScrollBarCacheStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Takes base (null: the platform's default style).
    explicit ScrollBarCacheStyle(QStyle* base = nullptr);

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;

    // Drops every picture kept: the next paint of each bar draws it anew.
    void forget() { m_bars.clear(); }
    // Pictures made and pictures reused so far (tests).
    int made() const { return m_made; }
    int reused() const { return m_reused; }

private:
    mutable QCache<QByteArray, QPixmap> m_bars; // cost: kilobytes of picture
    mutable int m_made = 0;
    mutable int m_reused = 0;
};

// Puts the scroll-bar cache over the application's style when that style is Fusion, whose
// bars draw nothing that moves on its own; any other style is left as it is.
void installScrollBarCache();

} // namespace qv::ui
