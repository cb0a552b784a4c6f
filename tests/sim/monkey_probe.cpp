// The random-input test's eyes inside the program: preloaded into quorvia
// (LD_PRELOAD, with QVTEST_MONKEY_PROBE naming a local socket), it listens on that
// socket once the program's event loop runs and answers each line "list" with one
// line of JSON: the program's windows on the screen and the controls in them a user
// can click, in screen coordinates. It answers only while an event loop of the
// program runs (a box's and a menu's included), so an answer that does not come
// tells the driver that the program does not answer. It changes nothing in the
// program; the processes the program starts do not inherit it.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include <cstdlib>

namespace {

QJsonObject place(const QString& kind, const QWidget* w, const QRect& local, const QString& text)
{
    const QPoint at = w->mapToGlobal(local.topLeft());
    return QJsonObject{{QStringLiteral("kind"), kind},
                       {QStringLiteral("class"), QString::fromLatin1(w->metaObject()->className())},
                       {QStringLiteral("name"), w->objectName()},
                       {QStringLiteral("text"), text.left(40)},
                       {QStringLiteral("x"), at.x()},
                       {QStringLiteral("y"), at.y()},
                       {QStringLiteral("w"), local.width()},
                       {QStringLiteral("h"), local.height()}};
}

// The kind of a control the driver clicks or pastes into; empty: none of those.
QString kindOf(const QWidget* w)
{
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w))
        return QStringLiteral("text");
    if (const auto* combo = qobject_cast<const QComboBox*>(w))
        return combo->isEditable() ? QStringLiteral("text") : QStringLiteral("combo");
    if (qobject_cast<const QAbstractButton*>(w))
        return QStringLiteral("button");
    if (qobject_cast<const QAbstractItemView*>(w))
        return QStringLiteral("list");
    return {};
}

QString textOf(const QWidget* w)
{
    if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    if (const auto* l = qobject_cast<const QLineEdit*>(w))
        return l->text();
    return {};
}

// The controls of a window that a click reaches: shown, enabled, not hidden behind
// a scrolled-off part of their parent.
QJsonArray controlsOf(QWidget* window)
{
    QJsonArray out;
    if (auto* menu = qobject_cast<QMenu*>(window)) {
        for (QAction* a : menu->actions()) {
            if (a->isSeparator() || !a->isVisible() || !a->isEnabled())
                continue;
            const QRect r = menu->actionGeometry(a);
            if (r.isEmpty())
                continue;
            QJsonObject o = place(QStringLiteral("menuitem"), menu, r, a->text());
            o.insert(QStringLiteral("action"), a->objectName());
            out.append(o);
        }
        return out;
    }
    const QList<QWidget*> all = window->findChildren<QWidget*>();
    for (QWidget* w : all) {
        if (!w->isVisible() || !w->isEnabled() || w->visibleRegion().isEmpty() || w->window() != window)
            continue;
        if (auto* bar = qobject_cast<QMenuBar*>(w)) {
            for (QAction* a : bar->actions())
                if (a->isVisible() && a->isEnabled() && !bar->actionGeometry(a).isEmpty())
                    out.append(place(QStringLiteral("menubar"), bar, bar->actionGeometry(a), a->text()));
            continue;
        }
        if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->isTabEnabled(i) && tabs->isTabVisible(i))
                    out.append(place(QStringLiteral("tab"), tabs, tabs->tabRect(i), tabs->tabText(i)));
            continue;
        }
        QString kind = kindOf(w);
        // the text box of an editable combo box is the combo's; a multi-line box is
        // clicked in its viewport
        if (qobject_cast<QLineEdit*>(w) && qobject_cast<QComboBox*>(w->parentWidget()))
            continue;
        if (qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w))
            kind = QStringLiteral("text");
        if (kind.isEmpty())
            continue;
        const QRect shown = w->visibleRegion().boundingRect();
        out.append(place(kind, w, shown, textOf(w)));
    }
    return out;
}

QString describeWidget(const QWidget* w)
{
    if (!w)
        return {};
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName() + QLatin1Char(' ')
           + w->windowTitle();
}

// What a box says (its first words), for the driver's record of its actions.
QString windowText(const QWidget* w)
{
    const auto* box = qobject_cast<const QMessageBox*>(w);
    return box ? box->text().simplified().left(60) : QString();
}

QByteArray describe()
{
    QJsonArray windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || !w->windowHandle() || !w->windowHandle()->isExposed())
            continue;
        const QRect frame = w->geometry();
        windows.append(QJsonObject{{QStringLiteral("id"), QString::number(quint64(w->winId()))},
                                   {QStringLiteral("class"), QString::fromLatin1(w->metaObject()->className())},
                                   {QStringLiteral("name"), w->objectName()},
                                   {QStringLiteral("title"), w->windowTitle()},
                                   {QStringLiteral("text"), windowText(w)},
                                   {QStringLiteral("modal"), w->isModal()},
                                   {QStringLiteral("popup"), w->windowType() == Qt::Popup},
                                   {QStringLiteral("x"), frame.x()},
                                   {QStringLiteral("y"), frame.y()},
                                   {QStringLiteral("w"), frame.width()},
                                   {QStringLiteral("h"), frame.height()},
                                   {QStringLiteral("controls"), controlsOf(w)}});
    }
    const QJsonObject o{{QStringLiteral("modal"), describeWidget(QApplication::activeModalWidget())},
                        {QStringLiteral("popup"), describeWidget(QApplication::activePopupWidget())},
                        {QStringLiteral("active"), describeWidget(QApplication::activeWindow())},
                        {QStringLiteral("focus"), describeWidget(QApplication::focusWidget())},
                        {QStringLiteral("windows"), windows}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

void listen(const QString& path)
{
    auto* server = new QLocalServer(qApp);
    QLocalServer::removeServer(path);
    if (!server->listen(path))
        return;
    QObject::connect(server, &QLocalServer::newConnection, server, [server] {
        while (QLocalSocket* s = server->nextPendingConnection()) {
            QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            QObject::connect(s, &QLocalSocket::readyRead, s, [s] {
                while (s->canReadLine()) {
                    const QByteArray line = s->readLine().trimmed();
                    s->write(line == "list" ? describe() + '\n' : QByteArray("?\n"));
                }
                s->flush();
            });
        }
    });
}

void startProbe()
{
    const QByteArray path = qgetenv("QVTEST_MONKEY_PROBE");
    // the programs the program starts (the opener, the reader program) run without it
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("QVTEST_MONKEY_PROBE");
    if (path.isEmpty() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // once the application is whole and an event loop runs
    QTimer::singleShot(0, qApp, [p = QString::fromLocal8Bit(path)] { listen(p); });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
