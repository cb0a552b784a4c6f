#include "MsgBox.h"

#include "ModalGuard.h"
#include "PrivateFiles.h"

#include <QApplication>
#include <memory>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTranslator>
#include <QMessageBox>
#include <QStringList>

namespace qv {
namespace {
QString& title()
{
    static QString t = QStringLiteral("Brelvo客户管理系统");
    return t;
}

MessageBoxResponder& messageBoxResponder()
{
    static MessageBoxResponder r;
    return r;
}

QMessageBox::Icon toQt(MbIcon icon)
{
    switch (icon) {
    case MbIcon::Information: return QMessageBox::Information;
    case MbIcon::Warning: return QMessageBox::Warning;
    case MbIcon::Question: return QMessageBox::Question;
    case MbIcon::Error: return QMessageBox::Critical;
    case MbIcon::None: break;
    }
    return QMessageBox::NoIcon;
}
} // namespace

MbResult messageBox(QWidget* parent, const QString& text, const QString& caption, MbIcon icon,
                    MbButtons buttons)
{
    MessageBoxCall call{caption, text, icon, buttons};
    // a box its window's closing ends, or that the code of a closed window asks, answers 取消
    ui::ModalScope scope(parent);
    if (scope.ended())
        return MbResult::Cancel;
    if (messageBoxResponder()) {
        const MbResult answer = messageBoxResponder()(call);
        return scope.ended() ? MbResult::Cancel : answer;
    }

    QMessageBox box(toQt(icon), caption, text, QMessageBox::NoButton, parent);
    switch (buttons) {
    case MbButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MbButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MbButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MbButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    // the program's own words on the buttons, whatever translations are installed
    const std::pair<QMessageBox::StandardButton, const char*> words[] = {
        {QMessageBox::Ok, "确定"}, {QMessageBox::Cancel, "取消"}, {QMessageBox::Yes, "是(&Y)"}, {QMessageBox::No, "否(&N)"}};
    for (const auto& [b, w] : words)
        if (QAbstractButton* button = box.button(b))
            button->setText(QString::fromUtf8(w));
    scope.shownIn(&box);
    const int answer = box.exec();
    if (scope.ended())
        return MbResult::Cancel;
    switch (answer) {
    case QMessageBox::Ok: return MbResult::Ok;
    case QMessageBox::Yes: return MbResult::Yes;
    case QMessageBox::No: return MbResult::No;
    default: return MbResult::Cancel;
    }
}

QString applicationTitle() { return title(); }
void setApplicationTitle(const QString& t) { title() = t; }

void installChineseTranslations()
{
    static QTranslator* qtbase = nullptr;
    if (qtbase)
        return;
    qtbase = new QTranslator(qApp);
    if (qtbase->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtbase);
}

void showMessage(const QString& text, QWidget* parent)
{
    messageBox(parent, text, applicationTitle(), MbIcon::None, MbButtons::Ok);
}

void hintInfo(const QString& text, QWidget* parent)
{
    messageBox(parent, text, QStringLiteral("提示"), MbIcon::Information);
}

void hintWarning(const QString& text, QWidget* parent)
{
    messageBox(parent, text, QStringLiteral("提示"), MbIcon::Warning);
}

void hintError(const QString& text, QWidget* parent)
{
    messageBox(parent, text, QStringLiteral("提示"), MbIcon::Error);
}

bool askYesNo(const QString& text, QWidget* parent, const QString& caption)
{
    return messageBox(parent, text, caption, MbIcon::Question, MbButtons::YesNo) == MbResult::Yes;
}

void setMessageBoxResponder(MessageBoxResponder r) { messageBoxResponder() = std::move(r); }
void clearMessageBoxResponder() { messageBoxResponder() = nullptr; }

void installEnvironmentResponder()
{
    const QString log = QString::fromLocal8Bit(qgetenv("QUORVIA_MSGBOX_LOG"));
    if (log.isEmpty())
        return;
    auto answers = std::make_shared<QStringList>(
        QString::fromLocal8Bit(qgetenv("QUORVIA_MSGBOX_ANSWERS")).split(QLatin1Char(','), Qt::SkipEmptyParts));
    setMessageBoxResponder([log, answers](const MessageBoxCall& c) {
        // A test harness's record of the boxes, at a path it named in the environment,
        // appended to line by line as the boxes come.
        QString text = c.text;
        text.replace(QLatin1Char('\r'), QStringLiteral("\\r")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        appendPrivateFile(log, (c.caption + QLatin1Char('\t') + text + QLatin1Char('\n')).toUtf8());
        if (!answers->isEmpty()) {
            const QString a = answers->takeFirst().trimmed().toLower();
            if (a == QLatin1String("yes")) return MbResult::Yes;
            if (a == QLatin1String("no")) return MbResult::No;
            if (a == QLatin1String("cancel")) return MbResult::Cancel;
            return MbResult::Ok;
        }
        return c.buttons == MbButtons::YesNo || c.buttons == MbButtons::YesNoCancel ? MbResult::No : MbResult::Ok;
    });
}

} // namespace qv
