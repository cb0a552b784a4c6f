#include "RepeatList.h"

#include "MsgBox.h"
#include "Openings.h"
#include "WindowOpeners.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
struct Col {
    const char16_t* field;
    const char16_t* caption;
};
const Col kColumns[] = {
    {u"CustomProvince", u"省份"}, {u"CustomCity", u"城市"}, {u"CustomName", u"姓名"}, {u"CustomSex", u"性别"},
    {u"CustomCompany", u"公司名称"}, {u"mobileNo", u"手机号码"}, {u"ContactTel", u"联系电话"}, {u"CustomAge", u"年龄"},
    {u"CustomNo", u"客户编号"}, {u"CustomPart", u"所在部门"}, {u"CustomPosition", u"职务"}, {u"customType", u"客户类型"},
    {u"curDate", u"登记日期"}, {u"ContactEmail", u"E-mail"}, {u"CompanyAddress", u"公司地址"}, {u"CustomMemo", u"备注"},
    {u"AlarmDate", u"最后交流日期"}, {u"beginDate", u"入会开始日期"}, {u"endDate", u"入会结束日期"}, {u"fee", u"费用"},
    {u"CustomBirth", u"客户生日"}, {u"PersonId", u"身份证号码"}, {u"userDefField1", u"OICQ"}, {u"userDefField2", u"MSN"},
    {u"userDefField3", u"电话区号"}, {u"customweb", u"网址"}, {u"contactFax", u"公司传真"}, {u"CustomWork", u"职业"},
    {u"postCode", u"邮政编码"}, {u"MobileType", u"号码类型"},
};
constexpr int kColumnCount = int(sizeof(kColumns) / sizeof(kColumns[0]));
} // namespace

TFRepeatList::TFRepeatList(const QSqlDatabase& db, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      m_db(db)
{
    setObjectName(u"FRepeatList"_s);
    setWindowTitle(u"重复客户列表"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(760, 320);
    m_model = new QSqlQueryModel(this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(u"DBGE_list"_s);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setModel(m_model);
    connect(m_grid, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { openRow(i.row()); });
    auto* close = new QPushButton(u"关闭(&C)"_s, this);
    close->setObjectName(u"BB_close"_s);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(m_grid);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(close);
    lay->addLayout(row);
}

void TFRepeatList::setCustomIds(const QList<int>& ids)
{
    m_ids = ids;
    reload(-1);
}

void TFRepeatList::reload(int keepCustomId)
{
    QStringList fields{u"CustomId"_s};
    for (const auto& c : kColumns)
        fields << QString::fromUtf16(c.field);
    QStringList marks;
    for (qsizetype i = 0; i < m_ids.size(); ++i)
        marks << u"?"_s;
    QSqlQuery q(m_db);
    q.prepare(u"select "_s + fields.join(u", "_s) + u" from S_CustomInfo where CustomId in ("_s +
              (marks.isEmpty() ? u"null"_s : marks.join(u',')) + u") order by CustomId"_s);
    for (int id : m_ids)
        q.addBindValue(id);
    q.exec();
    m_model->setQuery(std::move(q));
    for (int c = 0; c < kColumnCount; ++c)
        m_model->setHeaderData(c + 1, Qt::Horizontal, QString::fromUtf16(kColumns[c].caption));
    m_grid->setColumnHidden(0, true);
    int row = 0;
    for (int r = 0; r < rowCount(); ++r)
        if (customIdAt(r) == keepCustomId)
            row = r;
    if (rowCount() > 0)
        m_grid->selectRow(row);
}

int TFRepeatList::rowCount() const
{
    return m_model->rowCount();
}

int TFRepeatList::customIdAt(int row) const
{
    return m_model->index(row, 0).data().toInt();
}

void TFRepeatList::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_noticed)
        return;
    m_noticed = true;
    qv::messageBox(this, u"该记录已经存在。"_s, u"提示"_s, qv::MbIcon::Warning);
}

void TFRepeatList::openRow(int row)
{
    const int id = customIdAt(row);
    // modal above the list, which waits for it
    const auto r = qv::openWindow(qv::OpenCustomerEditor{.customId = id, .caption = u"查看客户资料"_s});
    if (!r.saved)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    reload(id);
    QApplication::restoreOverrideCursor();
    emit customerSaved();
}
