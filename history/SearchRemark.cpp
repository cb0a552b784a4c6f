/*
 * Runs the memo search window: it builds its controls in code, turns the criteria boxes and date
 * pickers into a RemarkFilter and fills one grid from it. A search, typed or by shortcut button,
 * goes through BB_findClick, while a change notice reloads the grid without reading the criteria
 * here. The constructor restores the saved column layout, runs the first query and only then
 * starts watching for changes. Column edits made while the window is visible set gGLChanged, which
 * reject reads to decide whether to offer saving the layout.
 */
#include "SearchRemark.h"

#include "AppPaths.h"
#include "Changes.h"
#include "Clock.h"
#include "DateBox.h"
#include "Db.h"
#include "IniFile.h"
#include "Openings.h"
#include "ProgramDb.h"
#include "Report.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace qv::history;

namespace {

const QString kRemarkLayoutFile = u"GLREMARK.ini"_s;
const QString kRemarkSection = u"SEC_REMARK"_s;

// The folder and the file name are joined without a separator, so programFolder() has to end with
// one.
QString remarkLayoutPath() { return qv::programFolder() + kRemarkLayoutFile; }

} // namespace

TFSearchRemark::TFSearchRemark(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"FSearchRemark"_s);
    setWindowTitle(u"备忘记事查询"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Closing destroys the object, so the window must be created with new and not used after it
    // has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(960, 600);
    m_db = qv::programDb();

    auto edit = [this](const char* name, const QString& hint = {}) { return makeCriterionBox(this, name, hint); };
    auto label = [this](const char* name, const QString& text) { return qv::ui::make<QLabel>(this, name, text); };
    dates = makeDateRangeBox(this, u"记录日期"_s);
    edtCompany = edit("edtCompany");
    edtCustomName = edit("edtCustomName");
    edtCity = edit("edtCity", u"模糊查找"_s);
    edtProvince = edit("edtProvince", u"模糊查找"_s);
    edtAddress = edit("edtAddress", u"模糊查找"_s);
    edtPhone = edit("edtPhone");
    edtSubject = edit("edtSubject");
    edtContent = edit("edtContent");

    // The buttons must exist before makeCriteriaPanel, which receives them together with the
    // action they run.
    shortcuts = makeShortcutButtons(this, false);
    const CriteriaPanel panel = makeCriteriaPanel(
        this, dates, shortcuts,
        {{"Label_company", u"公司名称", edtCompany}, {"Label_name", u"客户姓名", edtCustomName},
         {"Label_city", u"城市", edtCity},           {"Label_province", u"省份", edtProvince},
         {"Label_address", u"单位地址", edtAddress}, {"Label_phone", u"手机或电话", edtPhone},
         {"Label_subject", u"记录摘要", edtSubject}, {"Label_content", u"备注", edtContent}},
        [this](DateShortcut k) {
            // A shortcut overwrites both dates with its range counted from today's date and
            // searches at once; the other criteria stay as typed and still narrow the result.
            dates.set(shortcutRange(k, qv::Clock::today()));
            BB_findClick();
        });
    QGridLayout* top = panel.layout;
    BB_find = panel.find;
    BB_clearQuery = panel.clear;

    DBGEh_his = new qv::grid::GridView(this, "DBGEh_his");
    setUpHistoryGrid(DBGEh_his,
                     {{u"recTime"_s, u"记录日期"_s, 90},
                      {u"CustomName"_s, u"客户姓名"_s, 80},
                      {u"CustomCompany"_s, u"公司名称"_s, 140},
                      {u"mobileNo"_s, u"手机号码"_s, 100},
                      {u"ContactTel"_s, u"联系电话"_s, 100},
                      {u"recSubject"_s, u"记录摘要"_s, 140},
                      {u"recContent"_s, u"备注"_s, 200},
                      {u"CustomNo"_s, u"客户编号"_s, 80},
                      {u"CompanyAddress"_s, u"单位地址"_s, 140},
                      {u"CustomProvince"_s, u"省份"_s, 60},
                      {u"CustomCity"_s, u"城市"_s, 60},
                      {u"NextContent"_s, u"文件"_s, 160}},
                     false);
    lblCount = label("lblCount", u"总共记录数：0"_s);
    BB_report = qv::ui::make<QPushButton>(this, "BB_report", u"导出(&E)"_s);
    BitBtn1 = qv::ui::make<QPushButton>(this, "BitBtn1", u"关闭(&X)"_s);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblCount);
    bottom->addStretch(1);
    for (QPushButton* b : {BB_report, BitBtn1}) {
        // Push buttons in a QDialog are auto-default, so without this Enter in a criteria box
        // could export the list or close the window.
        b->setAutoDefault(false);
        bottom->addWidget(b);
    }
    auto* v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addWidget(DBGEh_his, 1);
    v->addLayout(bottom);

    connect(BB_find, &QPushButton::clicked, this, &TFSearchRemark::BB_findClick);
    connect(BB_clearQuery, &QPushButton::clicked, this, &TFSearchRemark::BB_clearQueryClick);
    connect(DBGEh_his, &qv::grid::GridView::rowDoubleClicked, this, &TFSearchRemark::DBGEh_hisDblClick);
    connect(DBGEh_his, &qv::grid::GridView::layoutEdited, this, [this] {
        // Width or order changes reported while the window is hidden or the grid is loading are
        // not the user's, so they must not lead to the save question on closing.
        if (isVisible() && !DBGEh_his->isLoading())
            gGLChanged = true;
    });
    connect(BB_report, &QPushButton::clicked, this, &TFSearchRemark::BB_reportClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TFSearchRemark::reject);

    // FormCreate
    dates.reset(qv::Clock::today());
    DBGEh_his->restoreLayout(qv::IniFile(remarkLayoutPath()), kRemarkSection);
    // A user refused this right keeps the list and the search; only the export button is greyed.
    if (qv::rightRefused(u"L4"_s))
        BB_report->setEnabled(false);
    BB_findClick();
    gGLChanged = false;
    // memos and their customers saved anywhere show here, the row kept
    m_changes = new qv::ChangeWatch(this, {qv::Entity::ContactRecord, qv::Entity::Customer}, [this](const qv::ChangeBatch&) {
        reloadHistoryList(this, DBGEh_his, lblCount, u"无法查询备忘记事。"_s);
    });
}

