#include "ComboKit.h"

#include <QComboBox>
#include <QLineEdit>

namespace qv::ui {

void makeEditable(QComboBox* combo)
{
    if (combo->isEditable())
        return;
    // setEditable would build the drop-down list first; its line edit, palette,
    // completer and focus policy are the same
    auto* edit = new QLineEdit(combo);
    edit->setPalette(combo->palette());
    combo->setLineEdit(edit);
}

} // namespace qv::ui
