#pragma once
// The perpetual calendar "万年历": a large lunar month calendar with a side panel
// showing the selected day's star sign, lunar date, sexagenary date and
// festivals, where a day can be typed as a solar or as a lunar date.
//
// Free-standing (the main window's navigation) it is modeless and frees itself
// when closed. As a picker its opener makes "返回日期" visible and runs it
// modally (qv::OpenPerpetualCalendar{.picker = true}): "返回日期" keeps the day
// (pickedDate, the opening's result) and closes with Accepted.
#include <QDateTime>
#include <QDialog>

#include <optional>

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class TTavoCalendar;

class TFCnCal : public QDialog {
    Q_OBJECT
public:
    explicit TFCnCal(QWidget* owner = nullptr);

    // Puts the date into the date box, which moves the calendar there.
    void setNowDate(const QDateTime& nowDate);
    // Makes "返回日期" visible: the picker use.
    void setPicker();
    // "返回日期"; also a double click on a day while that button is visible.
    void btnReturnClick();
    // The day "返回日期" handed back (a picker); none when closed otherwise.
    std::optional<QDate> pickedDate() const { return m_picked; }
    // A lunar list closed its drop-down: the lunar date of the three lists, when
    // one of them changed, goes into the date box.
    void lunarCloseUp();
    // The date of the date box; invalid when it is empty.
    QDate boxDate() const;

public slots:
    void reject() override;

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    // the controls, found by their object names from outside
    TTavoCalendar* CnBirth = nullptr;
    QDateEdit* cxDE_Birth = nullptr;
    QComboBox* cbbHzYear = nullptr;
    QComboBox* cbbHzMonth = nullptr;
    QComboBox* cbbHZDay = nullptr;
    QLabel* lblNZ = nullptr;
    QLabel* lblGZ = nullptr;
    QLabel* lblStar = nullptr;
    QLabel* lblFest = nullptr;
    QPushButton* btnReturn = nullptr;
    QPushButton* btnClose = nullptr;

    void buildUi();
    void dateBoxChanged();
    void calendarChanged();
    void lunarListChanged();

    bool m_busy = false;        // the date box and the calendar are following each other
    bool m_filling = false;     // the lists are being set from the calendar
    bool m_lunarChanged = false;
    int m_result = QDialog::Rejected;
    std::optional<QDate> m_picked;
};
