#include "MoneyBox.h"
#include "BoxHint.h"

#include "WindowKit.h"

#include <QDoubleValidator>
#include <QLineEdit>
#include <QLocale>

using namespace Qt::StringLiterals;

namespace qv::ui {

namespace {

constexpr double kMoneyBoxMost = 1e12;

// The check of a money box: the plain decimal check, remembering why it last refused
// a text, so the box can say it.
class MoneyBoxCheck final : public QDoubleValidator {
public:
    MoneyBoxCheck(int decimals, QObject* parent) : QDoubleValidator(-kMoneyBoxMost, kMoneyBoxMost, decimals, parent)
    {
        setNotation(QDoubleValidator::StandardNotation);
        QLocale plain = QLocale::c();
        plain.setNumberOptions(QLocale::RejectGroupSeparator);
        setLocale(plain);
    }
    State validate(QString& input, int& pos) const override
    {
        const State s = QDoubleValidator::validate(input, pos);
        if (s == Invalid)
            m_refusal = moneyBoxRefusal(input, decimals());
        return s;
    }
    const QString& lastRefusal() const { return m_refusal; }

private:
    mutable QString m_refusal;
};

} // namespace

QLineEdit* makeMoneyBox(QWidget* parent, const char* name, int decimals)
{
    auto* box = make<QLineEdit>(parent, name);
    box->setAlignment(Qt::AlignRight);
    setMoneyDecimals(box, decimals);
    return box;
}

void setMoneyDecimals(QLineEdit* box, int decimals)
{
    auto* check = new MoneyBoxCheck(decimals, box);
    const QValidator* old = box->validator();
    box->setValidator(check);
    delete old; // and with it the old check's connection below
    QObject::connect(box, &QLineEdit::inputRejected, check,
                     [box, check] { showBoxHint(box, check->lastRefusal()); });
}

QString moneyBoxRefusal(const QString& text, int decimals)
{
    qsizetype points = 0, signs = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'.')
            ++points;
        else if (c == u'-' || c == u'+') {
            if (i != 0)
                ++signs;
        } else if (!(c >= u'0' && c <= u'9'))
            return u"只能输入数字、小数点和负号。"_s;
    }
    if (points > 1 || signs > 0)
        return u"只能输入数字、小数点和负号。"_s;
    const qsizetype point = text.indexOf(u'.');
    if (point >= 0 && text.size() - point - 1 > decimals)
        return decimals == 0 ? u"只能输入整数。"_s : u"最多 %1 位小数。"_s.arg(decimals);
    return u"超出范围（绝对值最大 1000000000000）。"_s;
}

std::optional<QVariant> moneyBoxValue(const QLineEdit* box)
{
    const QString t = box->text().trimmed();
    if (t.isEmpty())
        return QVariant();
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return QVariant(v);
}

} // namespace qv::ui
