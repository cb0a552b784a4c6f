/*
 * Lets the user edit six address texts and stores them in an XML file. The constructor builds the
 * boxes and then calls setFile, which remembers the path and has load fill the boxes from it.
 * Edits made while the dialog is visible set m_changed, and the save button writes only when that
 * flag is set. Saving reads all six boxes back into one DefaultPlace and closes the dialog once
 * the write succeeds.
 */
#include "DefaultArea.h"

#include "CustomerSettings.h"
#include "DialogButtons.h"
#include "MsgBox.h"
#include "Report.h"
#include "WindowKit.h"
#include "XmlRecords.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace qv::customers;

// Plain pointers that own nothing; the widgets belong to the dialog through Qt's parent links.
struct TFDefaultArea::Controls {
    QLineEdit* edtCity = nullptr;
    QLineEdit* edtProvince = nullptr;
    QLineEdit* edtAreaCode = nullptr;
    QLineEdit* edtPostCode = nullptr;
    QLineEdit* edtAddress = nullptr;
    QLineEdit* edtRegion = nullptr;
    QPushButton* BB_save = nullptr;
    QPushButton* BB_close = nullptr;
    QList<QLineEdit*> boxes() const { return {edtCity, edtProvince, edtAreaCode, edtPostCode, edtAddress, edtRegion}; }
};

TFDefaultArea::TFDefaultArea(QWidget* owner) : QDialog(owner), d(std::make_unique<Controls>())
{
    using qv::ui::make;
    setObjectName(u"FDefaultArea"_s);
    setWindowTitle(u"默认地区设置"_s);
    // Closing deletes the dialog, through accept and reject as well, so it has to be created with
    // new and not used after it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* g = new QGridLayout;
    int row = 0;
    auto box = [&](const char* name, const QString& label, int maxLength, int columns) {
        auto* e = make<QLineEdit>(this, name);
        e->setMaxLength(maxLength);
        e->installEventFilter(this);
        const int col = columns == 1 && row % 2 ? 2 : 0;
        g->addWidget(new QLabel(label, this), row / 2, col, Qt::AlignRight);
        g->addWidget(e, row / 2, col + 1, 1, columns == 1 ? 1 : 3);
        row += columns == 1 ? 1 : 2;
        connect(e, &QLineEdit::textChanged, this, [this] {
            // Texts set by load before the dialog is shown must not count as the user's edits.
            if (isVisible())
                m_changed = true;
        });
        return e;
    };
    d->edtCity = box("edtCity", u"城市"_s, 40, 1);
    d->edtProvince = box("edtProvince", u"省份"_s, 40, 1);
    d->edtAreaCode = box("edtAreaCode", u"区号"_s, 40, 1);
    d->edtPostCode = box("edtPostCode", u"邮编"_s, 40, 1);
    d->edtAddress = box("edtAddress", u"地址"_s, 100, 2);
    d->edtRegion = box("edtRegion", u"县区"_s, 100, 2);
    auto note = [this](const char* name, const QString& text) {
        auto* l = qv::ui::make<QLabel>(this, name, text);
        l->setWordWrap(true);
        l->setStyleSheet(u"color: rgb(0,0,255);"_s);
        return l;
    };
    auto* note1 = note("lblNote1", u"说明：如果您的客户大部分为某一地区的，使用该功能可以方便录入。客户资料编辑窗口中，客户如果为默认"
                                   u"地区，双击“城市”，系统自动填充城市、省份、区号、邮编、地址。"_s);
    auto* note2 = note("lblNote2", u"小技巧：上面的输入框中，城市项可以填写市县，地址项可以填写镇村街道等等，也可以不填写，录入客户资料"
                                   u"时再填写详细地址。客户资料查询中，查询地址可以输入街道镇村等。"_s);
    d->BB_save = make<QPushButton>(this, "BB_save", u"保存(&S)"_s);
    d->BB_close = make<QPushButton>(this, "BB_close", u"关闭(&C)"_s);
    auto* buttons = rightButtonRow({d->BB_save, d->BB_close});
    auto* v = new QVBoxLayout(this);
    v->addLayout(g);
    v->addWidget(note1);
    v->addWidget(note2);
    v->addLayout(buttons);
    resize(460, 300);
    connect(d->BB_save, &QPushButton::clicked, this, &TFDefaultArea::BB_saveClick);
    connect(d->BB_close, &QPushButton::clicked, this, &QDialog::reject);
    // Has to come after the boxes exist, since load writes into them.
    setFile(defaultAreaFile());
}

// Defined here because unique_ptr needs the complete Controls type to delete it, and the header
// only declares it.
TFDefaultArea::~TFDefaultArea() = default;

void TFDefaultArea::setFile(const QString& path)
{
    m_file = path;
    load();
}

void TFDefaultArea::load()
{
    std::optional<DefaultPlace> p;
    try {
        p = readDefaultArea(m_file);
    } catch (const qv::XmlFileError& e) {
        // a damaged file opens with empty boxes; a save replaces it
        qCWarning(lcCustomers).noquote() << "default area:" << m_file << e.what();
    }
    // A result without a value and a file that could not be parsed both end up as six empty texts.
    const DefaultPlace place = p.value_or(DefaultPlace{});
    d->edtCity->setText(place.city);
    d->edtProvince->setText(place.province);
    d->edtAreaCode->setText(place.areaCode);
    d->edtPostCode->setText(place.postCode);
    d->edtAddress->setText(place.address);
    d->edtRegion->setText(place.region);
}

void TFDefaultArea::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    m_changed = false;
}

// Enter in a box moves on to the next control.
bool TFDefaultArea::eventFilter(QObject* o, QEvent* e)
{
    // The cast gives null for an object that is not a line edit, and such an object goes on to the
    // base class.
    if (e->type() == QEvent::KeyPress && d->boxes().contains(qobject_cast<QLineEdit*>(o))) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            focusNextChild();
            // Swallows the key; otherwise it would travel up to QDialog, where Enter can press the
            // default button.
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void TFDefaultArea::BB_saveClick()
{
    if (!m_changed) {
        qv::hintInfo(u"您没有改动。"_s, this);
        return;
    }
    // Filled by position, so the order here must match the field order of DefaultPlace; swapped
    // texts would still compile.
    const DefaultPlace p{d->edtCity->text(),    d->edtProvince->text(), d->edtAreaCode->text(),
                         d->edtPostCode->text(), d->edtAddress->text(),  d->edtRegion->text()};
    QString error;
    // On failure the dialog stays open with the typed texts and m_changed still set, so the user
    // can try again.
    if (!writeDefaultArea(m_file, p, &error)) {
        qv::reportError(lcCustomers, this, u"无法保存。"_s, error);
        return;
    }
    qv::hintInfo(u"保存完成。"_s, this);
    accept();
}
