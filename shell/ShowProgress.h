#pragma once
// The progress box of long jobs that run on the UI thread (phone transfers): a
// title, a prompt line, a progress bar and a Cancel button that only raises a
// flag the job reads. The user cannot close it; the job hides and frees it.
#include "Report.h"

#include <QDialog>
#include <QList>

#include <memory>

namespace qv::grid {
struct Column;
struct ExportOptions;
class SqlPageModel;
} // namespace qv::grid

class TfrmShowProgress : public QDialog {
    Q_OBJECT
public:
    explicit TfrmShowProgress(QWidget* parent = nullptr);
    ~TfrmShowProgress() override;

    // True once Cancel has been pressed; never cleared.
    bool getIsCancel() const { return gisCancel; }

    // One step of the job: position and the caption "done/total", pending events
    // processed (so Cancel can be pressed); returns getIsCancel().
    bool stepTo(int done);
    // Adds one step to the bar's position.
    void stepIt();

    // The job's words and bar: the title line, the prompt line, the bar's range
    // (0, 0: a busy bar) and position, and whether Cancel can be pressed.
    void setTitle(const QString& text);
    void setPrompt(const QString& text);
    void setProgressRange(int minimum, int maximum);
    void setProgressValue(int value);
    void setCancelEnabled(bool on);

signals:
    // Cancel was pressed (getIsCancel() is already true).
    void cancelPressed();

public slots:
    void BcancelClick();
    // Esc presses Cancel when the job allows it; the box itself stays.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    // the controls, found by their object names from outside
    struct Controls;
    std::unique_ptr<Controls> d;

    bool gisCancel = false;
    bool m_cancelAllowed = false; // "取消" enabled (setCancelEnabled)
};

// Writes the columns' rows to the file (qv::grid::exportRows, sheet "客户资料")
// under a progress box with the prompt whose Cancel stops it; false when cancelled
// or failed, a failure reported as "导出失败。" and logged in the area. The export
// of the customer lists and of the history lists.
bool exportRowsWithProgress(QWidget* owner, const qv::grid::SqlPageModel& model,
                            const QList<qv::grid::Column>& columns, const QString& path, const QString& prompt,
                            qv::LogArea area);
// The same with the export's options (text cells, a value hook, the sheet's name).
bool exportRowsWithProgress(QWidget* owner, const qv::grid::SqlPageModel& model,
                            const QList<qv::grid::Column>& columns, const QString& path, const QString& prompt,
                            qv::LogArea area, const qv::grid::ExportOptions& options);