RemarkFilter TFSearchRemark::filter() const
{
    // The texts are passed on as typed, without trimming; an empty box gives an empty string. The
    // dates come from the range box, not from the pickers directly.
    RemarkFilter f;
    f.content = edtContent->text();
    f.company = edtCompany->text();
    f.customName = edtCustomName->text();
    f.subject = edtSubject->text();
    f.province = edtProvince->text();
    f.address = edtAddress->text();
    f.city = edtCity->text();
    f.phone = edtPhone->text();
    f.from = dates.from();
    f.to = dates.to();
    return f;
}

void TFSearchRemark::BB_findClick()
{
    // When the date check fails, no query runs and the grid keeps its previous rows.
    if (!qv::ui::DateBox::checkAll(this))
        return;
    runHistoryList(this, DBGEh_his, m_db, memoQuery(filter()), lblCount, u"无法查询备忘记事。"_s);
}

void TFSearchRemark::BB_clearQueryClick()
{
    dates.reset(qv::Clock::today());
    for (QLineEdit* e : {edtCompany, edtCustomName, edtSubject, edtPhone, edtAddress, edtCity, edtProvince})
        e->clear();
}

void TFSearchRemark::DBGEh_hisDblClick()
{
    const int row = DBGEh_his->currentRow();
    if (row < 0 || row >= DBGEh_his->model()->rowCount())
        return;
    // The id is not among the visible columns set up in the constructor, so the grid's query has
    // to deliver CHistoryID as well.
    const qint64 id = DBGEh_his->model()->value(row, u"CHistoryID"_s).toLongLong();
    qv::openWindow(qv::OpenMemo{.historyId = id, .caption = u"备忘记事编辑"_s}, nullptr);
    m_changes->flush(); // a save shows through its change notice, before the user sees the list again
}

void TFSearchRemark::BB_reportClick() { exportHistoryGrid(this, *DBGEh_his); }

void TFSearchRemark::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored; those keep the flag, so column edits made before minimizing are still offered for
    // saving.
    if (!e->spontaneous())
        gGLChanged = false;
}

void TFSearchRemark::reject()
{
    // A second close request that arrives while the question or the error message is open returns
    // here, so the question is not asked twice.
    if (m_closing)
        return;
    m_closing = true;
    if (gGLChanged && askSaveLayout(this)) {
        qv::IniFile ini(remarkLayoutPath());
        // A failed write is reported but does not keep the window open; the layout change is then
        // lost.
        if (!DBGEh_his->saveLayout(ini, kRemarkSection))
            qv::reportError(lcHistory, this, u"无法保存列表布局。"_s, u"无法写入 "_s + remarkLayoutPath());
    }
    QDialog::reject();
}
