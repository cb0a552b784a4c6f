// The customer list's actions on chosen customers: new, delete, move, group SMS,
#include "FinanceOpenings.h"
#include "SmsOpenings.h"
// the batch-dial list, the split of multi-number customers, the exports, the
// envelope queue and the phone-book upload. The rules are in ListActions; the
// windows of other subsystems open through the opener registry, and an action
// whose window is not in this program stays disabled ("尚未提供").
#include "SearchPerson_p.h"

#include "Browser.h"
#include "Clock.h"
#include "CustomerGrid.h"
#include "CustomerSideLists.h"
#include "Db.h"
#include "DirectoryRules.h"
#include "ExpExcelType.h"
#include "FileChooser.h"
#include "GridExport.h"
#include "ListActions.h"
#include "MsgBox.h"
#include "ProgramDb.h"
#include "Report.h"
#include "ShowProgress.h"
#include "UnitDM.h"
#include "WinMessages.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;
using namespace qv::customers;

namespace {

// The hourglass while rows are worked on; restored on every way out.
struct ActionWaitCursor {
    // Qt keeps override cursors on a stack, so this push needs exactly one matching pop; the on
    // flag sees to that.
    ActionWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~ActionWaitCursor() { restore(); }
    // Called early in the catch blocks so that an error box comes up with the normal cursor.
    // Clearing on makes the destructor's later call do nothing; a second pop could remove an
    // hourglass that an outer caller had set.
    void restore()
    {
        if (on)
            QApplication::restoreOverrideCursor();
        on = false;
    }
    bool on = true;
};

// Start folder of the save dialogs and home of the phone-book packet. Without DM_ADOConn it falls
// back to the working directory, with a trailing slash added.
QString listProgramFolder()
{
    return DM_ADOConn ? DM_ADOConn->getApplicationPath() : QDir::currentPath() + u'/';
}

} // namespace

// ---------------------------------------------------------------- menu

void TFSearchPerson::updateMenu()
{
    // The row-bound items look at the row count, not at the selection, because most actions fall
    // back to the current row when nothing is selected.
    const bool rows = model()->rowCount() > 0;
    d->N_edit->setEnabled(rows);
    d->N_delete->setEnabled(rows);
    // In book mode group SMS stays off even when there are rows.
    d->N_groupSms->setEnabled(rows && !bookFlag());
    d->N_move->setEnabled(rows);
    d->N_printExpress->setEnabled(rows);
    // Depends on right L3 alone, so the item stays enabled on an empty list. exportMobileClick
    // checks the same right again before it asks for a file.
    d->N_exportMobile->setEnabled(!qv::rightRefused(u"L3"_s));
}

// Makes the visible selection agree with what the action is about to work on. An existing
// selection is left alone, and without a current row nothing happens.
void TFSearchPerson::selectCurrentWhenNone()
{
    const int row = d->m_grid->currentRow();
    if (row >= 0 && d->m_grid->selectedRows().isEmpty())
        d->m_grid->setCurrentRow(row, true);
}

// Turns the selected rows into CustomId values, in the order selectedRows gives them. With no
// selection the current row counts as chosen, and with no current row either the result is empty.
// It only reads the grid, so callers that want the row highlighted run selectCurrentWhenNone
// first.
QList<int> TFSearchPerson::chosenCustomIds() const
{
    QList<int> rows = d->m_grid->selectedRows();
    if (rows.isEmpty() && d->m_grid->currentRow() >= 0)
        rows.append(d->m_grid->currentRow());
    QList<int> ids;
    ids.reserve(rows.size());
    // Up to four pages' worth of rows are looked up one by one. With a page size of 100, for
    // example, 400 selected rows take this path and 401 take the single walk below.
    if (rows.size() <= model()->pageSize() * 4) {
        for (int r : rows)
            ids.append(model()->value(r, u"CustomId"_s).toInt());
        return ids;
    }
    // many rows: one walk of the statement instead of a page read per stretch
    qsizetype k = 0;
    // A merge of two ordered sequences: k points at the next wanted row, and it moves on only when
    // the walk reaches that position. This relies on rows being in ascending order, since a
    // position the walk has already passed would hold k there and drop the rest. For rows 2, 5 and
    // 9, ids are taken at those positions and the walk is told to stop at 9.
    model()->forEachRow([&](const qv::grid::Row& r) {
        if (rows.at(k) == r.position()) {
            ids.append(r.value(u"CustomId"_s).toInt());
            ++k;
        }
        // False ends the walk once the last wanted row is found. It also keeps rows.at(k) from
        // being asked for an index past the end.
        return k < rows.size();
    });
    return ids;
}

