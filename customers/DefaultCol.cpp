/*
 * Lets the user choose two sort columns with a direction each and saves them to the default sort
 * file. The constructor leaves both combo boxes empty: setTitles has to fill them first, and
 * DOGetIni then selects the stored titles among those items. On saving, the titles are compared,
 * translated to field names through the customer list, written to the file, and only then is
 * DM_ADOConn told to apply the sort.
 */
#include "DefaultCol.h"

#include "ColumnSetup.h"
#include "MsgBox.h"
#include "Report.h"
#include "SearchPerson.h"
#include "UnitDM.h"
#include "WindowKit.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace qv::customers;

struct TFDefaultCol::Controls {
    QComboBox* CB_Sort1 = nullptr;
    QComboBox* CB_Sort2 = nullptr;
    QRadioButton* RB_asc1 = nullptr;
    QRadioButton* RB_desc1 = nullptr;
    QRadioButton* RB_asc2 = nullptr;
    QRadioButton* RB_desc2 = nullptr;
    QPushButton* BB_save = nullptr;
    QPushButton* BB_close = nullptr;
};

// The dialog has no parent, so the list does not delete it. m_list is a QPointer and turns null
// when the list is destroyed first, which the save checks for.
TFDefaultCol::TFDefaultCol(TFSearchPerson* list) : QDialog(nullptr), m_list(list), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FDefaultCol"_s);
    setWindowTitle(u"设置默认排序列"_s);
    // With no parent to delete it, the dialog frees itself on closing; it must be created with
    // new.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* g = new QGridLayout;
    // Builds one grid line and hands the new widgets back through the pointer references, so a
    // single call fills three members of Controls.
    auto row = [&](int r, const char* label, const QString& text, QComboBox*& combo, const char* comboName,
                   QRadioButton*& asc, const char* ascName, QRadioButton*& desc, const char* descName) {
        g->addWidget(make<QLabel>(this, label, text), r, 0);
        combo = make<QComboBox>(this, comboName);
        combo->setEditable(false);
        combo->setMinimumWidth(160);
        g->addWidget(combo, r, 1);
        // Each line needs its own group: radio buttons under one parent exclude each other by
        // default, so without it all four would allow a single choice between them.
        auto* group = new QButtonGroup(this);
        asc = make<QRadioButton>(this, ascName, u"升序"_s);
        desc = make<QRadioButton>(this, descName, u"降序"_s);
        group->addButton(asc);
        group->addButton(desc);
        asc->setChecked(true);
        g->addWidget(asc, r, 2);
        g->addWidget(desc, r, 3);
    };
    row(0, "Label1", u"第一个默认排序列"_s, d->CB_Sort1, "CB_Sort1", d->RB_asc1, "RB_asc1", d->RB_desc1, "RB_desc1");
    row(1, "Label2", u"第二个默认排序列"_s, d->CB_Sort2, "CB_Sort2", d->RB_asc2, "RB_asc2", d->RB_desc2, "RB_desc2");
    auto* tip = make<QLabel>(this, "lblTip",
                             u"小提示：\r\n\r\n"
                             u"1、默认排序列指客户资料查询窗口的列表的默认排列顺序。比如默认排序列为“最后交流日期”，降序排列，"
                             u"那么客户资料查询窗口的列表，是按照最后交流日期的顺序排列，最近交流的在前，依此类推。\r\n\r\n"
                             u"2、可以设置两个排序列，比如设置第一排序列为“省份”，第二排序列为“城市”，"
                             u"那么客户资料查询的列表中，同一省份的同一城市的客户将排列在一起。\r\n\r\n"
                             u"3、客户资料查询窗口的列表，点击标题可以排序，与是否设置默认排序列无关。"_s);
    tip->setWordWrap(true);
    auto* warn = make<QLabel>(this, "lblWarn", u"重要提示：设置默认排序列在数据量较大的情况下会导致速度慢，慎用。"_s);
    warn->setWordWrap(true);
    warn->setStyleSheet(u"color: rgb(255,0,0);"_s);
    d->BB_save = make<QPushButton>(this, "BB_save", u"保存(&S)"_s);
    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭(&X)"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(d->BB_save);
    buttons->addWidget(d->BB_close);
    auto* v = new QVBoxLayout(this);
    v->addLayout(g);
    v->addWidget(tip);
    v->addWidget(warn);
    v->addLayout(buttons);
    resize(460, 360);
    connect(d->BB_save, &QPushButton::clicked, this, &TFDefaultCol::BB_saveClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::reject);
}

TFDefaultCol::~TFDefaultCol() = default;

void TFDefaultCol::setTitles(const QStringList& titles)
{
    for (QComboBox* c : {d->CB_Sort1, d->CB_Sort2}) {
        c->clear();
        c->addItem(noSortTitle());
        c->addItems(titles);
        // A combo box that is not editable selects its first item as soon as one is added.
        // Resetting to -1 leaves it blank, and currentText is then empty.
        c->setCurrentIndex(-1);
    }
}

void TFDefaultCol::DOGetIni()
{
    const DefaultSort s = readDefaultSort(defaultSortFile());
    // findText gives -1 for a title that is not among the items, so a stored column the list no
    // longer offers shows as blank, just like an empty title.
    d->CB_Sort1->setCurrentIndex(s.first.title.isEmpty() ? -1 : d->CB_Sort1->findText(s.first.title));
    d->CB_Sort2->setCurrentIndex(s.second.title.isEmpty() ? -1 : d->CB_Sort2->findText(s.second.title));
    (s.first.descending ? d->RB_desc1 : d->RB_asc1)->setChecked(true);
    (s.second.descending ? d->RB_desc2 : d->RB_asc2)->setChecked(true);
}

void TFDefaultCol::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
}

void TFDefaultCol::BB_saveClick()
{
    const QString first = d->CB_Sort1->currentText();
    const QString second = d->CB_Sort2->currentText();
    // Checked before anything is written, so a refused pair leaves the file untouched and the
    // dialog open.
    if (sameSortColumns(first, second)) {
        qv::showMessage(u"两个默认排序列不能相同！"_s, this);
        return;
    }
    // Gives an empty field for a blank choice, for the "no sort" entry and when the list is gone.
    // The title is stored regardless: with "省份" first and "无" second, the first entry carries the
    // field getColNamebyCap returns, the second its title and an empty field.
    const auto fieldOf = [this](const QString& title) {
        if (title.isEmpty() || title == noSortTitle() || !m_list)
            return QString();
        return m_list->getColNamebyCap(title);
    };
    // Each entry is title, field, descending, in that order. Looking only at the descending button
    // is enough, since its group keeps exactly one of the two checked.
    const DefaultSort s{{first, fieldOf(first), d->RB_desc1->isChecked()},
                        {second, fieldOf(second), d->RB_desc2->isChecked()}};
    const QString file = defaultSortFile();
    if (!writeDefaultSort(file, s)) {
        qv::reportError(lcCustomers, this, u"无法保存。"_s, u"无法写入 "_s + file);
        return;
    }
    // Runs only after a successful write, so a failed save leaves the sort in use alone.
    if (DM_ADOConn)
        DM_ADOConn->setMyCustomsort();
    accept();
}
