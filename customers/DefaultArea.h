#pragma once
// "默认地区设置": the shop's home area (city, province, area code, post code,
// address, county) kept in DefaultArea.xml, which the customer editor fills in on
// a double click on "城市". The file is replaced whole on each save; a failed
// write leaves the old file as it was.
#include <QDialog>

#include <memory>

class TFDefaultArea : public QDialog {
    Q_OBJECT
public:
    explicit TFDefaultArea(QWidget* owner = nullptr);
    ~TFDefaultArea() override;

    // The file shown and written (DefaultArea.xml of the program folder unless
    // set); reads it into the boxes.
    void setFile(const QString& path);

public slots:
    void BB_saveClick();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void load();
    QString m_file;
    bool m_changed = false;
    struct Controls;
    std::unique_ptr<Controls> d;
};
