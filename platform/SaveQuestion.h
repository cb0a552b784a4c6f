#pragma once
// The question of an editor that closes with typed data it has not saved.
#include <QString>
#include <functional>

class QWidget;

namespace qv {

// Asks question (yes/no/cancel, "提示"): yes runs save. True when the window may close:
// yes and save() stored, or no. Cancel, or a save that was refused or failed, keeps
// the window open with what was typed.
bool mayCloseUnsaved(QWidget* parent, const QString& question, const std::function<bool()>& save);

} // namespace qv
