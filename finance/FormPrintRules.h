#pragma once
// The rules of the three printed forms, below their windows: the envelope queue's
// list and the envelope's fields, the waybill's fields, sender file, template list
// and template delete, the cheque's fields. Plain functions; they show nothing.
// Paths are the program folder's own (qv::programFolder()).
#include "PrintRender.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qv::finance {

// ---- envelopes ----

// 信封/信封模板.dot in the program folder.
QString envelopeTemplatePath();

// The salutation choice "称呼类型：".
enum class Salutation { None, Position, MissOrMister };
QStringList salutationChoices(); // "无称呼", "职位", "小姐或先生"
// The salutation of a customer: the position, or "先生"/"小姐" by the sex "男"/"女"
// (nothing for any other sex), or nothing.
QString salutationFor(Salutation kind, const QString& position, const QString& sex);

// The queue list of the envelope window (the grid's statement): every queued row
// with its customer, the directory's name beside it when there is one.
QString envelopeListSql();
// True when an address counts as missing (empty after trimming): such rows are red.
bool isBlankAddress(const QString& address);

struct EnvelopeRow {
    qint64 queueId = 0;
    int customId = -1;
    QString name{}, sex{}, position{}, company{}, address{}, postCode{}, mobile{};
};
// Every queued row in the order queued, also those of customers in no directory.
std::vector<EnvelopeRow> readEnvelopeQueue(const QSqlDatabase& db);
// The six fields of one envelope.
print::FormValues envelopeValues(const EnvelopeRow& row, Salutation kind);

// ---- courier waybills ----

// One of the waybill's sixteen boxes: its control, its field in the forms, its
// label, and for the sender's eight its element in Shipper.xml.
struct ExpressField {
    const char* control;
    const char* field;
    const char* label;
    const char* element; // nullptr for the receiver's
};
const std::vector<ExpressField>& expressFields();
// The sender's eight values, in Shipper.xml's order.
using ShipperValues = QStringList;

// 快递单/ in the program folder (with trailing '/'), Shipper.xml, ExpressD.ini.
QString expressFolder();
QString shipperPath();
QString expressIniPath();

// The templates of the folder: file names of its .dot files, sorted.
QStringList expressTemplates(const QString& folder);
// The template last chosen (ExpressD.ini [Section1] Express); writing it at once.
QString chosenExpressTemplate();
bool setChosenExpressTemplate(const QString& name);

// Reads Shipper.xml (root 发件人信息, its first child MyNode): the eight values, empty
// when the file is missing or is not such a file.
ShipperValues readShipper(const QString& path);
// Writes Shipper.xml (GB2312) through a save file: a failed write keeps the old file
// and gives false with the reason in error.
bool writeShipper(const QString& path, const ShipperValues& values, QString* error = nullptr);

// The longest receiver phone that fits the form.
constexpr int kMaxReceiverPhone = 30;
bool receiverPhoneTooLong(const QString& phone);

// The preview's caption: the template's name without its extension.
QString expressCaption(const QString& templateName);

enum class TemplateDelete { Missing, Deleted, Failed, NotAllowed };
// Deletes a template by a name the list shows: only a plain file name among
// listed, inside folder; anything else is NotAllowed and touches nothing.
TemplateDelete deleteExpressTemplate(const QString& folder, const QString& name, const QStringList& listed);

// ---- cheques ----

// 支票模板.dot and primarycheck.dot in the program folder.
QString chequeTemplatePath();
QString chequeOriginalPath();
// Copies primarycheck.dot to 支票模板.dot when the latter is missing (never
// overwriting). False with the reason when it is missing and cannot be made.
bool ensureChequeTemplate(QString* error = nullptr);

// What the cheque window holds.
struct ChequeInput {
    QString amountText{}; // as the amount box shows it
    QDate date{};
    QString payee{}, purpose{};
};
// The amount as the box shows it: "￥0.00".
QString chequeAmountText(double amount);
// The twelve fields in the form's order (dxy, dxr, skr, dxn, rmbdx, rmbxx, yt, yt1,
// skr1, year, month, day); nullopt when the amount is refused.
std::optional<std::vector<std::pair<QString, QString>>> chequeFields(const ChequeInput& in);
print::FormValues asFormValues(const std::vector<std::pair<QString, QString>>& fields);

} // namespace qv::finance
