#include "MySch.h"

#include <QCloseEvent>

TFMySch* FMySch = nullptr;

TFMySch::TFMySch(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FMySch"));
    setWindowTitle(QStringLiteral("日历"));
    if (!FMySch)
        FMySch = this;
}

TFMySch::~TFMySch()
{
    if (FMySch == this)
        FMySch = nullptr;
}

void TFMySch::closeEvent(QCloseEvent* e)
{
    // the close button only hides the window
    e->ignore();
    hide();
}
