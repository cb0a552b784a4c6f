#pragma once
// The input box of the whole program (a caption, a prompt, one line of text).
// Like the message boxes, tests install a responder that answers instead.
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace qv {

struct InputBoxCall {
    QString caption;
    QString prompt;
    QString initial;
    bool password = false; // the input is shown as "*"
    int maxLength = 0;     // the most characters the user may type; 0: no limit
};

// The text entered, or nothing when the box was cancelled.
using InputBoxResponder = std::function<std::optional<QString>(const InputBoxCall&)>;

// Asks for one line; a cancelled box gives the initial text, as the platform's
// InputBox does. maxLength: the most characters the user may bring the line to (the
// column it is saved to); 0: no limit. The initial text is shown whole.
QString inputBox(const QString& caption, const QString& prompt, const QString& initial, QWidget* parent = nullptr,
                 int maxLength = 0);

// Asks for a password: the input shown as "*", the buttons "确定(&O)" and "取消(&C)".
// Nothing when the box was cancelled, so that a cancel is told from an empty text.
// The responder gets the call with password set; its nothing is the cancel.
std::optional<QString> passwordBox(const QString& caption, const QString& prompt, QWidget* parent = nullptr);

void setInputBoxResponder(InputBoxResponder responder);
void clearInputBoxResponder();

} // namespace qv
