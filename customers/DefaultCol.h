#pragma once
// "设置默认排序列": the two default sort columns of the customer list, written to
// defaultsort.ini under the titles shown with the fields behind them. The list
// that opens it hands itself over: the fields come from its columns.
#include <QDialog>
#include <QPointer>

#include <memory>

class TFSearchPerson;

class TFDefaultCol : public QDialog {
    Q_OBJECT
public:
    // Made without owner; list is the customer list whose columns are offered.
    explicit TFDefaultCol(TFSearchPerson* list);
    ~TFDefaultCol() override;

    // The list's column titles in grid order (hidden ones too), after "无".
    void setTitles(const QStringList& titles);
    // Presets both lists and directions from defaultsort.ini.
    void DOGetIni();

public slots:
    void BB_saveClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    QPointer<TFSearchPerson> m_list;
    struct Controls;
    std::unique_ptr<Controls> d;
};
