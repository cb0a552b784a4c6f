#pragma once
// The dialing settings of DialSetup.xml, shared by the dialing window (TFDialUp), the
// single-number dialing window (TFOnlyDial) and the batch dialer (TFAutoDial), and the
// rules that turn a number into the desk line's and the mobile side's dial strings.
//
// DialSetup.xml (program folder, GB2312): root "拨号设置", first child "MyNode", under it
// one element per value. A flag is set only by the text "是". A missing file, root or
// "MyNode" leaves every value empty and every flag clear.
#include <QString>

#include <optional>

namespace qv::tel {

enum class DialWindow { DialUp, OnlyDial, AutoDial };

struct DialSetup {
    QString localAreaCode;      // 本地区号 (L)
    QString defaultMobile;      // 默认拨号手机: the WLAN phone of the last successful dial
    QString deskOutside;        // 座机拨打外线先拨 (O)
    QString deskLongDistance;   // 座机拨打长途电话先拨 (D)
    QString mobileLongDistance; // 手机拨打长途电话先拨 (M)
    QString mobileLocal;        // 手机拨打本地电话先拨 (Ml)
    bool cdmaDeskPhone = false; // 是否电信无线座机
    bool gsmDeskPhone = false;  // 是否GSM无线座机
    bool dialAutoRecord = false;  // 手机自动录音 (the dialing window's)
    bool dialAutoPlay = false;    // 自动放音 (the dialing window's)
    bool batchAutoRecord = false; // 自动拨号自动录音 (the batch dialer's)
    bool batchAutoPlay = false;   // 自动拨号自动放音 (the batch dialer's)

    bool operator==(const DialSetup&) const = default;
};

QString dialSetupFile(); // programFolder() + "DialSetup.xml"

// Every value the file holds. A file that is not well-formed reads as no file (and is logged).
DialSetup readDialSetup(const QString& path);
DialSetup dialSetupFromXml(const QByteArray& bytes);

// The file written anew by one window: the eight common values, then that window's own two
// flags (the dialing window's, the batch dialer's; the single-number window has none). The
// flags only another window writes are carried over from the file as it stands, so one
// window's save never clears another's. The file is replaced whole or not at all; false
// when it could not be written.
bool writeDialSetup(const QString& path, const DialSetup& setup, DialWindow window);
QByteArray dialSetupXml(const DialSetup& setup, DialWindow window, const DialSetup* carried);

// Keys of the settings group: the area code takes digits and ","; the prefixes and the
// hidden phone field take digits, ",", "*" and "#", except in the batch dialer, whose
// five fields take digits and "," only.
enum class DialField { AreaCode, Prefix };
bool dialFieldAccepts(DialWindow window, DialField field, QChar c);

// ^1[3-9]\d{9}$
bool isMobileNumber(const QString& number);

// Where a mobile number is registered, from the number-origin look-up.
struct MobileOrigin {
    QString city;
    QString areaCode;
};

struct DialStrings {
    std::optional<QString> desk;   // none: the window does not dial this number on the desk line
    std::optional<QString> mobile; // none: not dialed at all (the batch dialer's landline numbers)
    bool local = true;
    QString memo; // number + ":" + the origin's city when a mobile number is out of town
};

// The two dial strings of a number. areaCode is the customer's own area code in the
// dialing window, the one handed over by the number grab in the single-number window,
// and unused by the batch dialer; origin is the mobile number's origin when it was found.
DialStrings dialStrings(DialWindow window, const DialSetup& setup, const QString& number, const QString& areaCode,
                        const std::optional<MobileOrigin>& origin);

} // namespace qv::tel
