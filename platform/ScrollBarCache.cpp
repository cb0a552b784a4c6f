/*
 * Draws scroll bars from kept pictures, keyed by the option values that shape their look.
 * drawComplexControl passes whatever it can't picture faithfully to the base style; otherwise it
 * looks up the key, and on a miss has the base style paint into a new pixmap, draws that and keeps
 * it. installScrollBarCache puts this style over Fusion.
 */
#include "ScrollBarCache.h"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QThread>
#include <QtMath>

namespace qv::ui {

namespace {
// A few windows' worth of bars; a list scrolled through makes a picture a position, and
// the oldest go first.
constexpr int kCacheKilobytes = 2048;

// Appends the value's raw bytes. Keys need no separators because the same fields follow in the
// same order with the same sizes.
template <typename T> void put(QByteArray& key, T v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); }
} // namespace

ScrollBarCacheStyle::ScrollBarCacheStyle(QStyle* base) : QProxyStyle(base) { m_bars.setMaxCost(kCacheKilobytes); }

void ScrollBarCacheStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                             QPainter* painter, const QWidget* widget) const
{
    const auto* bar = control == CC_ScrollBar ? qstyleoption_cast<const QStyleOptionSlider*>(option) : nullptr;
    const QRect r = bar ? bar->rect : QRect();
    // A plain shift is fine, but a kept picture would blur when scaled or turned.
    const bool plain = painter && painter->device() && !painter->transform().isScaling()
                       && !painter->transform().isRotating() && painter->opacity() >= 1.0
                       && painter->compositionMode() == QPainter::CompositionMode_SourceOver;
    // pictures are made and kept on the interface's thread only
    const bool uiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    if (!bar || !plain || !uiThread || r.isEmpty() || r.width() > 4096 || r.height() > 4096) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const qreal dpr = painter->device()->devicePixelRatio();
    // everything of the option that the bar's look depends on
    QByteArray key;
    key.reserve(96);
    // Only the size goes in, not the position, so equal bars in different places share a picture.
    put(key, r.width());
    put(key, r.height());
    put(key, int(bar->orientation));
    put(key, bar->minimum);
    put(key, bar->maximum);
    put(key, bar->sliderPosition);
    put(key, bar->sliderValue);
    put(key, bar->pageStep);
    put(key, bar->singleStep);
    put(key, bar->upsideDown);
    put(key, int(bar->state));
    put(key, int(bar->subControls));
    put(key, int(bar->activeSubControls));
    put(key, int(bar->direction));
    put(key, bar->palette.cacheKey());
    put(key, dpr);
    if (const QPixmap* kept = m_bars.object(key)) {
        ++m_reused;
        painter->drawPixmap(r.topLeft(), *kept);
        return;
    }
    // Rounded up so that no edge is cut: 17 wide at a ratio of 1.25 is 21.25, so 22 pixels.
    auto picture = std::make_unique<QPixmap>(QSize(qCeil(r.width() * dpr), qCeil(r.height() * dpr)));
    picture->setDevicePixelRatio(dpr);
    // A new pixmap's content is undefined, and what the style leaves unpainted must let the
    // background through.
    picture->fill(Qt::transparent);
    {
        QPainter p(picture.get());
        QStyleOptionSlider at = *bar;
        // The picture starts at 0,0; the bar's place in the widget comes back with r.topLeft()
        // when it is drawn.
        at.rect = QRect(QPoint(0, 0), r.size());
        QProxyStyle::drawComplexControl(control, &at, &p, widget);
    }
    painter->drawPixmap(r.topLeft(), *picture);
    ++m_made;
    // Four bytes a pixel: 16 by 800 costs 50, so about 40 such bars fit. Tiny pictures count as 1,
    // not 0.
    const int cost = qMax(1, int(qint64(picture->width()) * picture->height() * 4 / 1024));
    // Last, because the cache takes ownership and deletes at once a picture that costs more than
    // its whole limit.
    m_bars.insert(key, picture.release(), cost);
}

void installScrollBarCache()
{
    QStyle* current = QApplication::style();
    if (!current || qobject_cast<ScrollBarCacheStyle*>(current)
        || current->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        return;
    // A fresh base, since the proxy takes ownership of it while the current style belongs to the
    // application.
    if (QStyle* base = QStyleFactory::create(current->name()))
        QApplication::setStyle(new ScrollBarCacheStyle(base));
}

} // namespace qv::ui
