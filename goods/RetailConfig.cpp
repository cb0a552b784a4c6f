/*
 * Keeps the retail settings in retailconfig.ini and the SMS text in a file beside it.
 * readRetailConfig turns the ini keys into a RetailConfig, and configKeys turns one back into a
 * flat list of keys and texts. saveRetailSettings compares four such lists under a lock file, so
 * that it writes only what the user changed and refuses when another user has changed the same
 * key. Small functions at the end read or write one switch or value without the rest.
 */
#include "RetailConfig.h"

#include "CodePage.h"
#include "IniFile.h"
#include "PrivateFiles.h"

#include <QFile>
#include <QLockFile>
#include <QRegularExpression>

#include <vector>

using namespace Qt::StringLiterals;

namespace qv::goods {

namespace {

const QString kRetail = u"RETAIL"_s;
const QString kWhole = u"WHOLE"_s;
const QString kOther = u"OTHER"_s;
const QString kSms = u"SMS"_s;
const QString kAdv = u"ADV"_s;
const QString kGoods = u"GOODS"_s;

// Yes/no values: any non-zero number is yes.
bool readYes(const IniFile& ini, const QString& section, const QString& key)
{
    return ini.readInteger(section, key, 0) != 0;
}

// A missing DefaultStyle key reads as -1, which keeps it apart from a stored 0.
SaleDefaults readDefaults(const IniFile& ini, const QString& section)
{
    return {ini.readString(section, u"send"_s), ini.readString(section, u"pay"_s),
            ini.readInteger(section, u"DefaultStyle"_s, -1)};
}

// Ties the two ini keys of a caption, its switch and its text, to the member holding them. Reading
// and writing both loop over kCaptions, so a further caption needs just one new entry there.
struct CaptionKey {
    const char* chk;
    const char* edt;
    CaptionSwitch RetailConfig::*member;
};
constexpr CaptionKey kCaptions[] = {
    {"CHKHOWSEND", "EDTHOWSEND", &RetailConfig::howSend},
    {"CHKHOWPAY", "EDTHOWPAY", &RetailConfig::howPay},
    {"CHKWHOSALE", "EDTWHOSALE", &RetailConfig::whoSale},
    {"CHKCONTRACTNO", "EDTCONTRACTNO", &RetailConfig::contractNo},
    {"CHKVOICEDATE", "EDTVOICEDATE", &RetailConfig::voiceDate},
};

} // namespace

// The file name is simply appended, so folder must already end with a separator.
QString retailConfigPath(const QString& folder) { return folder + u"retailconfig.ini"_s; }
QString smsTemplatePath(const QString& folder) { return folder + u"smstemplate.txt"_s; }

// A missing file or key gives the defaults named here: 2 for AmountDec, 0 for NameType, -1 for
// DefaultStyle, and no for the switches.
RetailConfig readRetailConfig(const QString& folder)
{
    const IniFile ini(retailConfigPath(folder));
    RetailConfig c;
    c.retail = readDefaults(ini, kRetail);
    c.whole = readDefaults(ini, kWhole);
    c.amountDec = ini.readInteger(kOther, u"AmountDec"_s, 2);
    c.profitChk = readYes(ini, kOther, u"ProfitChk"_s);
    c.defaultCustom = ini.readString(kOther, u"DefaultCustom"_s);
    c.isUseSms = readYes(ini, kSms, u"IsUseSms"_s);
    c.nameType = ini.readInteger(kSms, u"NameType"_s, 0);
    c.useTitle = readYes(ini, kAdv, u"CHKUSETITLE"_s);
    for (const CaptionKey& k : kCaptions) {
        (c.*k.member).on = readYes(ini, kAdv, QString::fromLatin1(k.chk));
        (c.*k.member).text = ini.readString(kAdv, QString::fromLatin1(k.edt));
    }
    c.inputIm = readYes(ini, kGoods, u"INPUTIM"_s);
    c.aboveChk = readYes(ini, kGoods, u"ABOVECHK"_s);
    return c;
}

namespace {

struct ConfigKey {
    QString section, key, value;
};

// Every key the settings window writes, with its value as written.
std::vector<ConfigKey> configKeys(const RetailConfig& c)
{
    std::vector<ConfigKey> out;
    const auto yes = [](bool b) { return b ? u"1"_s : u"0"_s; };
    for (const auto& [section, d] : {std::pair{kRetail, c.retail}, std::pair{kWhole, c.whole}}) {
        out.push_back({section, u"send"_s, d.send});
        out.push_back({section, u"pay"_s, d.pay});
        out.push_back({section, u"DefaultStyle"_s, QString::number(d.defaultStyle)});
    }
    out.push_back({kOther, u"AmountDec"_s, QString::number(c.amountDec)});
    out.push_back({kOther, u"ProfitChk"_s, yes(c.profitChk)});
    out.push_back({kOther, u"DefaultCustom"_s, c.defaultCustom});
    out.push_back({kSms, u"IsUseSms"_s, yes(c.isUseSms)});
    out.push_back({kSms, u"NameType"_s, QString::number(c.nameType)});
    out.push_back({kAdv, u"CHKUSETITLE"_s, yes(c.useTitle)});
    for (const CaptionKey& k : kCaptions) {
        out.push_back({kAdv, QString::fromLatin1(k.chk), yes((c.*k.member).on)});
        out.push_back({kAdv, QString::fromLatin1(k.edt), (c.*k.member).text});
    }
    return out;
}

// Writes the keys; false with the first that failed in error.
bool writeKeys(const QString& folder, const std::vector<ConfigKey>& keys, QString* error)
{
    IniFile ini(retailConfigPath(folder));
    for (const ConfigKey& k : keys)
        if (!ini.writeString(k.section, k.key, k.value)) {
            // The two-argument arg() fills both places in one pass, so a path that itself contains
            // "%2" is not altered.
            if (error)
                *error = u"无法写入 %1（%2）。"_s.arg(ini.fileName(), k.section + u'/' + k.key);
            return false;
        }
    return true;
}

} // namespace

bool writeRetailConfig(const QString& folder, const RetailConfig& c, QString* error)
{
    return writeKeys(folder, configKeys(c), error);
}

RetailSettings readRetailSettings(const QString& folder) { return {readRetailConfig(folder), readSmsTemplate(folder)}; }

const QString kStaleRetailText = u"零售设置已被其他用户修改，请重新打开后再修改。"_s;

// stored is what the files held when the window opened, shown is what its controls then displayed,
// and edited is what they hold now. Comparing edited with shown finds the user's changes, even
// where a control could not display the stored value exactly. Comparing the files with stored
// finds the changes of others.
SettingsSave saveRetailSettings(const QString& folder, const RetailSettings& stored, const RetailSettings& shown,
                                const RetailSettings& edited, QString* error)
{
    // the check and the writes of two counters never interleave
    QLockFile lock(retailConfigPath(folder) + u".lock"_s);
    // A lock left behind by a crashed program counts as stale after 30 seconds; a held one is
    // waited for up to 10 seconds. The destructor releases the lock on every return.
    lock.setStaleLockTime(30000);
    if (!lock.tryLock(10000)) {
        if (error)
            *error = u"无法锁定 %1。"_s.arg(retailConfigPath(folder));
        return SettingsSave::Failed;
    }
    // Must be read after the lock is taken, or another counter could still write between this
    // reading and the comparison.
    const RetailSettings now = readRetailSettings(folder);
    const std::vector<ConfigKey> was = configKeys(stored.config), seen = configKeys(shown.config),
                                 want = configKeys(edited.config), held = configKeys(now.config);
    std::vector<ConfigKey> changed;
    for (size_t i = 0; i < want.size(); ++i) {
        if (want[i].value == seen[i].value)
            continue; // not touched in the window
        // Say AmountDec was 2 and the user enters 3. If the file still has 2, the key is written;
        // if it now has 4, the save is refused. Had the user left it at 2, the 4 would stay and
        // other changes could still be saved.
        if (held[i].value != was[i].value)
            return SettingsSave::Stale;
        changed.push_back(want[i]);
    }
    const bool smsChanged = edited.smsTemplate != shown.smsTemplate;
    // All checks come before the first write, so Stale means this call has written nothing. It
    // leaves error unset; the text for it is kStaleRetailText.
    if (smsChanged && now.smsTemplate != stored.smsTemplate)
        return SettingsSave::Stale;
    // An empty list of changes succeeds as well, so a save without edits returns Saved.
    if (!writeKeys(folder, changed, error))
        return SettingsSave::Failed;
    if (smsChanged && !writeSmsTemplate(folder, edited.smsTemplate, error))
        return SettingsSave::Failed;
    return SettingsSave::Saved;
}

bool writeProfitChk(const QString& folder, bool on)
{
    return IniFile(retailConfigPath(folder)).writeBool(kOther, u"ProfitChk"_s, on);
}

bool writeAboveChk(const QString& folder, bool on)
{
    return IniFile(retailConfigPath(folder)).writeBool(kGoods, u"ABOVECHK"_s, on);
}

bool writeInputIm(const QString& folder, bool on)
{
    return IniFile(retailConfigPath(folder)).writeBool(kGoods, u"INPUTIM"_s, on);
}

int readAmountDec(const QString& folder)
{
    return IniFile(retailConfigPath(folder)).readInteger(kOther, u"AmountDec"_s, 2);
}

bool readProfitChk(const QString& folder) { return readYes(IniFile(retailConfigPath(folder)), kOther, u"ProfitChk"_s); }

QString readDefaultCustom(const QString& folder)
{
    return IniFile(retailConfigPath(folder)).readString(kOther, u"DefaultCustom"_s);
}

QString defaultSmsTemplate()
{
    return u"[称呼]您好，本次消费[金额]，获得积分[积分]，您目前积分[目前积分]。感谢惠顾！"_s;
}

// Differs from defaultSmsTemplate by also naming the goods bought, [产品明细]. readSmsTemplate never
// falls back to this one.
QString originalSmsTemplate()
{
    return u"[称呼]您好，本次消费[金额]，包括[产品明细]，获得积分[积分]，您目前积分[目前积分]。感谢惠顾！"_s;
}

// A missing or unreadable file gives the default text, but an existing empty file gives an empty
// text. Line breaks are dropped without a space in their place: "A\r\nB" becomes "AB".
QString readSmsTemplate(const QString& folder)
{
    QFile f(smsTemplatePath(folder));
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return defaultSmsTemplate();
    const QString text = fromCodePage(f.readAll());
    static const QRegularExpression breaks(u"\r\n|\r|\n"_s);
    return text.split(breaks).join(QString());
}

// The line end added here is removed again by readSmsTemplate, so a one-line text compares equal
// after being stored and read back, as the check in saveRetailSettings needs.
bool writeSmsTemplate(const QString& folder, const QString& text, QString* error)
{
    return writePrivateFile(smsTemplatePath(folder), toCodePage(text + u"\r\n"_s), error);
}

QStringList salutationTypes()
{
    return {u"仅姓名"_s,          u"姓名+职务"_s,      u"姓名+小姐或先生"_s, u"姓名+女士或先生"_s,
            u"姓+职务"_s,         u"姓+小姐或先生"_s,  u"姓+女士或先生"_s,   u"姓+姐或先生"_s};
}

} // namespace qv::goods
