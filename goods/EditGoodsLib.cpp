/*
 * Shows one goods row in a dialog, checks what was typed and stores it. A GoodsRecord goes through
 * fill() into the boxes and comes back through collect() to save(), which calls fill() again after
 * storing so that the boxes and m_record agree. The opener picks the row first, either with
 * EditState() or with setGoodsTypeId() followed by BB_addClick(). m_loading marks changes made by
 * code so that they do not count as edits, m_mode tells a new row from a stored one, and m_result
 * holds the dialog's result until it closes.
 */
#include "EditGoodsLib.h"
#include "SalesOpenings.h"

#include "FileChooser.h"
#include "AppPaths.h"
#include "BoxColumns.h"
#include "TextBox.h"
#include "Browser.h"
#include "Clock.h"
#include "DateBox.h"
#include "Db.h"
#include "HowSendList.h"
#include "ListFile.h"
#include "LoadedNumber.h"
#include "Money.h"
#include "MsgBox.h"
#include "GoodsOpenings.h"
#include "ProgramDb.h"
#include "Report.h"
#include "RetailConfig.h"
#include "SaveQuestion.h"
#include "SaleCost.h"
#include "UnitDM.h"
#include "WindowKit.h"
#include "WindowOpeners.h"

#include <tuple>
#include <QApplication>
#include <QComboBox>
#include <QDoubleValidator>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using qv::goods::GoodsRecord;

