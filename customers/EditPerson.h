#pragma once
// The customer editor: the one window in which a customer record is created,
// viewed and changed. The upper tabs (PC_editPerson) hold the record's fields, the
// lower tabs (pgcOther) what hangs off the customer, the column of buttons at the
// right saves, closes and adds.
//
// Openers create it, call EditState (existing customer) or BB_appendClick (new
// one, after presetting fields), then show it; it frees itself when closed and
// its result is QDialog::Accepted when at least one save succeeded in it.
#include "CustomerRecord.h"
#include "ComboKit.h"

#include <QComboBox>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

namespace qv {
struct ChangeBatch;
}
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStandardItemModel;
class QTabWidget;
class QTimer;
class QTreeView;
class TEditPersonSideLists;
namespace qv::ui {
class DateBox;
}

// The drop-down directory tree (E_className): any directory can be chosen, parents
// included; with none chosen it shows "请选择目录". A choice is heard through the kit
// (qv::ui::onValueChanged), however it was made.
class TDirTreeBox : public qv::ui::TreeDropBox {
    Q_OBJECT
public:
    explicit TDirTreeBox(QWidget* parent = nullptr);
    void setDirectories(const QList<qv::customers::Directory>& dirs);
    // Shows the directory with that id; false (showing "请选择目录") when there is none.
    bool selectId(int classId);
    // The id of the directory shown; 0 when none.
    int selectedId() const;
    // The text shown: the directory's name or "请选择目录".
    QString text() const;
    static QString noneText();

private:
    QStandardItemModel* m_model;
};

class TFEditPerson : public QDialog {
    Q_OBJECT
    // the number of the call the editor was opened for: the device link finds the
    // open editor of a number by it
    Q_PROPERTY(QString incallNum READ getIncallNum)
public:
    explicit TFEditPerson(QWidget* parent = nullptr);
    ~TFEditPerson() override;

    // Opens an existing customer. False when the record could not be read (the
    // reason was shown) or is gone: the opener closes the window then, an empty
    // editor is never left open.
    bool EditState(const QString& customid);
    // True when the window's own lists (customer types, directories) could not be
    // read; the reason was shown, and the opener closes the window.
    bool loadFailed() const { return m_loadFailed; }
    // Prepares a new record ("新增(&A)"); false when the user kept the changes
    // unsaved (or their save failed).
    bool BB_appendClick();
    // Stores the record; true when it is stored or nothing needed storing.
    bool SaveRecord();

    // How an opener shows it (customers/CustomerOpeners.cpp).
    // A new record prepared by its opener: "新增(&A)" hidden.
    void startNewRecord();
    // "新增(&A)" hidden on a new record an opener prepared itself (AppendTaobaoData).
    void hideAppend();
    // Opened from a contact record to look at the customer: no adding and no
    // changes of its contact records.
    void setLookOnly();
    // The mobile number stays as preset: its field disabled and greyed.
    void lockMobileNumber();
    // The upper tab and the side lists' tab shown; -1 keeps the one there.
    void showPages(int upper, int lower);
    // A save in this editor moved the customer to another directory.
    bool directoryChanged() const { return m_directoryChanged; }

    // A further contact of the company of the editor that opened it: the company stays as
    // that editor has it (its field and "单位列表" disabled); withoutContactsPage: the page
    // of the company's other contacts is hidden too.
    void keepCompany(bool withoutContactsPage);
    // Presets of openers (a further contact of a known company).
    void setCompany(const QString& sAreaCode, const QString& sProvince, const QString& sCity,
                    const QString& sPostCode, const QString& sCompanyName, const QString& sAddress,
                    const QString& sWeb);
    // Sets one field of the record shown by its S_CustomInfo column name
    // (customName, MobileNo, MobileType, ContactTel, userDefField3, CustomNo, CompanyAddress,
    // LastTraceDate, AlarmDate ...); a preset, not a change of the user.
    bool setFieldValue(const QString& column, const QVariant& value);
    // Shows the directory with that id in E_className and E_nodeId (the opener's
    // default directory); a new record takes it as its nodeId.
    void setDirectory(int classId);
    // The same for a directory that is in the tree; false (nothing changed) when
    // there is none with that id.
    bool selectDirectory(int classId);

