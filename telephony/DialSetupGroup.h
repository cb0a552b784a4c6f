#pragma once
// The settings group "设置" of the three dialing windows: the local area code,
// the four prefixes, the two wireless desk-phone boxes and the hidden default
// phone, with the key rules of the window it sits in, the change flag, and
// DialSetup.xml read and written as that window does.
#include "DialSetup.h"

#include <QGroupBox>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QValidator;

namespace qv::tel {

// The key rule of a dialing field as a validator: text holding a character the
// field does not take is refused, typed or pasted.
QValidator* dialKeys(DialWindow window, DialField field, QObject* parent);

class TDialSetupGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TDialSetupGroup(DialWindow window, QWidget* parent = nullptr);

    // A row of the window's own controls (its flags, its phone choice), above the note.
    void addRow(QWidget* left, QWidget* right = nullptr);

    // The fields as settings (the window's own two flags come from the window).
    DialSetup setup() const;
    // Fills the fields; the change flag stays as it was.
    void showSetup(const DialSetup& s);
    // DialSetup.xml into the fields (a missing file leaves them empty); the whole
    // setup read, for the window's own flags.
    DialSetup load(const QString& path = dialSetupFile());
    // Writes the file from the fields and the window's flags (in `flags`) and clears
    // the change flag; false when it could not be written.
    bool save(DialSetup flags, const QString& path = dialSetupFile());

    // Set by the user's edits and clicks, and by markChanged (a dial through another
    // WLAN phone); cleared when the window shows and after a save.
    bool changed() const { return m_changed; }
    void markChanged() { m_changed = true; }
    void clearChanged() { m_changed = false; }
    // A dial through phone over the WLAN: it becomes the hidden default phone, with the
    // change flag set, when it is another.
    void takeDialedMobile(const QString& phone);

    // The two wireless desk-phone boxes and the hidden default phone as they are now.
    bool cdmaDeskPhone() const;
    bool gsmDeskPhone() const;
    QString defaultMobile() const;

private:
    QLineEdit* edtLocalCode = nullptr;   // "本地电话区号"
    QLineEdit* edtOutLine = nullptr;     // "座机拨打外线先拨"
    QLineEdit* edtDeskLong = nullptr;    // "座机拨打长途电话先拨"
    QLineEdit* edtMobileLong = nullptr;  // "手机拨打长途电话先拨"
    QLineEdit* edtMobileLocal = nullptr; // "手机拨打本地电话先拨"
    QLineEdit* edtDefaultMobile = nullptr; // hidden: the WLAN phone of the last dial
    QCheckBox* chkCdma = nullptr;        // "CDMA无线固话"
    QCheckBox* chkGsm = nullptr;         // "GSM无线固话"
    QLabel* lblComma = nullptr;          // "提示：逗号延时1秒..."
    QLineEdit* field(const char* name, DialField kind);
    DialWindow m_window;
    QGridLayout* m_grid = nullptr;
    bool m_changed = false;
    bool m_filling = false;
};

} // namespace qv::tel