namespace {

// Both names are joined to programFolder() without a separator, so that path must end in one.
const QString kUnitList = u"GoodsUnit.ini"_s;
const QString kWhereList = u"GoodsWhere.ini"_s;

// The C locale fixes the decimal point as '.', which numberOf() and the validators also expect. No
// value gives an empty box, which differs from 0: 12.5 with 2 decimals shows "12.50", 0 shows
// "0.00", nothing shows "".
QString formatNumber(const std::optional<double>& v, int decimals)
{
    return v ? QLocale::c().toString(*v, 'f', decimals) : QString();
}

// Text that is no complete number, such as a lone "-" that the validator lets through while
// typing, gives nullopt just like an empty box. Callers cannot tell the two apart.
std::optional<double> numberOf(const QLineEdit* e)
{
    const QString t = e->text().trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

// A box showing 0 or nothing
bool zeroOrEmpty(const std::optional<double>& v) { return !v || *v == 0; }

// Rebuilds a pick list from its file; a missing file leaves the list empty. Clearing and refilling
// emit the signals wired to touched(), so callers hold m_loading meanwhile.
void loadCombo(QComboBox* combo, const QString& path)
{
    // clear() wipes the edit field and adding items selects the first one, so the typed text is
    // kept here and put back at the end.
    const QString text = combo->currentText();
    combo->clear();
    if (QFileInfo::exists(path)) {
        QStringList items = qv::loadListFile(path);
        items.removeAll(QString());
        items.sort();
        combo->addItems(items);
    }
    combo->setEditText(text);
}

} // namespace

// The string is a flat run of name|patterns pairs that SB_browseClick() splits at each '|'. A new
// entry must add both halves, and neither may contain a '|'.
QString TFEditGoodsLib::pictureFilter()
{
    return u"ALL (*.jpg;*.jpeg;*.bmp;*apf;*.emf;*.wmf;*.ico)|*.jpg;*.jpeg;*.bmp;*apf;*.emf;*.wmf;*.ico|"
           u"JPEG Image File (*.jpeg)|*.jpeg|JPEG Image File (*.jpg)|*.jpg|Bitmaps (*.bmp)|*.bmp|"
           u"APRO APF Format (*.apf)|*.apf|Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf|"
           u"Icons (*.ico)|*.ico"_s;
}

// A window destroyed while shown hides in QDialog's destructor, where the box that
// loses the focus would still call this window's slots: they go first.
TFEditGoodsLib::~TFEditGoodsLib()
{
    // Without a signal or slot named, disconnect() cuts every connection from the child to this
    // window, including the spin box lambda, whose context object is this window.
    for (QObject* child : findChildren<QObject*>())
        disconnect(child, nullptr, this, nullptr);
}

// build() comes first because the lists, rights and formats below all write into its controls.
// Until the filter on the application is removed after the first show, eventFilter() sees key
// events for every window of the program. No row is loaded here: the boxes stay without a record
// until EditState() or newRow() calls fill().
TFEditGoodsLib::TFEditGoodsLib(QWidget* parent) : QDialog(parent)
{
    // keys typed before the window appeared (the end of a scan) do not reach it
    qApp->installEventFilter(this);
    setWindowTitle(u"编辑商品资料"_s);
    build();
    // the type list
    m_loading = true;
    // A failed read is caught so that the constructor still completes; m_typesFailed then makes
    // EditState() return false and loadFailed() return true.
    try {
        const QList<qv::goods::GoodsType> types = qv::goods::loadGoodsTypes(qv::programDb());
        QHash<int, int> depth;
        for (const auto& t : types) {
            // The indent relies on parents being listed before their children. A type whose parent
            // has not been seen is at depth 0, its child gets two spaces and a grandchild four; a
            // child listed too early would appear as a top entry.
            const int d = depth.contains(t.parentId) ? depth.value(t.parentId) + 1 : 0;
            depth.insert(t.id, d);
            cbType->addItem(QString(d * 2, u' ') + t.name, t.id);
        }
        cbType->setMaxVisibleItems(int(types.size()) + 1);
    } catch (const qv::db::DbError& e) {
        m_typesFailed = true;
        qv::reportError(lcGoods, this, u"无法读取商品类别。"_s, e);
    }
    // the pick lists
    loadCombo(cbUnit, qv::programFolder() + kUnitList);
    loadCombo(cbWhere, qv::programFolder() + kWhereList);
    m_loading = false;
    // rights
    applyRights();
    // quantity decimals
    const int amountDec = qv::goods::readAmountDec(qv::programFolder());
    // Any setting other than 3 means 2 decimals. fill() reads this property back to format the
    // stock, sold and warning quantities alike.
    edtGoodsStock->setProperty("decimals", amountDec == 3 ? 3 : 2);
    edtGoodsStock->setPlaceholderText(amountDec == 3 ? u"0.000"_s : u"0.00"_s);
    // 5.
    m_result = QDialog::Rejected;
    setDetailButtons(false);
    showPicture();
}

// Creates the controls under fixed object names, lays them out and only then connects them, so
// nothing done to them while building reaches the slots.
void TFEditGoodsLib::build()
{
    using qv::ui::make;
    auto* top = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    top->addLayout(grid);
    for (int c : {1, 3, 5})
        grid->setColumnStretch(c, 1);
    int row = 0, col = 0;
    // The cursor counts label and box pairs, three to a row. A pair at col puts its label in grid
    // column col*2 and its box right after it, across span*2-1 columns. With span 2 at col 0 the
    // label is in column 0, the box covers 1 to 3 and the next pair starts at column 4. A wide box
    // must start where it still fits, since place() wraps only after placing.
    const auto place = [&](const QString& label, QWidget* w, QWidget* extra = nullptr, int span = 1) {
        grid->addWidget(new QLabel(label, this), row, col * 2);
        if (extra) {
            auto* h = new QHBoxLayout;
            h->setContentsMargins(0, 0, 0, 0);
            h->addWidget(w, 1);
            h->addWidget(extra);
            grid->addLayout(h, row, col * 2 + 1, 1, span * 2 - 1);
        } else {
            grid->addWidget(w, row, col * 2 + 1, 1, span * 2 - 1);
        }
        col += span;
        if (col >= 3) {
            col = 0;
            ++row;
        }
    };
    // The validator uses the same C locale as numberOf(), and standard notation keeps out input
    // like "1e3". applyPriceFormat() casts the validator of each price box to QDoubleValidator, so
    // those boxes have to be made here.
    const auto number = [this](const char* name) {
        auto* e = make<QLineEdit>(this, name);
        auto* v = new QDoubleValidator(e);
        v->setLocale(QLocale::c());
        v->setNotation(QDoubleValidator::StandardNotation);
        e->setValidator(v);
        e->setAlignment(Qt::AlignRight);
        return e;
    };
    cbType = make<QComboBox>(this, "cbType");
    place(u"所属类别"_s, cbType);
    edtGoodsNo = make<QLineEdit>(this, "edtGoodsNo");
    place(u"货号"_s, edtGoodsNo);
    edtGoodsBar = make<QLineEdit>(this, "edtGoodsBar");
    place(u"条码"_s, edtGoodsBar);
    edtGoodsName = make<QLineEdit>(this, "edtGoodsName");
    place(u"产品名称"_s, edtGoodsName, nullptr, 2);
    edtGoodsPY = make<QLineEdit>(this, "edtGoodsPY");
    place(u"拼音简称"_s, edtGoodsPY);
    cbUnit = make<QComboBox>(this, "cbUnit");
    cbUnit->setEditable(true);
    cbUnit->setInsertPolicy(QComboBox::NoInsert);
    SB_unit = make<QToolButton>(this, "SB_unit", u"单位"_s);
    place(u"单位"_s, cbUnit, SB_unit);
    edtStrDef1 = make<QLineEdit>(this, "edtStrDef1");
    place(u"规格型号"_s, edtStrDef1);
    spIntDef1 = make<QSpinBox>(this, "spIntDef1");
    // The same limits as in applyPriceFormat(); QSpinBox pulls a value outside them to the nearer
    // end.
    spIntDef1->setRange(2, 6);
    spIntDef1->findChild<QLineEdit*>()->setReadOnly(true); // arrows only
    place(u"销售价小数位数"_s, spIntDef1);
    edtGoodsPrice = number("edtGoodsPrice");
    SB_help = make<QToolButton>(this, "SB_help", u"?"_s);
    SB_help->setToolTip(
        u"默认零售价、批发价、大客户价，如果客户信息中设置了销售价类型，比如批发价，则默认销售价\r\n"
        u"格为批发价，注意：默认价格不一定是最终价格，销售登记时可以修改。参考用，避免价格出错。"_s);
    place(u"默认零售价"_s, edtGoodsPrice, SB_help);
    edtRealDef1 = number("edtRealDef1");
    place(u"默认批发价"_s, edtRealDef1);
    edtDaySale = number("edtDaySale");
    place(u"默认大客户价"_s, edtDaySale);
    edtLastPrice = number("edtLastPrice");
    place(u"进货单价"_s, edtLastPrice);
    edtBuyNowPrice = number("edtBuyNowPrice");
    place(u"成本单价"_s, edtBuyNowPrice);
    edtGoodsStock = number("edtGoodsStock");
    place(u"目前库存"_s, edtGoodsStock);
    edtStockMoney = make<QLineEdit>(this, "edtStockMoney");
    edtStockMoney->setReadOnly(true);
    edtStockMoney->setAlignment(Qt::AlignRight);
    place(u"库存金额"_s, edtStockMoney);
    edtSaleAmount = make<QLineEdit>(this, "edtSaleAmount");
    edtSaleAmount->setReadOnly(true);
    edtSaleAmount->setAlignment(Qt::AlignRight);
    place(u"已销数量"_s, edtSaleAmount);
    edtRiskyStock = number("edtRiskyStock");
    place(u"预警库存数"_s, edtRiskyStock);
    edtGoodsPoint = number("edtGoodsPoint");
    place(u"每件送积分"_s, edtGoodsPoint);
    dtBeginUpDate = make<qv::ui::DateBox>(this, "dtBeginUpDate");
    dtBeginUpDate->setFieldName(u"上架日期"_s);
    dtBeginUpDate->setMinimumWidth(110);
    place(u"上架日期"_s, dtBeginUpDate);
    cbWhere = make<QComboBox>(this, "cbWhere");
    cbWhere->setEditable(true);
    cbWhere->setInsertPolicy(QComboBox::NoInsert);
    SB_where = make<QToolButton>(this, "SB_where", u"陈列位置"_s);
    place(u"陈列位置"_s, cbWhere, SB_where);
    // The boxes below span all three pairs and must begin at the first column. The pairs above
    // fill their rows exactly, so this takes effect only once one is added or removed.
    if (col != 0) {
        col = 0;
        ++row;
    }
    edtStrDef2 = make<QLineEdit>(this, "edtStrDef2");
    place(u"销售单备注"_s, edtStrDef2, new QLabel(u"（注：销售明细的备注栏默认使用该项）"_s, this), 3);
    edtGoodsRemark = make<QLineEdit>(this, "edtGoodsRemark");
    place(u"备注"_s, edtGoodsRemark, nullptr, 3);
    edtGoodsPic = make<QLineEdit>(this, "edtGoodsPic");
    SB_browse = make<QToolButton>(this, "SB_browse", u"浏览"_s);
    place(u"产品图片"_s, edtGoodsPic, SB_browse, 3);
    // Ties the text boxes to their table columns; save() hands the captions of these bindings to
    // saveGoods(). The number boxes are matched to columns in numberBox() instead.
    const std::tuple<QWidget*, const char16_t*, const char16_t*> columns[] = {
        {edtGoodsNo, u"GoodsNo", u"货号"},          {edtGoodsBar, u"GoodsBar", u"条码"},
        {edtGoodsName, u"GoodsName", u"产品名称"},  {edtGoodsPY, u"GOODSPY", u"拼音简称"},
        {cbUnit, u"GoodsUnit", u"单位"},            {edtStrDef1, u"StrDef1", u"规格型号"},
        {cbWhere, u"StrDef3", u"陈列位置"},         {edtStrDef2, u"StrDef2", u"销售单备注"},
        {edtGoodsRemark, u"GoodsRemark", u"备注"},  {edtGoodsPic, u"GoodsPic", u"产品图片"},
    };
    for (const auto& [box, column, caption] : columns)
        qv::ui::bindColumn(box, u"S_GoodsLib"_s, QString::fromUtf16(column), QString::fromUtf16(caption));

    auto* pic = new QHBoxLayout;
    imgPic = make<QLabel>(this, "imgPic");
    imgPic->setCursor(Qt::PointingHandCursor);
    // A plain QLabel has no clicked signal, so mouse clicks on the picture are picked up in
    // eventFilter().
    imgPic->installEventFilter(this);
    lblPic = make<QLabel>(this, "lblPic", u"无图片"_s);
    pic->addWidget(imgPic);
    pic->addWidget(lblPic);
    pic->addStretch(1);
    top->addLayout(pic);
    top->addStretch(1);

    auto* buttons = new QHBoxLayout;
    SB_sale = make<QToolButton>(this, "SB_sale", u"销售明细"_s);
    SB_buy = make<QToolButton>(this, "SB_buy", u"进货明细"_s);
    BB_add = make<QPushButton>(this, "BB_add", u"新增(&A)"_s);
    BB_save = make<QPushButton>(this, "BB_save", u"保存(&S)"_s);
    BB_exit = make<QPushButton>(this, "BB_exit", u"关闭(&X)"_s);
    // Keeps the buttons from becoming the dialog's default, as Enter is used in keyPressEvent() to
    // move between boxes.
    for (QPushButton* b : {BB_add, BB_save, BB_exit})
        b->setAutoDefault(false);
    buttons->addWidget(SB_sale);
    buttons->addWidget(SB_buy);
    buttons->addStretch(1);
    buttons->addWidget(BB_add);
    buttons->addWidget(BB_save);
    buttons->addWidget(BB_exit);
    top->addLayout(buttons);

    connect(BB_add, &QPushButton::clicked, this, &TFEditGoodsLib::BB_addClick);
    connect(BB_save, &QPushButton::clicked, this, &TFEditGoodsLib::BB_saveClick);
    connect(BB_exit, &QPushButton::clicked, this, &TFEditGoodsLib::reject);
    connect(SB_browse, &QToolButton::clicked, this, &TFEditGoodsLib::SB_browseClick);
    connect(SB_unit, &QToolButton::clicked, this, &TFEditGoodsLib::SB_unitClick);
    connect(SB_where, &QToolButton::clicked, this, &TFEditGoodsLib::SB_whereClick);
    connect(SB_sale, &QToolButton::clicked, this, &TFEditGoodsLib::SB_saleClick);
    connect(SB_buy, &QToolButton::clicked, this, &TFEditGoodsLib::SB_buyClick);

    // textEdited fires for typing but not for setText(), so code that changes a box on the user's
    // behalf must call touched() itself, as SB_browseClick() and lastPriceWritten() do. The combo
    // and date signals below also fire for changes made by code, and there m_loading keeps
    // touched() quiet.
    for (QLineEdit* e : findChildren<QLineEdit*>())
        connect(e, &QLineEdit::textEdited, this, &TFEditGoodsLib::touched);
    for (QComboBox* c : {cbType, cbUnit, cbWhere}) {
        connect(c, &QComboBox::currentIndexChanged, this, &TFEditGoodsLib::touched);
        connect(c, &QComboBox::editTextChanged, this, &TFEditGoodsLib::touched);
    }
    connect(dtBeginUpDate, &QLineEdit::textChanged, this, &TFEditGoodsLib::touched);
    connect(edtGoodsName, &QLineEdit::textChanged, this, &TFEditGoodsLib::nameChanged);
    connect(edtGoodsStock, &QLineEdit::textChanged, this, &TFEditGoodsLib::updateStockMoney);
    connect(edtLastPrice, &QLineEdit::textChanged, this, &TFEditGoodsLib::updateStockMoney);
    connect(edtLastPrice, &QLineEdit::editingFinished, this, &TFEditGoodsLib::lastPriceWritten);
    connect(edtGoodsNo, &QLineEdit::editingFinished, this, &TFEditGoodsLib::checkDuplicateNo);
    connect(edtGoodsPY, &QLineEdit::editingFinished, this, &TFEditGoodsLib::checkDuplicateNo);
    connect(edtGoodsPic, &QLineEdit::textChanged, this, &TFEditGoodsLib::showPicture);
    // Before the window is shown a change only marks the row as modified. While loading even that
    // is skipped, because fill() applies the price format itself.
    connect(spIntDef1, &QSpinBox::valueChanged, this, [this](int v) {
        if (m_loading)
            return;
        touched();
        if (m_shown)
            applyPriceFormat(v);
    });
}

// Has to run before the first fill(), because m_maskPrices decides there what the price boxes
// show. Refusing L6 masks the purchase and cost prices, locks the stock and hides SB_buy; refusing
// L8 alone only hides SB_buy.
void TFEditGoodsLib::applyRights()
{
    if (qv::rightRefused(u"L6"_s)) {
        m_maskPrices = true;
        edtGoodsStock->setEnabled(false);
        SB_buy->hide();
        edtStockMoney->setEchoMode(QLineEdit::Password);
        for (QLineEdit* e : {edtLastPrice, edtBuyNowPrice})
            e->setEnabled(false);
    }
    if (qv::rightRefused(u"L8"_s))
        SB_buy->hide();
}

// Reformats the five price boxes to a number of decimals without counting as an edit. A box is
// treated in one of three ways: masked, still showing its loaded number, or typed by the user. An
// empty or unreadable typed box is left as it is.
void TFEditGoodsLib::applyPriceFormat(int decimals)
{
    const int d = decimals >= 2 && decimals <= 6 ? decimals : 2;
    // fill() calls this while it is itself loading, so the earlier state is restored at the end
    // rather than set to false.
    const bool wasLoading = m_loading;
    m_loading = true;
    const QString placeholder = u"0."_s + QString(d, u'0');
    for (QLineEdit* e : {edtGoodsPrice, edtLastPrice, edtBuyNowPrice, edtRealDef1, edtDaySale}) {
        e->setProperty("decimals", d);
        e->setPlaceholderText(placeholder);
        static_cast<QDoubleValidator*>(const_cast<QValidator*>(e->validator()))->setDecimals(d);
        const bool masked = m_maskPrices && (e == edtLastPrice || e == edtBuyNowPrice);
        if (masked) {
            // The real number never enters the box; the asterisks only match its formatted length,
            // so 12.5 with 2 decimals gives five of them and no value gives none.
            const auto& v = e == edtLastPrice ? m_record.lastPrice : m_record.buyNowPrice;
            e->setText(QString(formatNumber(v, d).size(), u'*'));
        } else if (qv::ui::showsLoadedNumber(e)) {
            // untouched: the stored number shown anew, still the one a save keeps
            const QVariant loaded = qv::ui::loadedNumberOf(e);
            e->setText(loaded.isNull() ? QString() : formatNumber(loaded.toDouble(), d));
            // Marked again because the text has just changed. A stored 1.23456 shown as 1.23
            // becomes 1.2346 when the decimals go from 2 to 4, and the full number stays the one
            // to save.
            qv::ui::markLoadedNumber(e, loaded);
        } else if (const auto v = numberOf(e)) {
            // A typed number is known only by its text, so fewer decimals drop digits for good:
            // 1.2345 becomes 1.23 at 2 decimals and 1.2300 when set back to 4.
            e->setText(formatNumber(v, d));
        }
    }
    m_loading = wasLoading;
}

// Puts a record into all boxes and makes it m_record, the base for the next collect(). Everything
// up to the last line runs under m_loading so that no box counts as edited and the initials are
// not derived anew from the name.
void TFEditGoodsLib::fill(const GoodsRecord& r)
{
    m_loading = true;
    // The marks of the previous record go first, so that applyPriceFormat() below cannot bring one
    // of its numbers back.
    for (QLineEdit* e : {edtGoodsPrice, edtRealDef1, edtDaySale, edtLastPrice, edtBuyNowPrice, edtGoodsStock,
                         edtSaleAmount, edtRiskyStock, edtGoodsPoint})
        qv::ui::clearLoadedNumber(e);
    // An unknown type gives -1 and so no selection; collect() then keeps the type id of the
    // record.
    const int typeAt = cbType->findData(r.goodsTypeId);
    cbType->setCurrentIndex(typeAt);
    edtGoodsNo->setText(r.goodsNo);
    edtGoodsName->setText(r.goodsName);
    edtGoodsPY->setText(r.goodsPy);
    edtGoodsBar->setText(r.goodsBar);
    cbUnit->setEditText(r.goodsUnit);
    edtStrDef1->setText(r.strDef1);
    spIntDef1->setValue(r.priceDecimals());
    const int d = r.priceDecimals();
    edtGoodsPrice->setText(formatNumber(r.goodsPrice, d));
    edtRealDef1->setText(formatNumber(r.realDef1, d));
    edtDaySale->setText(formatNumber(r.daySale, d));
    edtLastPrice->setText(formatNumber(r.lastPrice, d));
    edtBuyNowPrice->setText(formatNumber(r.buyNowPrice, d));
    const int q = edtGoodsStock->property("decimals").toInt();
    edtGoodsStock->setText(formatNumber(r.goodsStock, q));
    edtSaleAmount->setText(formatNumber(r.saleAmount, q));
    edtRiskyStock->setText(formatNumber(r.riskyStock, q));
    edtGoodsPoint->setText(formatNumber(r.goodsPoint, 2));
    dtBeginUpDate->setDateTime(r.beginUpDate);
    cbWhere->setEditText(r.strDef3);
    edtStrDef2->setText(r.strDef2);
    edtGoodsRemark->setText(r.goodsRemark);
    edtGoodsPic->setText(r.goodsPic);
    // Must precede applyPriceFormat(), which takes the length of the masked prices from m_record.
    m_record = r;
    applyPriceFormat(d);
    // a stored number the user leaves as shown is saved and checked as stored, not as
    // its rounding in the box
    if (!r.isNew()) {
        // A missing number is marked as a null QVariant, which applyPriceFormat() shows as an
        // empty box. The marks are set after the last reformatting, when the texts are final. With
        // 2 decimals a stored 3.14159 shows as 3.14 and is still saved as 3.14159 if left alone.
        const auto stored = [](const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(); };
        const std::pair<QLineEdit*, const std::optional<double>*> shown[] = {
            {edtGoodsPrice, &r.goodsPrice}, {edtRealDef1, &r.realDef1},     {edtDaySale, &r.daySale},
            {edtLastPrice, &r.lastPrice},   {edtBuyNowPrice, &r.buyNowPrice}, {edtGoodsStock, &r.goodsStock},
            {edtSaleAmount, &r.saleAmount}, {edtRiskyStock, &r.riskyStock}, {edtGoodsPoint, &r.goodsPoint}};
        for (const auto& [box, v] : shown)
            qv::ui::markLoadedNumber(box, stored(*v));
    }
    updateStockMoney();
    m_loading = false;
    // Called directly because textChanged stays silent when the new record has the same picture
    // path as the one before.
    showPicture();
}

// Starts from m_record so that values without an editable box, such as goodsLibId and saleAmount,
// pass through unchanged.
GoodsRecord TFEditGoodsLib::collect() const
{
    GoodsRecord r = m_record;
    r.goodsTypeId = cbType->currentIndex() >= 0 ? cbType->currentData().toInt() : m_record.goodsTypeId;
    r.goodsNo = edtGoodsNo->text();
    r.goodsName = edtGoodsName->text();
    r.goodsPy = edtGoodsPY->text();
    r.goodsBar = edtGoodsBar->text();
    r.goodsUnit = cbUnit->currentText();
    r.strDef1 = edtStrDef1->text();
    r.intDef1 = spIntDef1->value();
    // a box the user left as shown gives the stored number, not its rounding
    const auto typed = [](const QLineEdit* e) { return qv::ui::numberToSave(e, numberOf(e)); };
    r.goodsPrice = typed(edtGoodsPrice);
    r.realDef1 = typed(edtRealDef1);
    r.daySale = typed(edtDaySale);
    // Masked price boxes hold asterisks, which numberOf() would read as no value and so wipe the
    // stored prices. The stock box is locked under the same right and keeps its stored number too.
    if (!m_maskPrices) {
        r.lastPrice = typed(edtLastPrice);
        r.buyNowPrice = typed(edtBuyNowPrice);
        r.goodsStock = typed(edtGoodsStock);
    }
    r.riskyStock = typed(edtRiskyStock);
    r.goodsPoint = typed(edtGoodsPoint);
    r.beginUpDate = dtBeginUpDate->dateTime();
    r.strDef3 = cbWhere->currentText();
    r.strDef2 = edtStrDef2->text();
    r.goodsRemark = edtGoodsRemark->text();
    r.goodsPic = edtGoodsPic->text();
    return r;
}

// save() uses this to put the focus on the box whose column goodsNumberFault() names. An unknown
// column falls back to the retail price, so the caller gets a box in every case.
QLineEdit* TFEditGoodsLib::numberBox(const QString& column) const
{
    const std::pair<const char16_t*, QLineEdit*> boxes[] = {
        {u"GoodsPrice", edtGoodsPrice}, {u"RealDef1", edtRealDef1},       {u"DaySale", edtDaySale},
        {u"LastPrice", edtLastPrice},   {u"BuyNowPrice", edtBuyNowPrice}, {u"GoodsStock", edtGoodsStock},
        {u"riskyStock", edtRiskyStock}, {u"GoodsPoint", edtGoodsPoint}};
    for (const auto& [name, box] : boxes)
        if (column.compare(QString::fromUtf16(name), Qt::CaseInsensitive) == 0)
            return box;
    return edtGoodsPrice;
}

// The flag is not taken back when the user restores the old text; save(), newRow() and EditState()
// set it afresh.
void TFEditGoodsLib::touched()
{
    if (!m_loading)
        m_modified = true;
}

// Each change of the name overwrites the initials, also those typed by hand. No touched() is
// needed, since typing the name has already marked the row.
void TFEditGoodsLib::nameChanged()
{
    if (m_loading || !m_shown)
        return;
    // the initials of a long name: as many as their column holds
    QString py = TDM_ADOConn::transGB2PY(edtGoodsName->text());
    // A length of 0 or less means no limit is applied. With room for 10, the 14 initials of a long
    // name are cut to the first 10.
    if (const int room = qv::ui::declaredLength(u"S_GoodsLib"_s, u"GOODSPY"_s); room > 0)
        py.truncate(room);
    edtGoodsPY->setText(py);
}

// Multiplies the stock by the purchase price, not the cost price, as the two boxes show them; an
// empty box counts as 0. A stock of 3 at 2.50 gives 7.50. Under masking a fixed 0.00 is shown in
// place of the product.
void TFEditGoodsLib::updateStockMoney()
{
    if (m_maskPrices) {
        edtStockMoney->setText(u"0.00"_s);
        return;
    }
    const double stock = numberOf(edtGoodsStock).value_or(0);
    const double price = numberOf(edtLastPrice).value_or(0);
    edtStockMoney->setText(QLocale::c().toString(qv::money::SSWR(stock * price), 'f', 2));
}

// Offers the purchase price as the cost price when the user leaves the box. isModified() is true
// only after typing, because setText() resets it.
void TFEditGoodsLib::lastPriceWritten()
{
    if (m_loading || m_maskPrices || !edtLastPrice->isModified())
        return;
    // Reset so that passing through the box again without typing does not refill a cost the user
    // has emptied since.
    edtLastPrice->setModified(false);
    // Only an empty or zero cost is replaced: typing 8.50 over a cost of 0.00 makes the cost 8.50,
    // while a cost of 7.00 stays.
    if (zeroOrEmpty(numberOf(edtBuyNowPrice)) && numberOf(edtLastPrice)) {
        edtBuyNowPrice->setText(edtLastPrice->text());
        touched();
    }
}

// Runs when the number box or the initials box is left, for new rows only. It does not clear the
// number: "no" merely returns the focus to it, and a failed lookup is reported and lets the user
// go on.
void TFEditGoodsLib::checkDuplicateNo()
{
    if (m_mode != u"ADD"_s || m_askingNo || !isVisible())
        return;
    const QString no = edtGoodsNo->text();
    if (no.isEmpty())
        return;
    bool exists = false;
    try {
        exists = qv::goods::goodsNoExists(qv::programDb(), no);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, u"无法检查货号。"_s, e);
        return;
    }
    if (!exists)
        return;
    // The question takes the focus from the box, which can emit editingFinished again; the flag
    // stops a second question on top of the first.
    m_askingNo = true;
    const bool goOn = qv::messageBox(this, u"该货号已存在，是否继续？"_s, u"提示"_s, qv::MbIcon::Question,
                                     qv::MbButtons::YesNo) == qv::MbResult::Yes;
    m_askingNo = false;
    if (!goOn)
        edtGoodsNo->setFocus();
}

