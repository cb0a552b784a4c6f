#pragma once
// Money: rounding to cents and the amount in Chinese capitals.
#include <QString>

namespace qv::money {

// Rounds to cents, halves away from zero. NaN, infinity and amounts beyond 64-bit
// cents come back unchanged.
double SSWR(double r);
// The amount in capitals ("壹佰贰拾叁圆肆角伍分"); empty for NaN or too many digits.
QString GetCmoney(double Outv);

} // namespace qv::money
