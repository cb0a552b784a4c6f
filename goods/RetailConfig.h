#pragma once
// The shop's sale defaults beside the program: retailconfig.ini (retail and
// wholesale defaults, quantity decimals, the cost warning switch, the walk-in
// customer, the after-sale SMS switches, the caption replacements, the multi-pick
// switches) and smstemplate.txt (the after-sale SMS text). A missing file or key
// gives the default; yes/no values are written 1 and 0 and any non-zero number
// reads as yes.
#include <QString>
#include <QStringList>

namespace qv::goods {

// The defaults of one kind of sale (section RETAIL or WHOLE).
struct SaleDefaults {
    QString send;          // delivery way, at most 50 characters
    QString pay;           // payment way, at most 50 characters
    int defaultStyle = -1; // position in the bill style list; -1 none
};

// A caption that replaces a field caption of the sale windows (section ADV).
struct CaptionSwitch {
    bool on = false;
    QString text;
};

struct RetailConfig {
    SaleDefaults retail;
    SaleDefaults whole;
    int amountDec = 2;     // OTHER/AmountDec: 0, 2 or 3
    bool profitChk = false; // OTHER/ProfitChk: no question about a cost price of 0
    QString defaultCustom; // OTHER/DefaultCustom: the walk-in customer's CustomId
    bool isUseSms = false; // SMS/IsUseSms
    int nameType = 0;      // SMS/NameType, 0..7 (salutationTypes())
    bool useTitle = false; // ADV/CHKUSETITLE
    CaptionSwitch howSend, howPay, whoSale, contractNo, voiceDate; // ADV/CHK*, EDT*
    bool inputIm = false;  // GOODS/INPUTIM
    bool aboveChk = false; // GOODS/ABOVECHK
};

// The files in the program folder (path with trailing '/').
QString retailConfigPath(const QString& folder);
QString smsTemplatePath(const QString& folder);

RetailConfig readRetailConfig(const QString& folder);
// Writes every key of RETAIL, WHOLE, OTHER, SMS and ADV (not the multi-pick's
// GOODS). False with the reason in error when a key could not be written.
bool writeRetailConfig(const QString& folder, const RetailConfig& c, QString* error = nullptr);
// The settings window's save, for several counters sharing the program folder: the
// keys of RETAIL, WHOLE, OTHER, SMS and ADV and the SMS template whose values in
// edited differ from shown (what the window showed when it opened), each only while
// the file still holds what stored (the files as read when the window opened) held:
// another counter's change of another setting stays; a change of the same one writes
// nothing and the result is Stale (kStaleRetailText). One save at a time (a lock file
// beside retailconfig.ini). Failed with the reason in error when a file could not be
// written or the lock not taken.
struct RetailSettings {
    RetailConfig config;
    QString smsTemplate;
};
RetailSettings readRetailSettings(const QString& folder);
enum class SettingsSave { Saved, Stale, Failed };
extern const QString kStaleRetailText;
SettingsSave saveRetailSettings(const QString& folder, const RetailSettings& stored, const RetailSettings& shown,
                                const RetailSettings& edited, QString* error = nullptr);
// Single keys other windows keep themselves.
bool writeProfitChk(const QString& folder, bool on);
int readAmountDec(const QString& folder);
bool readProfitChk(const QString& folder);
QString readDefaultCustom(const QString& folder);
// The multi-pick's switches (GOODS/ABOVECHK, GOODS/INPUTIM), written when the user
// changes them in its window.
bool writeAboveChk(const QString& folder, bool on);
bool writeInputIm(const QString& folder, bool on);

// The template when smstemplate.txt is missing, and the one "恢复原始模板" restores
// (it also lists the goods).
QString defaultSmsTemplate();
QString originalSmsTemplate();
// smstemplate.txt with its lines joined, or defaultSmsTemplate() when missing.
QString readSmsTemplate(const QString& folder);
// Writes the text followed by a line break, in the system code page.
bool writeSmsTemplate(const QString& folder, const QString& text, QString* error = nullptr);

// The list "称呼类型" in the order of NameType.
QStringList salutationTypes();

} // namespace qv::goods
