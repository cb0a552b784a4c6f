/*
 * Turns a three-way answer into whether the window may close; save runs on yes alone and its
 * result decides.
 */
#include "SaveQuestion.h"

#include "MsgBox.h"

namespace qv {

bool mayCloseUnsaved(QWidget* parent, const QString& question, const std::function<bool()>& save)
{
    switch (messageBox(parent, question, QStringLiteral("提示"), MbIcon::Question, MbButtons::YesNoCancel)) {
    case MbResult::Yes: return save();
    case MbResult::No: return true;
    default: return false;
    }
}

} // namespace qv