// Shared by both exports. An empty return means the user refused to overwrite, and callers must
// then write nothing.
QString TFSearchPerson::confirmedPath(const QString& path, const QString& extension)
{
    QString p = path;
    // Only the file name is searched for a dot, so a dot in a folder name doesn't count:
    // "D:/a.b/list" with ".txt" becomes "D:/a.b/list.txt", while "list.old" stays as typed.
    if (!QFileInfo(p).fileName().contains(u'.'))
        p += extension;
    // Tested after the extension is added, so the question is about the file that will really be
    // written.
    if (QFile::exists(p) &&
        qv::messageBox(this, u"该文件已经存在，覆盖吗？"_s, u"警告"_s, qv::MbIcon::Question, qv::MbButtons::YesNo) !=
            qv::MbResult::Yes)
        return {};
    return p;
}

// ---------------------------------------------------------------- new, delete, move

void TFSearchPerson::addClick()
{
    // Refused only when both the node id is negative and the caption is empty. A negative id that
    // has a caption passes, and the editor receives that id as it is.
    if (selectedNodeId() < 0 && selectedNodeCaption().isEmpty()) {
        qv::hintWarning(u"请选择目录。"_s, this);
        return;
    }
    // the saved customer comes back as a change notice: the list reloads, shows it
    // and recounts its tree (customersChanged)
    qv::openWindow(qv::OpenCustomerEditor{.customId = -1, .nodeId = selectedNodeId(), .caption = u"新增客户资料"_s},
                   this);
}

void TFSearchPerson::deleteClick()
{
    // Right L1 is checked here as well as the rows, so a refused user never gets as far as the
    // question.
    if (d->m_grid->currentRow() < 0 || model()->rowCount() == 0 || qv::rightRefused(u"L1"_s))
        return;
    const QString text = u"确定要删除所选记录吗？？？\n\r\n\r删除后将不可恢复！！！\n\r\n\r请认真弄懂这些文字的含义！！！\n\r\n\r"
                         u"如果你点了“是”，删除的记录就没有了！！！"_s;
    if (qv::messageBox(this, text, u"严重警告"_s, qv::MbIcon::Question, qv::MbButtons::YesNo) != qv::MbResult::Yes)
        return;
    // Done after the confirmation, so answering no leaves the selection as it was.
    selectCurrentWhenNone();
    QList<int> ids;
    {
        // The hourglass covers only the collecting of ids. Its block ends before
        // deleteCustomersReported, which may show a warning of its own.
        ActionWaitCursor wait;
        ids = chosenCustomIds();
    }
    // one transaction; a customer with sales stays and is named in a warning; the
    // main window's counters and this list follow the change notice
    deleteCustomersReported(this, ids);
}

void TFSearchPerson::moveClick()
{
    if (d->m_grid->currentRow() < 0 || model()->rowCount() == 0)
        return;
    // Empty when no directory was chosen; nothing has been changed by then.
    const std::optional<int> node = qv::openWindow(qv::OpenMoveToDirectory{}, this);
    if (!node)
        return;
    // The target is stored before the move runs, so it stays remembered even if the move then
    // fails.
    setGMoveNodeID(*node);
    selectCurrentWhenNone();
    int moved = 0;
    {
        ActionWaitCursor wait;
        try {
            moved = moveCustomers(qv::programDb(), chosenCustomIds(), *node);
        } catch (const qv::db::DbError& e) {
            wait.restore();
            qv::reportError(lcCustomers, this, u"无法保存。"_s, e);
            return;
        }
    }
    // Reached only after a successful move. On a database error the selection is kept, so the same
    // rows can be tried again.
    d->m_grid->view()->clearSelection();
    qv::hintInfo(u"操作完成。\n\r\n\r共移动了"_s + QString::number(moved) + u"条记录。"_s, this);
}

