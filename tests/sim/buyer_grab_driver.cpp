// The order-page capture in a program of its own on an X server: the window in front
// copied through the real XTest sender and the X clipboard, read, and the boxes
// answered No (nothing is opened). Prints as JSON whether keys could be sent, the
// boxes' texts and the clipboard afterwards. The program folder ($QUORVIA_HOME) holds
// the template database.
//   buyer_grab_driver [--shot PNG]
// (--shot: the boxes are real ones; the screen is saved as PNG while the first is up,
// then it is answered by Escape, to look at them by eye)
#include "KeySender.h"
#include "MsgBox.h"
#include "TaobaoCapture.h"
#include "UnitDM.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TDM_ADOConn dm;
    if (!dm.create()) {
        std::fprintf(stderr, "%s\n", qPrintable(dm.lastError()));
        return 3;
    }
    QJsonArray boxes;
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QStringLiteral("--shot")) {
        const QString png = args.at(2);
        QTimer::singleShot(3000, [png] {
            QGuiApplication::primaryScreen()->grabWindow(0).save(png);
            if (QWidget* box = QApplication::activeModalWidget())
                box->close();
        });
    } else {
        qv::setMessageBoxResponder([&boxes](const qv::MessageBoxCall& c) {
            boxes.append(c.text);
            return c.buttons == qv::MbButtons::YesNo ? qv::MbResult::No : qv::MbResult::Ok;
        });
    }
    qv::customers::grabBuyerData(nullptr);
    const QJsonObject out{{QStringLiteral("canSend"), qv::desktop::keySender().canSend()},
                          {QStringLiteral("boxes"), boxes},
                          {QStringLiteral("clipboardAfter"), QGuiApplication::clipboard()->text()}};
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    return 0;
}
