#pragma once
// The generated shop the statistics benchmarks share: 100,000 customers, 200,000
// sales with 1,000,000 sale lines, 300,000 contact records, 300,000 sent SMS and
// 100,000 calls over the three years before kShopToday (fillShop), and the money of
// the shop (addShopMoney): the lines' amounts and cost prices, 5,000 goods, a
// receipt per sale, 100,000 payouts over 40 items and 20,000 other incomes.
#include <QDate>
#include <string>

struct sqlite3;

namespace qvbench {

inline const QDate kShopToday(2025, 7, 1);
inline const QDate kShopFirstDay(2022, 7, 2);

// "yyyy-MM-dd" of the day and the time text.
std::string dayText(const QDate& d, const char* time);
void fillShop(sqlite3* h);
void addShopMoney(sqlite3* h);

} // namespace qvbench
