#pragma once
// "合并单元格": the user ticks the sheet titles to merge and picks the column that
// receives them. On "确定(&O)" the ticked titles go to tempcell.ini (one a line, in list
// order) and the target to the import window (setNewCell); the result is Accepted.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <memory>

class TFNewImport;

class TFComCell : public QDialog {
    Q_OBJECT
public:
    explicit TFComCell(TFNewImport* owner, const QStringList& titles);
    ~TFComCell() override;

    // tempcell.ini in the program folder.
    static QString tempCellPath();
    // The titles tempcell.ini lists, in order.
    static QStringList readTempCell();

private:
    void titleTicked(int row);
    void okClick();
    struct Controls;
    std::unique_ptr<Controls> d;
    TFNewImport* m_owner;
};
