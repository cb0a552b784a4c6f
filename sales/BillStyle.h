#pragma once
// "报表文件样式名称与文件": the names of the eight bill styles and the template files
// of styles 7 and 8, written to BillStyle.ini (rules in sales/SaleBillPrint).
#include <QDialog>

class QComboBox;
class QLineEdit;

class TFBillStyle : public QDialog {
    Q_OBJECT
public:
    explicit TFBillStyle(QWidget* parent = nullptr);

public slots:
    void BB_okClick();

private:
    void load();

    QLineEdit* m_names[8] = {};
    QComboBox* m_files[8] = {};
};