// ---------------------------------------------------------------- group SMS

void TFSearchPerson::BB_smsClick()
{
    // The button's way into group SMS: it selects the current row first, because groupSmsClick
    // silently returns when nothing is selected.
    d->m_grid->view()->setFocus();
    selectCurrentWhenNone();
    if (model()->rowCount() > 0)
        groupSmsClick();
    else
        qv::hintWarning(u"没有客户记录。"_s, this);
}

void TFSearchPerson::groupSmsClick()
{
    if (d->m_grid->currentRow() < 0 || d->m_grid->selectedRows().isEmpty())
        return;
    // Declared outside the block so that the counts outlive the hourglass; the messages and the
    // next window then appear with the normal cursor.
    StagingCount n;
    {
        ActionWaitCursor wait;
        try {
            // The chosen customers are staged in the database before the send window opens. That
            // window gets no ids, only the fromCustomerList mark, so this order matters.
            n = stageGroupSms(qv::programDb(), chosenCustomIds());
        } catch (const qv::db::DbError& e) {
            wait.restore();
            qv::reportError(lcCustomers, this, u"无法保存。"_s, e);
            return;
        }
    }
    if (n.skipped > 0)
        qv::hintInfo(u"所选记录中有"_s + QString::number(n.skipped) + u"条手机号码为空的记录没有添加。"_s, this);
    qv::openWindow(qv::OpenGroupSend{.fromCustomerList = true}, this);
}

// ---------------------------------------------------------------- batch dialing

void TFSearchPerson::autoDialClick()
{
    if (model()->rowCount() == 0) {
        qv::hintWarning(u"没有客户记录。"_s, this);
        return;
    }
    d->m_grid->view()->setFocus();
    selectCurrentWhenNone();
    DialList list;
    {
        ActionWaitCursor wait;
        try {
            // Today's date is handed in, and the result carries the rows to dial together with the
            // counts reported below. None of those counts stops the dialer from opening.
            list = batchDialList(qv::programDb(), chosenCustomIds(), qv::Clock::today());
        } catch (const qv::db::DbError& e) {
            wait.restore();
            qv::reportError(lcCustomers, this, u"无法读取客户资料。"_s, e);
            return;
        }
    }
    // The placeholder takes the word for today or yesterday, so both warnings share one text.
    const QString sortHint = u"条记录是%1已经拨打过的号码！\r\n\r\n可点“最后跟踪日期”标题排序后筛选！"_s;
    if (list.skipped > 0)
        qv::hintInfo(u"有"_s + QString::number(list.skipped) + u"条手机为空的记录，已被忽略。"_s, this);
    if (list.today > 0)
        qv::messageBox(this, u"注意！有"_s + QString::number(list.today) + sortHint.arg(u"今天"_s), u"今天已拨打提示"_s,
                       qv::MbIcon::Warning, qv::MbButtons::Ok);
    if (list.yesterday > 0)
        qv::messageBox(this, u"注意！有"_s + QString::number(list.yesterday) + sortHint.arg(u"昨天"_s),
                       u"昨天已拨打提示"_s, qv::MbIcon::Warning, qv::MbButtons::Ok);
    if (list.extraRows > 0)
        qv::hintInfo(u"其中手机号码字段存在多个号码的记录有"_s + QString::number(list.extraRows) +
                         u"条，\n\r\n\r这些记录已添加到待拨打窗口。"_s,
                     this);
    // the dialer stays open beside the list; a run that logged calls reloads it
    QPointer<TFSearchPerson> self(this);
    qv::openWindow(qv::OpenAutoDial{.rows = list.rows, .callsLogged = [self] {
                                        if (!self)
                                            return;
                                        try {
                                            self->model()->reload();
                                        } catch (const qv::db::DbError& e) {
                                            // A failed reload is only logged, since the callback
                                            // runs on the dialer's behalf. The row label and the
                                            // tree counts are still refreshed afterwards.
                                            qCWarning(lcCustomers).noquote() << "customer list:" << e.text();
                                        }
                                        self->d->LB_count->setText(QString::number(self->model()->rowCount()));
                                        self->refreshCounts();
                                    }},
                   this);
}