    void setTelChanged() { FTelChanged = true; }
    void setMobileChanged() { FMobileChanged = true; }
    void SetDialDefault() { Fdialupdeafult = true; }
    void setIncallNum(const QString& telNum) { FIncallNum = telNum; }
    QString getIncallNum() const { return FIncallNum; }

    int customId() const { return FCustomId; }
    QString customName() const { return FCustomName; }
    QString editMode() const { return FEditMode; }
    // True when the user changed something not yet saved.
    bool isModified() const { return m_modified; }
    // The record as the controls show it now.
    qv::customers::CustomerRecord currentRecord() const;

    static QString editorCaption() { return QStringLiteral("编辑客户资料"); }

    // An incoming call (EditPersonPop.cpp). The editor opened for a call: the
    // number that rang stands out, its label and field 11-point bold, the label at the
    // left edge; mobile picks the mobile number's pair, else the desk phone's.
    void emphasizeIncallNumber(bool mobile);
    // A known caller: the name stands out and the focus goes to the mobile field when
    // it holds the searched number, else to the desk-phone field with the number
    // selected in it. Called once the editor is shown (the window takes no keys until
    // the clerk clicks into it: qv::ui::popOverModal).
    void showKnownCaller(const QString& searched);
    // A new caller's record (after BB_appendClick): the number's columns preset
    // (MobileNo, MobileType, ContactTel, userDefField3 ...), the call records of the
    // number re-filed to the customer at its save, the mobile number's place filled in
    // (mobile2City not empty).
    void presetNewCaller(const QVariantMap& fields, bool telChanged, bool mobileChanged, const QString& mobile2City);
    // The call's recording pane goes into the recording area below the lower pages,
    // which shows from then on; the editor owns the pane and frees it with itself.
    void dockRecordingPane(QWidget* pane);
    static QString knownCallerCaption() { return QStringLiteral("来电显示客户信息"); }
    static QString newCallerCaption() { return QStringLiteral("新来电添加客户"); }
    // Reads the captions and visibility of the user fields again (a page not made
    // yet reads them when it is made).
    void applyUserFields();

