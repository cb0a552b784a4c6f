#pragma once
// "下载手机通讯录": fetches the contacts of the phone app over the WLAN, keeps them in
// zdownpb.xml and pbclientxml.xml, and opens the import into the customers
// ("TFImportNokiaPB") with them.
#include "PhoneContacts.h"

#include <QDialog>
#include <memory>

class TFDownFlexPB : public QDialog {
    Q_OBJECT
public:
    explicit TFDownFlexPB(QWidget* parent = nullptr);
    ~TFDownFlexPB() override;

    // The caller's integer: -1 at once; the chosen phone kind's index (0) once a
    // download was started, the window then closing with OK.
    void setSelectPointer(int* selectIndex);
    // The window's result: the chosen phone kind's index, -1 when no download started.
    int chosenKind() const { return m_chosen; }

private:
    void BB_startClick();
    void download();

    struct Controls;
    std::unique_ptr<Controls> d;
    int* m_select = nullptr;
    int m_chosen = -1;
};
