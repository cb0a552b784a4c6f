#pragma once
// Message boxes of the whole program. Every window asks here, never QMessageBox
// directly, so that tests can install a responder that records and answers.
#include <QString>
#include <functional>

class QWidget;

namespace qv {

enum class MbIcon { None, Information, Warning, Question, Error };
enum class MbButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MbResult { Ok, Cancel, Yes, No };

struct MessageBoxCall {
    QString caption;
    QString text;
    MbIcon icon = MbIcon::None;
    MbButtons buttons = MbButtons::Ok;
};

using MessageBoxResponder = std::function<MbResult(const MessageBoxCall&)>;

// Shows a modal box; with a responder installed the responder answers instead.
MbResult messageBox(QWidget* parent, const QString& text, const QString& caption,
                    MbIcon icon = MbIcon::None, MbButtons buttons = MbButtons::Ok);

// The application title ("Brelvo客户管理系统"), the caption of boxes without icon.
// Kept here rather than as Qt's display name, which the X11 platform appends to
// every window caption.
QString applicationTitle();
void setApplicationTitle(const QString& title);

// Loads Qt's own Chinese texts for its standard dialogs and buttons.
void installChineseTranslations();

// A box without icon, captioned with the application title.
void showMessage(const QString& text, QWidget* parent = nullptr);

// The usual "提示" boxes.
void hintInfo(const QString& text, QWidget* parent = nullptr);
void hintWarning(const QString& text, QWidget* parent = nullptr);
void hintError(const QString& text, QWidget* parent = nullptr);
bool askYesNo(const QString& text, QWidget* parent = nullptr, const QString& caption = QStringLiteral("提示"));

void setMessageBoxResponder(MessageBoxResponder responder);
// When $QUORVIA_MSGBOX_LOG is set, every box is appended to that file (caption, tab,
// text with line breaks escaped) and answered from $QUORVIA_MSGBOX_ANSWERS, a comma
// list of ok/cancel/yes/no taken in order (then Ok, or No for yes/no boxes). Used to
// drive the program unattended.
void installEnvironmentResponder();
void clearMessageBoxResponder();

} // namespace qv
