#pragma once
// The other program of a paste test or benchmark, once it offers what it was started to
// offer (on the clipboard, the selection or as a drag): says so on its standard output
// and keeps serving the X server's requests for the offer until its standard input
// closes. Qt only (no test framework), so the benchmarks use it too.
#include <QByteArray>
#include <QDrag>
#include <QEventLoop>
#include <QMimeData>
#include <QMouseEvent>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <unistd.h>

namespace qvtest {

// Prints said ("held" and what the starter needs to know) and runs an event loop until
// the standard input closes.
inline void holdUntilInputCloses(const QByteArray& said = QByteArrayLiteral("held"))
{
    std::printf("%s\n", said.constData());
    std::fflush(stdout);
    QEventLoop loop;
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &loop, [&] {
        char buf[64];
        if (::read(0, buf, sizeof buf) <= 0)
            loop.quit();
    });
    loop.exec();
}

// Shows a window at the place given, a press on which drags what offer makes, and holds
// it as above, saying "held <window id>" once the window is shown.
inline void holdDragSource(const std::function<QMimeData*()>& offer, const QRect& place)
{
    class Source : public QWidget {
    public:
        explicit Source(const std::function<QMimeData*()>& make) : m_make(make) {}

    protected:
        void mousePressEvent(QMouseEvent* e) override
        {
            if (e->button() != Qt::LeftButton)
                return;
            auto* drag = new QDrag(this);
            drag->setMimeData(m_make());
            drag->exec(Qt::CopyAction);
        }

    private:
        std::function<QMimeData*()> m_make;
    } source(offer);
    source.setWindowTitle(QStringLiteral("拖动源"));
    source.setGeometry(place);
    source.show();
    QEventLoop shown;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &shown, [&] {
        if (source.windowHandle() && source.windowHandle()->isExposed())
            shown.quit();
    });
    poll.start(5);
    shown.exec();
    holdUntilInputCloses("held " + QByteArray::number(quint64(source.winId())));
}

} // namespace qvtest
