#pragma once
// The button row of the customer settings dialogs: right-aligned, and no button
// takes Enter from the boxes above it.
#include <QHBoxLayout>
#include <QPushButton>

#include <initializer_list>

namespace qv::customers {

inline QHBoxLayout* rightButtonRow(std::initializer_list<QPushButton*> buttons)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton* b : buttons) {
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    return row;
}

} // namespace qv::customers