// ---------------------------------------------------------------- split

void TFSearchPerson::splitClick()
{
    if (model()->rowCount() == 0) {
        qv::hintWarning(u"没有客户记录。"_s, this);
        return;
    }
    selectCurrentWhenNone();
    // Collected once and used for both the count and the split, so the customers the user confirms
    // are the ones that get split, even if the selection changes while the question is open.
    const QList<int> ids = chosenCustomIds();
    int multi = 0;
    try {
        multi = multiNumberCount(qv::programDb(), ids);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcCustomers, this, u"无法读取客户资料。"_s, e);
        return;
    }
    // Ends here without asking when no chosen customer holds several numbers. The message gives
    // how many customers were looked at, not how many rows are listed.
    if (multi == 0) {
        qv::hintWarning(u"您选中的"_s + QString::number(ids.size()) + u"条记录中没有多手机号码的客户。"_s, this);
        return;
    }
    if (qv::messageBox(this,
                       QString::number(multi) +
                           u"个客户存在多个手机号码，确定要把这些客户分成多个客户吗？\n\r\n\r分拆后客户数将增加，手机号码分开。"_s,
                       u"提示"_s, qv::MbIcon::Question, qv::MbButtons::YesNo) != qv::MbResult::Yes)
        return;
    SplitCount n;
    {
        ActionWaitCursor wait;
        try {
            n = splitMultiNumberCustomers(qv::programDb(), ids);
        } catch (const qv::db::DbError& e) {
            wait.restore();
            qv::reportError(lcCustomers, this, u"无法保存。"_s, e);
            return;
        }
    }
    QString text = u"拆分的多号码客户数量："_s + QString::number(n.split);
    if (n.added > 0)
        text += u"\r\n\r\n新增加客户记录"_s + QString::number(n.added) + u"条。"_s;
    qv::hintInfo(text, this);
}

// ---------------------------------------------------------------- exports

void TFSearchPerson::BB_exportClick()
{
    // The order of these filters must match kExtensions in exportTo, because the chosen filter's
    // index picks the extension there.
    const qv::FileQuestion q{.save = true,
                             .caption = u"导出文件"_s,
                             .filters = qv::joinFilters({u"Excel文件(*.xls)"_s, u"HTML网页(*.htm *.html)"_s,
                                                         u"文本文件(*.txt)"_s, u"CSV文件(*.csv)"_s,
                                                         u"Excel2007及以上文件(*.xlsx)"_s}),
                             .dir = listProgramFolder()};
    const qv::FileChoice choice = qv::chooseFile(this, q);
    if (!choice.path.isEmpty())
        exportTo(choice.path, choice.filterIndex(q));
}

// Settles the name, then the format, then the way of writing. Every format but the two Excel ones
// is written at once; Excel asks for quick or slow first. The overwrite question is already
// answered when slowExport is called, so that method doesn't ask again.
bool TFSearchPerson::exportTo(const QString& path, int filter)
{
    static const QString kExtensions[] = {u".xls"_s, u".htm"_s, u".txt"_s, u".csv"_s, u".xlsx"_s};
    // With filter 4, "customers" becomes "customers.xlsx". An index outside 0 to 4 adds nothing,
    // and the name as typed must then reveal its format.
    const QString file = confirmedPath(path, filter >= 0 && filter < 5 ? kExtensions[filter] : QString());
    if (file.isEmpty())
        return false;
    qv::grid::ExportFormat format;
    if (!qv::grid::formatForPath(file, &format)) {
        qv::hintWarning(u"不支持的文件类型。"_s, this);
        return false;
    }
    // Only the shown columns, less the forbidden ones. The slow export builds its own list
    // instead.
    const QList<qv::grid::Column> columns = qv::grid::shownColumns(*d->m_grid, forbiddenFields());
    if (format != qv::grid::ExportFormat::Xls && format != qv::grid::ExportFormat::Xlsx) {
        if (!exportCustomerRows(this, *model(), columns, file))
            return false;
        qv::hintInfo(u"导出完成"_s, this);
        return true;
    }
    qv::ui::Modal<TFExpExcelType> how(this);
    how->setMemoEnabled(true);
    if (!how.exec() || !how)
        return false;
    const bool quick = how->quick();
    const bool memo = how->memo();
    // The memo choice matters only on this path; the quick export below doesn't use it.
    if (!quick)
        return slowExport(file, memo);
    if (!exportCustomerRows(this, *model(), columns, file))
        return false;
    // the file stays when no program takes it
    if (!qv::openInBrowser(QUrl::fromLocalFile(file), this, qv::OpenTold::ExitOnly))
        qv::hintError(u"Excel可能没有安装。"_s, this);
    return true;
}