// Sets the window height from the path alone: any path gives the tall window, even if the file is
// missing or unreadable, and the label then tells why no picture appears.
void TFEditGoodsLib::showPicture()
{
    imgPic->clear();
    // Cleared before the checks so that each early return leaves the picture unclickable.
    m_pictureLoaded = false;
    const QString path = edtGoodsPic->text().trimmed();
    if (path.isEmpty()) {
        imgPic->hide();
        lblPic->hide();
        lblPic->setText(u"无图片"_s);
        setFixedHeight(kShortHeight);
        return;
    }
    setFixedHeight(kTallHeight);
    imgPic->show();
    lblPic->show();
    lblPic->setText(u"无图片"_s);
    if (!QFileInfo(path).isFile()) {
        lblPic->setText(u"图片文件不存在"_s);
        return;
    }
    QImageReader reader(path);
    const QImage img = reader.read();
    if (img.isNull()) {
        lblPic->setText(u"不支持的图片格式"_s);
        return;
    }
    QPixmap pm = QPixmap::fromImage(img);
    // Only taller pictures are scaled, and the width follows in proportion: 400 x 204 becomes 200
    // x 102. Smaller ones keep their size.
    if (pm.height() > kPictureHeight)
        pm = pm.scaled(int(std::lround(double(pm.width()) * kPictureHeight / pm.height())), kPictureHeight,
                       Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    imgPic->setPixmap(pm);
    imgPic->setFixedSize(pm.size());
    m_pictureLoaded = true;
    lblPic->setText(u"点击图片可查看实际大小"_s);
}

void TFEditGoodsLib::pictureClicked()
{
    // only a file that loaded as a picture, and never a program
    if (!m_pictureLoaded)
        return;
    // showPicture() runs on each change of the path, so m_pictureLoaded refers to the path now in
    // the box. Nothing opens when localFileLink() returns no link.
    if (const auto url = qv::localFileLink(edtGoodsPic->text()))
        qv::openInBrowser(*url);
}

// Serves both the filter on the application, which swallows early keys, and the one on the
// picture. Returning true ends the event there. ShortcutOverride is dropped as well because Qt
// sends it ahead of a key press.
bool TFEditGoodsLib::eventFilter(QObject* watched, QEvent* e)
{
    if (m_dropKeys && (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease ||
                       e->type() == QEvent::ShortcutOverride))
        return true;
    if (watched == imgPic && e->type() == QEvent::MouseButtonRelease) {
        pictureClicked();
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

void TFEditGoodsLib::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored, and must not repeat the opening steps.
    if (e->spontaneous())
        return;
    m_shown = true;
    if (DM_ADOConn)
        DM_ADOConn->checkNotice();
    // the keys already queued are dropped; the next turn of the loop takes keys again
    QTimer::singleShot(0, this, [this] {
        m_dropKeys = false;
        qApp->removeEventFilter(this);
        // build() has already installed this filter; Qt keeps a single entry per filter object, so
        // clicks are still handled once.
        imgPic->installEventFilter(this);
    });
}

// Enter moves on to the next control as Tab does. With a button focused the key goes to QDialog
// instead.
void TFEditGoodsLib::keyPressEvent(QKeyEvent* e)
{
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !qobject_cast<QPushButton*>(focusWidget()) &&
        !qobject_cast<QToolButton*>(focusWidget())) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

// Loads the row and switches the window to editing. ADisCheck true turns off the question about a
// missing cost in save(), but not the notice at the end of this method.
bool TFEditGoodsLib::EditState(const QString& userTableId, bool ADisCheck)
{
    m_profitChk = ADisCheck;
    // the type list's failure was told as the editor was made
    if (m_typesFailed)
        return false;
    bool found = false;
    GoodsRecord r;
    try {
        r = qv::goods::loadGoods(qv::programDb(), userTableId.toInt(), &found);
    } catch (const qv::db::DbError& e) {
        qv::reportError(lcGoods, this, u"无法打开商品资料。"_s, e);
        return false;
    }
    if (!found) {
        qv::hintWarning(u"商品资料已不存在（编号 %1）。"_s.arg(userTableId.toInt()), this);
        return false;
    }
    // Taken from the loaded record, as the spin box shows a number even when none is stored.
    // Marking the row modified makes closing offer to save the filled-in value.
    const bool noDecimals = !r.intDef1;
    fill(r);
    m_modified = noDecimals; // an empty IntDef1 is set to 2
    m_typeId = r.goodsTypeId;
    BB_add->hide();
    m_mode = u"EDIT"_s;
    // m_mode cannot serve for this, since a new row also becomes "EDIT" once saved. save() carries
    // the cost into sales only for windows opened on a stored row.
    m_openedForEdit = true;
    setDetailButtons(true);
    if (zeroOrEmpty(r.buyNowPrice))
        qv::messageBox(this, u"该商品没有填写成本单价，利润统计数据将不准确！"_s, u"提示"_s, qv::MbIcon::Warning);
    return true;
}

// Only remembers the values; the row itself appears when newRow() runs.
void TFEditGoodsLib::setGoodsTypeId(int iTypeId, bool ADisCheck)
{
    m_typeId = iTypeId;
    m_profitChk = ADisCheck;
}

// The detail windows look up by goodsLibId, so they are offered only for a row that is already
// stored.
void TFEditGoodsLib::setDetailButtons(bool existing)
{
    SB_sale->setEnabled(existing);
    SB_buy->setEnabled(existing);
}

// Replaces whatever the boxes hold without asking, so callers save or confirm first. "ADD" also
// switches on checkDuplicateNo().
void TFEditGoodsLib::newRow()
{
    fill(qv::goods::newGoods(m_typeId, qv::Clock::today()));
    m_modified = false;
    setDetailButtons(false);
    m_mode = u"ADD"_s;
    edtGoodsNo->setFocus();
}

// Cancelling the question or a failed save leaves the current row and its edits in place.
void TFEditGoodsLib::BB_addClick()
{
    if (m_modified) {
        if (qv::messageBox(this, u"商品资料已经被修改，保存后继续？"_s, u"提示"_s, qv::MbIcon::Question,
                           qv::MbButtons::OkCancel) != qv::MbResult::Ok)
            return;
        if (!save())
            return;
    }
    newRow();
}

// Checks in order dates, required fields, number faults and then the two questions the user may
// wave through; the row is written only after all of them. Each failure returns false, with the
// focus moved for those found in this method, and callers then keep the window open.
bool TFEditGoodsLib::save()
{
    if (!qv::ui::DateBox::checkAll(this))
        return false;
    const auto warn = [this](const QString& text, QWidget* focus) {
        qv::messageBox(this, text, u"提示"_s, qv::MbIcon::Warning);
        focus->setFocus();
        return false;
    };
    const auto ask = [this](const QString& text) {
        return qv::messageBox(this, text, u"提示"_s, qv::MbIcon::Question, qv::MbButtons::YesNo) ==
               qv::MbResult::Yes;
    };
    GoodsRecord r = collect();
    if (r.goodsName.isEmpty())
        return warn(u"请填写产品名称！"_s, edtGoodsName);
    if (r.goodsUnit.isEmpty())
        return warn(u"请填写单位！"_s, cbUnit);
    // An empty price must be caught before the lines below, which dereference it.
    if (!r.goodsPrice)
        return warn(u"请填写零售单价！"_s, edtGoodsPrice);
    if (*r.goodsPrice == 0)
        return warn(u"请填写零售单价。"_s, edtGoodsPrice);
    if (const auto fault = qv::goods::goodsNumberFault(r))
        return warn(fault->text, numberBox(fault->column));
    // Here "yes" means going back to correct the cost, so it is "no" that continues the save.
    if (!m_profitChk && zeroOrEmpty(r.buyNowPrice) &&
        ask(u"您没有填写成本单价，利润统计数据将不准确，返回检查吗？"_s)) {
        edtBuyNowPrice->setFocus();
        return false;
    }
    // An empty cost counts as 0 and passes. A cost of 12 against a price of 10 asks, while equal
    // amounts do not.
    if (r.buyNowPrice.value_or(0) > *r.goodsPrice && ask(u"成本单价大于零售单价将出现负利润！返回检查吗？"_s)) {
        edtBuyNowPrice->setFocus();
        return false;
    }
    // The lists grow before the row is stored, so a new unit or place stays available even if
    // saveGoods() fails.
    appendToList(cbUnit, kUnitList);
    appendToList(cbWhere, kWhereList);
    std::optional<qv::goods::StockMove> stock;
    try {
        stock = qv::goods::saveGoods(qv::programDb(), r, qv::ui::boundCaptions(this, u"S_GoodsLib"_s));
    } catch (const std::exception& e) {
        qv::reportError(lcGoods, this, u"无法保存。"_s, e);
        return false;
    }
    // Makes the saved values the new m_record and marks them as loaded, so a further save starts
    // from them.
    fill(r);
    m_modified = false;
    m_mode = u"EDIT"_s;
    // Stays Accepted for the rest of the window's life: if a second new row is abandoned after the
    // first was saved, the opener still learns that something was stored.
    m_result = QDialog::Accepted;
    // a stock another counter's sale or stock-in moved meanwhile is shown as stored
    const QString moved = stock ? qv::goods::stockMovedText({*stock}) : QString();
    qv::messageBox(this, u"保存完成！"_s + moved, u"提示"_s, qv::MbIcon::Information);
    // The row is stored by now, so a sale that cannot take the cost only shows a message and does
    // not turn the save into a failure.
    if (m_openedForEdit)
        fillCost();
    return true;
}

// Adds a newly typed unit or place to its list file.
void TFEditGoodsLib::appendToList(QComboBox* combo, const QString& listFile)
{
    const QString text = combo->currentText();
    // The comparison takes the whole text and its case, so "Box" and "box" become two entries.
    if (text.isEmpty() || combo->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive) >= 0)
        return;
    const QString path = qv::programFolder() + listFile;
    // The file is read again rather than rebuilt from the combo, so lines the combo did not load
    // are kept.
    QStringList items = qv::loadListFile(path);
    items.append(text);
    // A list that cannot be written is only logged, as it must not hold up saving the goods.
    if (!qv::saveListFile(path, items))
        qCWarning(lcGoods) << "pick list not written:" << path;
    m_loading = true;
    loadCombo(combo, path);
    combo->setEditText(text);
    m_loading = false;
}

// Relies on save() having called fill() first, so that m_record holds the cost just stored.
// Without a cost there is nothing to carry over; successful sales pass silently and each failed
// one shows its own message.
void TFEditGoodsLib::fillCost()
{
    if (zeroOrEmpty(m_record.buyNowPrice))
        return;
    const QList<qv::goods::CostFill> filled =
        qv::goods::fillCostIntoSales(qv::programDb(), m_record.goodsLibId, *m_record.buyNowPrice);
    for (const qv::goods::CostFill& f : filled)
        if (!f.ok)
            qv::showMessage(f.failedStep + f.error, this);
}

void TFEditGoodsLib::BB_saveClick()
{
    // Read before save(), which turns the mode to "EDIT".
    const bool wasNew = m_mode == u"ADD"_s;
    if (!save())
        return;
    if (wasNew) {
        if (qv::messageBox(this, u"继续录入新记录吗？"_s, u"提示"_s, qv::MbIcon::Question, qv::MbButtons::YesNo) ==
            qv::MbResult::Yes) {
            newRow();
            return;
        }
    }
    done(m_result);
}

// Escape and the window's close button arrive here too, because QDialog routes them to reject().
// It ends with m_result instead of Rejected so that an earlier save is still reported.
void TFEditGoodsLib::reject()
{
    // the box being edited gives its value first
    BB_exit->setFocus();
    if (m_modified && !qv::mayCloseUnsaved(this, u"商品资料已经被修改，是否保存？"_s, [this] { return save(); }))
        return;
    done(m_result);
}

void TFEditGoodsLib::SB_browseClick()
{
    // the old program's filter, "name|patterns|..." turned into Qt's "name (patterns);;..."
    const QStringList parts = pictureFilter().split(u'|');
    QStringList filters;
    // Takes two parts at a time, and a leftover single part is ignored. The name is cut at its
    // first " (" because it already lists patterns: "Bitmaps (*.bmp)" with "*.bmp" gives "Bitmaps
    // (*.bmp)" and not the patterns twice. Qt separates patterns by spaces, hence the replaced
    // semicolons.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        filters << parts[i].section(u" ("_s, 0, 0) + u" ("_s + patterns + u')';
    }
    const QString file = 
        qv::chooseFile(this, qv::FileQuestion::open(filters.join(u";;"_s), QString(), QFileInfo(edtGoodsPic->text()).path()))
            .path;
    if (file.isEmpty())
        return;
    // setText() triggers showPicture() through textChanged but not textEdited, so the change has
    // to be marked by hand.
    edtGoodsPic->setText(file);
    touched();
}

void TFEditGoodsLib::SB_unitClick()
{
    // Restores the sorted order that loadCombo() gives the list.
    if (TFHowSendList::editList(this, kUnitList, u"编辑单位名称"_s, cbUnit))
        cbUnit->model()->sort(0);
}

void TFEditGoodsLib::SB_whereClick()
{
    if (TFHowSendList::editList(this, kWhereList, u"编辑陈列位置列表"_s, cbWhere))
        cbWhere->model()->sort(0);
}

// Uses the id of the loaded record, not anything in the boxes, so unsaved edits do not affect
// which details open.
void TFEditGoodsLib::SB_saleClick()
{
    qv::openWindow(qv::OpenSaleDetail{.goodsLibId = m_record.goodsLibId}, this);
}

void TFEditGoodsLib::SB_buyClick()
{
    qv::openWindow(qv::OpenGoodsBuyDetail{.goodsLibId = m_record.goodsLibId}, this);
}
