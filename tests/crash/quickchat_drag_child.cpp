// The chat phrase window on a real X server: the phrase of a folder dragged out of
// the folder tree by the server's own pointer (xdotool through XTest) onto a drop
// target of this program. Prints "dropped <copy|move|link|none> <text>" when the text
// lands, "timeout" when nothing landed.
//     QUORVIA_HOME=<program folder> quickchat_drag_child <folder id>
#include "QuickChat.h"
#include "UnitDM.h"

#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <cstdio>

namespace {

const char* actionName(Qt::DropAction a)
{
    switch (a) {
    case Qt::CopyAction:
        return "copy";
    case Qt::MoveAction:
        return "move";
    case Qt::LinkAction:
        return "link";
    default:
        return "none";
    }
}

// Takes text as whatever the drag proposes, and says what came.
class DropTarget : public QLabel {
public:
    DropTarget() : QLabel(QStringLiteral("drop here"))
    {
        setAcceptDrops(true);
        setWindowFlag(Qt::FramelessWindowHint);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* e) override
    {
        if (e->mimeData()->hasText())
            e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* e) override { e->acceptProposedAction(); }
    void dropEvent(QDropEvent* e) override
    {
        e->acceptProposedAction();
        std::printf("dropped %s %s\n", actionName(e->dropAction()), e->mimeData()->text().toUtf8().constData());
        std::fflush(stdout);
        // the window's click after the drop runs once the drag has ended
        QTimer::singleShot(300, qApp, [] { QCoreApplication::exit(0); });
    }
};

bool waitExposed(QWidget* w)
{
    QElapsedTimer t;
    t.start();
    while (!(w->windowHandle() && w->windowHandle()->isExposed()) && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return w->windowHandle() && w->windowHandle()->isExposed();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    TDM_ADOConn dm;
    if (!dm.create()) {
        std::printf("error %s\n", dm.lastError().toUtf8().constData());
        return 3;
    }
    TFQuickChat* chat = TFQuickChat::showOne();
    chat->move(100, 100); // clear of the screen's edges, where the window docks
    chat->selectFolder(QString::fromLocal8Bit(argv[1]).toInt());
    DropTarget target;
    target.setGeometry(700, 450, 200, 120);
    target.show();
    if (!waitExposed(chat) || !waitExposed(&target)) {
        std::printf("error not shown\n");
        return 4;
    }
    auto* tree = chat->findChild<QTreeWidget*>(QStringLiteral("TV_chat"));
    if (!tree || !tree->currentItem()) {
        std::printf("error no folder\n");
        return 4;
    }
    const QPoint from = tree->viewport()->mapToGlobal(tree->visualItemRect(tree->currentItem()).center());
    const QPoint to = target.mapToGlobal(target.rect().center());
    auto pos = [](const QPoint& p) { return QStringList{QString::number(p.x()), QString::number(p.y())}; };
    // the pointer pressed on the folder, moved past the drag distance in steps, let go
    QStringList args{QStringLiteral("mousemove")};
    args << pos(from) << QStringLiteral("mousedown") << QStringLiteral("1") << QStringLiteral("sleep")
         << QStringLiteral("0.3");
    for (int i = 1; i <= 8; ++i) {
        args << QStringLiteral("mousemove") << pos(from + (to - from) * i / 8) << QStringLiteral("sleep")
             << QStringLiteral("0.15");
    }
    args << QStringLiteral("mouseup") << QStringLiteral("1");
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), args);
    QTimer::singleShot(20000, &app, [] {
        std::printf("timeout\n");
        std::fflush(stdout);
        QCoreApplication::exit(5);
    });
    const int rc = app.exec();
    xdotool.waitForFinished(3000);
    delete FQuickChat.data();
    return rc;
}