bool TFSearchPerson::slowExport(const QString& path, bool memo)
{
    // every grid column in grid order, hidden ones included, never one the rights refuse
    const QStringList refused = forbiddenFields();
    const QHeaderView* header = d->m_grid->view()->horizontalHeader();
    QList<qv::grid::Column> columns;
    // Walks visual positions and maps each to its model column, so a column dragged to the front
    // is exported first. The header's count includes hidden sections, which is how hidden columns
    // get in.
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (logical < 0 || logical >= model()->columns().size())
            continue;
        const qv::grid::Column& c = model()->columns().at(logical);
        // Field names are compared without regard to case, so a difference in spelling can't let a
        // refused column through.
        if (!c.rowNumber && !refused.contains(c.field, Qt::CaseInsensitive))
            columns.append(c);
    }
    qv::grid::ExportOptions options;
    options.sheetName = u"客户资料"_s;
    // These columns hold long digit strings. Excel keeps 15 significant digits in a number, so an
    // 18-digit ID number stored as one would lose its last digits. Captions the grid doesn't have
    // are skipped.
    for (const QString& caption : {u"身份证号码"_s, u"手机号码"_s, u"联系电话"_s, u"OICQ"_s})
        if (const QString f = getColNamebyCap(caption); !f.isEmpty())
            options.textFields.append(f);
    const QString memoField = getColNamebyCap(u"备注"_s);
    if (memo && !memoField.isEmpty()) {
        const QSqlDatabase db = qv::programDb();
        // Supplies the memo cell and returns nullopt for other columns, which leaves their values
        // alone. Sales text "A" and memo "B" give "A", a line break, then "B"; with no sales text
        // the memo stands alone. The lambda holds its own copies of the connection handle and the
        // field name.
        options.value = [db, memoField](const qv::grid::Row& row,
                                        const qv::grid::Column& c) -> std::optional<QString> {
            if (c.field.compare(memoField, Qt::CaseInsensitive) != 0)
                return std::nullopt;
            const QString sales = salesAndContactText(db, row.value(u"CustomId"_s).toInt());
            const QString text = row.value(c.field).toString();
            return sales.isEmpty() ? text : sales + u"\r\n"_s + text;
        };
    }
    // The current row is noted before the export and put back afterwards, whether it succeeded or
    // not, provided the row still exists.
    const int current = d->m_grid->currentRow();
    const bool done = exportRowsWithProgress(this, *model(), columns, path, u"正在导出Excel，请稍候......"_s,
                                                 lcCustomers, options);
    if (current >= 0 && current < model()->rowCount())
        d->m_grid->setCurrentRow(current, false);
    if (done)
        qv::openInBrowser(QUrl::fromLocalFile(path)); // the file stays when no program takes it
    return done;
}

void TFSearchPerson::exportMobileClick()
{
    if (qv::rightRefused(u"L3"_s))
        return;
    const qv::FileQuestion q{
        .save = true, .caption = u"导出文件"_s, .filters = u"文本文件(*.txt)"_s, .dir = listProgramFolder()};
    const qv::FileChoice choice = qv::chooseFile(this, q);
    // The extension is added only when the text filter was the one chosen; otherwise the name is
    // used as typed.
    if (!choice.path.isEmpty())
        exportMobilesTo(choice.path, choice.filterIndex(q) == 0);
}

