#pragma once
// "请选择要拨打的电话号码": the numbers of a grab, one row each ("区号", "号码", "类型"),
// the first current. A double click or Enter chooses the current row, Esc closes
// without a choice. While it is open FSelectCallNo refers to it, and a further grab
// only replaces its list.
#include "NumberGrabRules.h"

#include <QDialog>
#include <QPointer>

#include <optional>

class QTableWidget;

class TFSelectCallNo : public QDialog {
    Q_OBJECT
public:
    explicit TFSelectCallNo(QWidget* parent = nullptr);
    ~TFSelectCallNo() override;

    void setNumbers(const QList<qv::tel::GrabbedNumber>& numbers);
    const QList<qv::tel::GrabbedNumber>& numbers() const { return m_numbers; }
    // The current row; none when the list is empty.
    std::optional<qv::tel::GrabbedNumber> current() const;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    QTableWidget* DBG_numbers = nullptr;
    QList<qv::tel::GrabbedNumber> m_numbers;
};

extern QPointer<TFSelectCallNo> FSelectCallNo;
