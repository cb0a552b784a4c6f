#include "MoneyBox.h"

#include "WindowKit.h"

#include <QDoubleValidator>
#include <QLineEdit>
#include <QLocale>

namespace qv::ui {

QLineEdit* makeMoneyBox(QWidget* parent, const char* name, int decimals)
{
    auto* box = make<QLineEdit>(parent, name);
    box->setAlignment(Qt::AlignRight);
    setMoneyDecimals(box, decimals);
    return box;
}

void setMoneyDecimals(QLineEdit* box, int decimals)
{
    auto* check = new QDoubleValidator(-1e12, 1e12, decimals, box);
    check->setNotation(QDoubleValidator::StandardNotation);
    QLocale plain = QLocale::c();
    plain.setNumberOptions(QLocale::RejectGroupSeparator);
    check->setLocale(plain);
    const QValidator* old = box->validator();
    box->setValidator(check);
    delete old;
}

} // namespace qv::ui
