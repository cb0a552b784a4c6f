#pragma once
// Money: rounding to cents and the amount in Chinese capitals.
#include <QDate>
#include <QString>
#include <QVariant>

#include <optional>

namespace qv::money {

// Rounds to cents, halves away from zero. NaN, infinity and amounts beyond 64-bit
// cents come back unchanged.
double SSWR(double r);

// What a money, quantity, price, fee or points value that a save writes may be: a
// finite number within ±kMaxShownValue, the most the money boxes and the grids show.
inline constexpr double kMaxShownValue = 1e12;
bool outOfShownRange(double v);
// The refusal of such a value: "<field>超出范围，不能保存（绝对值最大 1000000000000）！"
QString outOfRangeText(const QString& field);
// Every save that stores such a value refuses one out of range before it writes:
// db::RefusedValueError with outOfRangeText(field). An amount as a record holds it
// may be empty (null), which passes; one that reads as no number is refused too.
void refuseOutOfShownRange(double v, const QString& field);
void refuseOutOfShownRange(const QVariant& v, const QString& field);
// The amount in capitals ("壹佰贰拾叁圆肆角伍分"); empty for NaN or too many digits.
QString GetCmoney(double Outv);

// The most integer digits a cheque amount may have (the cheque's places run to
// 万亿).
constexpr int kChequeIntegerDigits = 13;

// The amount a cheque's amount box holds: its text without a leading "￥" and
// thousands commas; empty is 0. nullopt when that is no number.
std::optional<double> chequeBoxAmount(const QString& boxText);

// The amount of a cheque's amount box in capitals ("壹佰元零伍角", "壹亿元整"). The
// box's text may carry a leading "￥" and thousands commas; empty is 0 ("零元整").
// An amount below one yuan starts at its first non-zero digit ("伍角"). nullopt when
// the text is no number or its integer part has more than kChequeIntegerDigits
// digits.
std::optional<QString> chequeCapitals(const QString& boxText);

// The date in capitals as a cheque writes it: the year digit by digit ("贰零贰肆"),
// month and day with a leading "零" below 10 and for 10, 20, 30 ("零贰", "零壹拾",
// "壹拾壹", "贰拾壹").
QString yearCapitals(int year);
QString monthDayCapitals(int n);

} // namespace qv::money
