#pragma once
// The communication settings: the one row of S_ComSetup, loaded by one function so
// that the data module and worker threads (on their own connections) read it alike.
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace qv {

struct ComSetup {
    QString comport;       // Comport: the mobile port
    int baudRate = 0;      // ComRate
    bool autoReceive = false; // IsAutoRecieve
    bool beepError = false;   // IsBeepError
    QString comport2;      // TelPort: the caller-ID port
    QString rate2;         // TelRate
    bool showTel = false;  // IsShowTel
    QString mobileType;    // userDefField2
    QString equip;         // PortType3
    QString cardCom;       // Comport2: the card reader port
    QString randCode;      // PortType4: the phone app's pairing code
    int faceNum = 0;       // faceNum
    QString disPreHeader;  // userDefField3
    QString autoLoadRecord; // userDefField4
    QString recordPath;    // userDefField5
    QString blueAddress;   // COMMEMO: the paired Bluetooth address

    bool operator==(const ComSetup&) const = default;
};

// The settings row; nullopt when the table has no row. Throws db::DbError.
std::optional<ComSetup> loadComSetup(const QSqlDatabase& db);

// Writes the columns the settings window edits (every field above but beepError,
// cardCom and faceNum) into the one row, or inserts the row when the table has
// none, in one transaction; the other columns keep their values. A baudRate of 0
// or less is stored as NULL (no rate chosen). Throws db::DbError.
void saveComSetup(const QSqlDatabase& db, const ComSetup& c);

// Makes the days-without-contact setting (userDefField1) a whole number, "60"
// when it is empty or not a number. Throws db::DbError when the write fails.
void normaliseContactDays(const QSqlDatabase& db);

} // namespace qv
