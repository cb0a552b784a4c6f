#pragma once
// "显示/隐藏列": the titles of a customer grid's columns, the hidden ones ticked.
// "确定(&O)" after a change writes the ticked titles to temp.ini (one per line,
// in list order) and accepts; the list then applies the file.
#include <QDialog>

#include <memory>

class TFShowHideCol : public QDialog {
    Q_OBJECT
public:
    explicit TFShowHideCol(QWidget* owner = nullptr);
    ~TFShowHideCol() override;

    // The list fills the titles in grid order; hidden columns come ticked.
    void clearTitles();
    void addTitle(const QString& title, bool hidden);
    // The file written (temp.ini of the program folder unless set).
    void setListFile(const QString& path) { m_file = path; }

public slots:
    void BB_OKClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    QString m_file;
    bool m_changed = false;
    struct Controls;
    std::unique_ptr<Controls> d;
};