bool TFSearchPerson::exportMobilesTo(const QString& path, bool addTxt)
{
    const QString file = confirmedPath(path, addTxt ? u".txt"_s : QString());
    if (file.isEmpty())
        return false;
    QString error;
    bool written = false;
    {
        ActionWaitCursor wait;
        try {
            // Failure comes in two ways: a database error is thrown, while other failures return
            // false with their text in error. Both are reported, and both make this method return
            // false.
            written = writeMobileNumbers(*model(), file, &error);
        } catch (const qv::db::DbError& e) {
            wait.restore();
            qv::reportError(lcCustomers, this, u"导出失败。"_s, e);
            return false;
        }
    }
    if (!written) {
        qv::reportError(lcCustomers, this, u"导出失败。"_s, error);
        return false;
    }
    // On success the grid goes to its first row, unlike the slow export, which returns to the row
    // it started from.
    if (model()->rowCount() > 0)
        d->m_grid->setCurrentRow(0, false);
    qv::hintInfo(u"保存完成"_s, this);
    return true;
}

// ---------------------------------------------------------------- envelopes

void TFSearchPerson::BB_coverClick()
{
    d->m_grid->view()->setFocus();
    if (model()->rowCount() == 0) {
        qv::hintWarning(u"没有客户记录。"_s, this);
        return;
    }
    selectCurrentWhenNone();
    {
        ActionWaitCursor wait;
        try {
            queueEnvelopes(qv::programDb(), chosenCustomIds());
        } catch (const qv::db::DbError& e) {
            wait.restore();
            qv::reportError(lcCustomers, this, u"无法保存。"_s, e);
            return;
        }
    }
    // Reached only once the envelopes are queued. An empty list or a database error returns
    // earlier, leaving the window open and the result unchanged.
    m_result = QDialog::Accepted;
    // opened by the main window: it prints the queue once the list has closed; the
    // envelope printing that opened the list as its picker reads the result instead
    if (!printCover())
        m_envelopesQueued = true;
    close();
}

// ---------------------------------------------------------------- phone-book upload

void TFSearchPerson::uploadWifiClick()
{
    d->m_grid->view()->setFocus();
    if (model()->rowCount() == 0) {
        qv::hintWarning(u"没有客户记录。"_s, this);
        return;
    }
    selectCurrentWhenNone();
    // The user isn't asked for a name here: the packet goes into the program folder under the name
    // phoneBookPacketName gives.
    const QString file = QDir(listProgramFolder()).filePath(phoneBookPacketName());
    PacketCount n;
    QString error;
    bool written = false;
    {
        ActionWaitCursor wait;
        // Repainting is off while the packet is written. It must come back on along both ways out,
        // or the grid would stay frozen; in the catch block that happens before the error box
        // opens.
        d->m_grid->view()->setUpdatesEnabled(false);
        try {
            written = writePhoneBookPacket(qv::programDb(), chosenCustomIds(), file, &n, &error);
        } catch (const qv::db::DbError& e) {
            d->m_grid->view()->setUpdatesEnabled(true);
            wait.restore();
            qv::reportError(lcCustomers, this, u"无法保存。"_s, e);
            return;
        }
        d->m_grid->view()->setUpdatesEnabled(true);
    }
    if (!written) {
        qv::reportError(lcCustomers, this, u"无法保存。"_s, error);
        return;
    }
    // Skipped customers don't stop the upload; the count is shown and the window opens with
    // whatever was written.
    if (n.skipped > 0)
        qv::showMessage(u"有"_s + QString::number(n.skipped) + u"条姓名为空或者电话、手机为空的记录，已被忽略。"_s, this);
    // the upload window reads the packet by its name from the program folder, in GB18030
    qv::openWindow(qv::OpenPhoneBookUpload{.fileName = file, .caption = u"将客户资料上传到手机---安卓手机(Wifi连接)"_s, .winPB = 3},
                   this);
}
