#include "UpdateForm.h"

#include <QLabel>
#include <QVBoxLayout>

TUpdateForm::TUpdateForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("UpdateForm"));
    setWindowTitle(QStringLiteral("Renovo"));
    auto* v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("软件升级"), this));
    resize(420, 200);
}
