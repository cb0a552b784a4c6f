#include "InputBox.h"
#include "ModalGuard.h"
#include "PasteGuard.h"

#include <QInputDialog>
#include <QLineEdit>

namespace qv {
namespace {
InputBoxResponder& inputBoxResponder()
{
    static InputBoxResponder r;
    return r;
}
} // namespace

QString inputBox(const QString& caption, const QString& prompt, const QString& initial, QWidget* parent,
                 int maxLength)
{
    // a box its window's closing ends, or that the code of a closed window asks, is cancelled
    ui::ModalScope scope(parent);
    if (scope.ended())
        return initial;
    if (inputBoxResponder()) {
        const std::optional<QString> r = inputBoxResponder()(InputBoxCall{caption, prompt, initial, false, maxLength});
        return r && !scope.ended() ? *r : initial;
    }
    QInputDialog d(parent);
    scope.shownIn(&d);
    d.setWindowTitle(caption);
    d.setLabelText(prompt);
    d.setTextValue(initial);
    if (maxLength > 0)
        if (auto* line = d.findChild<QLineEdit*>())
            ui::setLineBoxLimit(line, maxLength);
    d.setOkButtonText(QStringLiteral("确定"));
    d.setCancelButtonText(QStringLiteral("取消"));
    return d.exec() == QDialog::Accepted && !scope.ended() ? d.textValue() : initial;
}

std::optional<QString> passwordBox(const QString& caption, const QString& prompt, QWidget* parent)
{
    ui::ModalScope scope(parent);
    if (scope.ended())
        return std::nullopt;
    if (inputBoxResponder()) {
        std::optional<QString> r = inputBoxResponder()(InputBoxCall{caption, prompt, QString(), true});
        return scope.ended() ? std::nullopt : r;
    }
    QInputDialog d(parent);
    scope.shownIn(&d);
    d.setWindowTitle(caption);
    d.setLabelText(prompt);
    d.setTextEchoMode(QLineEdit::Password);
    d.setOkButtonText(QStringLiteral("确定(&O)"));
    d.setCancelButtonText(QStringLiteral("取消(&C)"));
    if (d.exec() != QDialog::Accepted || scope.ended())
        return std::nullopt;
    return d.textValue();
}

void setInputBoxResponder(InputBoxResponder r) { inputBoxResponder() = std::move(r); }
void clearInputBoxResponder() { inputBoxResponder() = nullptr; }

} // namespace qv