    // Numbers, places, pick lists and duplicate checks (EditPersonPlaces.cpp).
    void Mobile2City(const QString& AMobileNo);
    void telToArea(const QString& sTelCode);
    void setArea(const QString& sTelCode);
    void cityToArea(const QString& sCityName);
    // "填充默认地区": the shop's default place from DefaultArea.xml.
    void fillDefaultArea();
    // A new record filled from a web-shop buyer, in the default directory of nodeid.ini.
    void AppendTaobaoData(const QString& sName, const QString& sMobile, const QString& sTel, const QString& sCity,
                          const QString& sProvince, const QString& sRegion, const QString& sPostCode,
                          const QString& sAddress, const QString& sEmail, const QString& sWangwang);
    // The rules that follow typing (carrier, places, duplicate look-ups) wait for a pause in
    // typing; the timer's time-out runs them (tests call it instead of waiting).
    QTimer* lookupTimer() const { return m_lookupTimer; }
    void lookupTimerTimer();
    // birthdays, ID card and service end (EditPersonBirthday.cpp)
    // "万年历": the perpetual calendar as a picker of the birthday.
    void btnCnCalClick();
    // A lunar list closed its drop-down: a changed lunar birthday becomes the birthday.
    void lunarCloseUp();
    // The ID-card number was edited and left: its birthday checked and taken.
    void DBE_personIdChanged();

public slots:
    void reject() override;

protected:
    bool event(QEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool m_loadFailed = false;
    void buildUi();
    // The upper tabs. The first is made with the window; each other one is made when
    // it is first shown (makeUpperPage). Until then its fields are only in
    // m_pageValues: a save, the checks and the openers' presets use that, and the
    // page shows it when made.
    enum UpperPage { kBasicPage, kOtherPage, kMemoPage, kMyFieldPage, kMemberPage, kUpperPages };
    void makeUpperPage(int index);
    bool pageMade(UpperPage p) const { return m_pageMade[p]; }
    void showPageValues(int index);
    QWidget* buildBasicPage();
    void buildOtherPage(QWidget* page);
    void buildMemoPage(QWidget* page);
    void buildMyFieldPage(QWidget* page);
    void buildMemberPage(QWidget* page);
    QWidget* buildButtonColumn();
    // The marks of the user's changes on the record's controls below root.
    void connectChanges(QWidget* root);
    void connectOtherPage();
    void connectMemberPage();
    // The last sale's date as the side lists read it again.
    void showLastSaleDate(const QDateTime& date);
    void markChanged();
    void showRecord(const qv::customers::CustomerRecord& r);
    void collect(qv::customers::CustomerRecord& r) const;
    void applyRights();
    void setModeControls(bool existing);
    void showCounts();
    void othersSaved(const qv::ChangeBatch& b);
    void showLowerCounts(int contacts, int notices, int remarks);
    void addToPickList(QComboBox* box, const QString& file);
    bool closeQuery();
    void rememberLowerTab();
    void BB_saveClick();
    void BB_saveCloseClick();
    void E_classNameChosen();
    // The directory the record is filed in: the one the box shows, else the one the
    // record or its opener named that the box does not hold (0: none).
    int shownNodeId() const;
    // EditPersonPlaces.cpp
    void buildPlaces();
    void wireOtherPagePlaces();
    void wireMyFieldPage();
    void queueCheck(int check);
    void mobileChanged(QList<int>& found);
    void CheckRepeat(const QList<int>& ids);
    void showBelongNames();
    QTimer* m_lookupTimer = nullptr;
    int m_pendingChecks = 0;  // the checks waiting for the pause in typing
    QString m_myDbField3;     // the other-directory list the record holds
    QWidget* buildBirthdayRow(QWidget* page);
    void connectBirthday();
    void showLunarBirthday();

    // editor state
    qv::customers::CustomerRecord m_record; // the record as opened or last saved
    // What the upper pages show: the record shown and the presets since; the fields
    // of a page not made yet are only here.
    qv::customers::CustomerRecord m_pageValues;
    QWidget* m_upperPages[kUpperPages] = {};
    bool m_pageMade[kUpperPages] = {true, false, false, false, false};
    int FCustomId = -1;
    QString FCustomName;
    QString FEditMode;
    bool FBirthChanged = false;
    bool FEndDateChanged = false;
    bool FLunarChanged = false;
    bool FTelChanged = false;
    bool FMobileChanged = false;
    bool FCompanyChanged = false;
    int FCloseResult = QDialog::Rejected;
    QString FIncallNum;
    bool FAreaBusy = false;
    QList<int> FBelongID;
    QStringList FBelongStr;
    int FBelongLen = 0;
    bool Fdialupdeafult = false;
    bool FNodeChanged = false;
    bool m_directoryChanged = false;
    bool m_loading = false;
    bool m_modified = false;
    bool m_saveAllowed = true; // the user may save customers (right L2): "保存" enabled   // the user changed something since opening or saving
    bool m_editState = false;  // the record is open for editing or inserting (not just saved)
    bool m_newPassword = false; // cardPass was typed or cleared since opening
    TEditPersonSideLists* m_side = nullptr; // the lower lists and the actions
    bool m_lunarFilling = false; // the lunar lists are being set from the birthday
    bool m_personIdEdited = false; // the ID-card number was typed into since last checked

    // The controls (EditPerson_p.h), found by their object names from outside.
    // The lower lists belong to this window and use them too.
    friend class TEditPersonSideLists;
    // A part of this window built by name (a page's label or button), for the side
    // lists that wire it.
    template <class T>
    T* ownPart(const QString& name) const
    {
        return findChild<T*>(name);
    }
    struct Controls;
    std::unique_ptr<Controls> d;
};

// The editor most openers and the screen pop create; cleared when it is destroyed.
extern TFEditPerson* FEditPerson;
