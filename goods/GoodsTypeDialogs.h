#pragma once
// The goods type dialogs of the goods library: adding or changing a type
// (TFNewEditGoodsType), and choosing a type to move goods to (TFSelectGoodsType).
#include "GoodsLibRules.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class TFNewEditGoodsType : public QDialog {
    Q_OBJECT
public:
    // A new type (t.id -1) or a change of t; the parent list leaves the type itself out.
    TFNewEditGoodsType(QWidget* parent, const QString& caption, const qv::goods::TypeRecord& t);
    // The type as saved (its id set for a new one).
    const qv::goods::TypeRecord& type() const { return m_type; }

public slots:
    void BB_OKClick();

private:
    qv::goods::TypeRecord m_type;
    QComboBox* cbParent = nullptr;
    QLineEdit* edtName = nullptr;
    QLineEdit* edtNo = nullptr;
};

class TFSelectGoodsType : public QDialog {
    Q_OBJECT
public:
    TFSelectGoodsType(QWidget* parent, const qv::goods::TypeTree& tree);
    int chosenId() const { return m_id; }
    QString chosenName() const { return m_name; }

private:
    QTreeWidget* TV_ClassLevel = nullptr;
    int m_id = -1;
    QString m_name;
};
