// The number grab's text step in a program of its own on an X server: the window in
// front, Ctrl+C (then Ctrl+A, Ctrl+C and a click) through the real XTest sender and
// the X clipboard. Prints what it took as JSON: noWindow, canSend, title, text,
// selection, the numbers found (city.xml given as the argument) and the clipboard after.
//   grab_driver CITY_XML
#include "CityTable.h"
#include "KeySender.h"
#include "NumberGrab.h"
#include "NumberGrabRules.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    qv::desktop::KeySender& keys = qv::desktop::keySender();
    const qv::tel::GrabbedText g = qv::tel::grabForegroundText(keys);
    QJsonArray numbers;
    if (args.size() > 1)
        for (const auto& n : qv::tel::findNumbers(g.text, qv::CityTable::load(args.at(1))))
            numbers.append(n.kind + u' ' + n.areaCode + u' ' + n.number);
    QJsonObject out{{QStringLiteral("noWindow"), g.noWindow},
                    {QStringLiteral("canSend"), keys.canSend()},
                    {QStringLiteral("title"), g.title},
                    {QStringLiteral("text"), g.text},
                    {QStringLiteral("selection"), g.selection},
                    {QStringLiteral("numbers"), numbers},
                    {QStringLiteral("clipboardAfter"), QGuiApplication::clipboard()->text()}};
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    return 0;
}
