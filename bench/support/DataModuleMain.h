#pragma once
// The main of benchmarks that measure windows and rules on the data module: a
// program folder in a temporary directory, the application offscreen, the data
// module on the database it makes from the template, the benchmark's data, then
// the benchmarks.
#include <QString>

#include <functional>

class QAbstractItemModel;
class TDM_ADOConn;

namespace qvbench {

// Runs the benchmarks after fill has made their data on the data module.
int runOnDataModule(int argc, char** argv, const std::function<void(TDM_ADOConn& dm)>& fill);

// The temporary directory of runOnDataModule (its program folder is home/ in it).
QString benchFolder();
// The program's database file there.
QString databasePath();

// The rows on screen of a shown list: painted once the events are processed, and
// the values of its first rows (at most 40) read.
void readFirstRows(const QAbstractItemModel& model);

} // namespace qvbench
