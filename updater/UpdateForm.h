#pragma once
// The updater's window.
#include <QWidget>

class TUpdateForm : public QWidget {
    Q_OBJECT
public:
    explicit TUpdateForm(QWidget* parent = nullptr);
};
