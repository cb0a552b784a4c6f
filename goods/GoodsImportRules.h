#pragma once
// The goods import below its window: the 14 goods fields a sheet column can be paired
// with, the titles chosen after a sheet is loaded, the checks before the import, the
// check of every row and the write of all rows in one transaction.
#include "SheetTable.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace qv::goods {

struct GoodsImportField {
    QString box;    // the caption of its pairing box
    QString column; // the S_GoodsLib column
    QString type;   // "字符", "数字" or "日期"
    int len = 0;    // text: the most UTF-16 code units
};
// The 14 fields in their order; the first four must be paired.
const std::vector<GoodsImportField>& goodsImportFields();
inline constexpr int kGoodsImportFieldCount = 14;
// The text of an unpaired box.
QString unpairedText(); // "空"

// One sheet title per field (an empty text: unpaired), index as goodsImportFields().
using GoodsPairing = QStringList;

// The titles chosen after a sheet is loaded: each box its own title when the sheet
// has it; the name "品名规格" before "产品名称", the purchase price "进货单价", else
// "库存单价". A title missing leaves its box unpaired.
GoodsPairing presetPairing(const QStringList& titles);
// The number of paired fields.
int pairedCount(const GoodsPairing& p);

// The checks before anything is asked, in their order.
struct ImportStart {
    bool sheetLoaded = false; // a workbook was read
    int rows = 0, columns = 0;
    int typeId = -1;          // the chosen goods type, -1 for none
};
enum class ImportRefusal { None, NoWorkbook, NoData, NoType, NoName, NoNumber, NoUnit, NoPrice };
ImportRefusal checkImportStart(const ImportStart& s, const GoodsPairing& p);
QString importRefusalText(ImportRefusal r);
// "Excel文件共C列，而您选择与系统对\r\n\r\n应的字段是W个，继续吗？"
QString columnCountQuestion(int columns, int paired);
// "确实要将Excel文件中的W列导入到目录"<type>"中去吗？"
QString importQuestion(int paired, const QString& typeName);

// A date or date and time as the user writes it (the short date and time formats of
// the settings) or as a sheet shows it (yyyy-MM-dd[ HH:mm:ss]); nothing when it is none.
std::optional<QDateTime> readImportDate(const QString& text);

struct GoodsImportCheck {
    QStringList errors; // per faulty row "第n行：" (its row in the sheet) and its errors
    int removed = 0;    // rows without name, number and unit, dropped from the table
};
// Checks every row (the last row first) and drops the empty ones from the table.
GoodsImportCheck checkGoodsRows(sheet::SheetTable& table, const GoodsPairing& p);

// Appends every row of the checked table as a new goods of the type: texts trimmed,
// numbers as numbers, dates in the stored form; one transaction, one prepared
// statement, so a failure leaves no goods written. Returns the rows written; throws
// db::DbError.
int importGoods(const QSqlDatabase& db, const sheet::SheetTable& table, const GoodsPairing& p, int typeId);

} // namespace qv::goods
