/*
 * Builds the group box of dialing settings and moves values between its widgets and a DialSetup.
 * load() reads the file and hands the result to showSetup(); save() takes the widgets back through
 * setup(), lays them over the caller's flags and writes the file. m_changed tells the owning
 * window whether there is anything to write, and m_filling keeps showSetup()'s own text changes
 * out of it. The window kind given to the constructor picks the key rules of the edits and is
 * passed on when writing.
 */
#include "DialSetupGroup.h"

#include "WindowKit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QValidator>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv::tel {

namespace {

// Answers Invalid or Acceptable and never Intermediate, so a line edit drops a refused keystroke
// at once and a permitted text is complete at any length.
class DialKeys : public QValidator {
public:
    DialKeys(DialWindow window, DialField field, QObject* parent) : QValidator(parent), m_window(window), m_field(field)
    {
    }
    State validate(QString& input, int&) const override
    {
        // The whole text is checked, not just the newest character, so one bad character in a
        // paste refuses the paste. Empty text skips the loop and is Acceptable, which lets a field
        // be cleared.
        for (QChar c : input)
            if (!dialFieldAccepts(m_window, m_field, c))
                return Invalid;
        return Acceptable;
    }

private:
    DialWindow m_window;
    DialField m_field;
};

} // namespace

QValidator* dialKeys(DialWindow window, DialField field, QObject* parent)
{
    return new DialKeys(window, field, parent);
}

TDialSetupGroup::TDialSetupGroup(DialWindow window, QWidget* parent) : QGroupBox(u"设置"_s, parent), m_window(window)
{
    setObjectName(u"gbDialSetup"_s);
    edtLocalCode = field("edtLocalCode", DialField::AreaCode);
    edtOutLine = field("edtOutLine", DialField::Prefix);
    edtDeskLong = field("edtDeskLong", DialField::Prefix);
    edtMobileLong = field("edtMobileLong", DialField::Prefix);
    edtMobileLocal = field("edtMobileLocal", DialField::Prefix);
    edtDefaultMobile = field("edtDefaultMobile", DialField::Prefix);
    // Kept out of the rows below, so it has no caption or place in the grid; it carries the phone
    // between load, takeDialedMobile and save.
    edtDefaultMobile->setVisible(false);
    chkCdma = qv::ui::make<QCheckBox>(this, "chkCdma", u"CDMA无线固话"_s);
    chkGsm = qv::ui::make<QCheckBox>(this, "chkGsm", u"GSM无线固话"_s);
    lblComma = qv::ui::make<QLabel>(this, "lblComma",
                                    u"提示：逗号延时1秒，例如座机先拨9接通外线，再等2秒拨本地号码：9,,88886666"_s);
    lblComma->setWordWrap(true);
    auto* v = new QVBoxLayout(this);
    m_grid = new QGridLayout;
    v->addLayout(m_grid);
    v->addWidget(lblComma);
    const std::pair<QString, QLineEdit*> rows[] = {
        {u"本地电话区号"_s, edtLocalCode},         {u"座机拨打外线先拨"_s, edtOutLine},
        {u"座机拨打长途电话先拨"_s, edtDeskLong}, {u"手机拨打长途电话先拨"_s, edtMobileLong},
        {u"手机拨打本地电话先拨"_s, edtMobileLocal},
    };
    for (const auto& [caption, edit] : rows)
        addRow(new QLabel(caption, this), edit);
    addRow(chkCdma, chkGsm);
    // the two desk-phone kinds exclude each other
    connect(chkCdma, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            chkGsm->setChecked(false);
        m_changed = true;
    });
    connect(chkGsm, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            chkCdma->setChecked(false);
        m_changed = true;
    });
}

void TDialSetupGroup::addRow(QWidget* left, QWidget* right)
{
    // Taking the row count as the next index appends below whatever is there, so rows stand in the
    // order of the calls, the window's own after the ones from the constructor.
    const int r = m_grid->rowCount();
    m_grid->addWidget(left, r, 0);
    if (right)
        m_grid->addWidget(right, r, 1);
}

QLineEdit* TDialSetupGroup::field(const char* name, DialField kind)
{
    auto* e = qv::ui::make<QLineEdit>(this, name);
    e->setValidator(dialKeys(m_window, kind, e));
    // textChanged also fires for setText, unlike the boxes' clicked, which is why the handler has
    // to ask m_filling.
    connect(e, &QLineEdit::textChanged, this, [this] {
        if (!m_filling)
            m_changed = true;
    });
    return e;
}

DialSetup TDialSetupGroup::setup() const
{
    // Members without a widget here keep DialSetup's defaults; save() therefore copies field by
    // field instead of writing this result directly.
    DialSetup s;
    s.localAreaCode = edtLocalCode->text();
    s.defaultMobile = edtDefaultMobile->text();
    s.deskOutside = edtOutLine->text();
    s.deskLongDistance = edtDeskLong->text();
    s.mobileLongDistance = edtMobileLong->text();
    s.mobileLocal = edtMobileLocal->text();
    s.cdmaDeskPhone = chkCdma->isChecked();
    s.gsmDeskPhone = chkGsm->isChecked();
    return s;
}

void TDialSetupGroup::showSetup(const DialSetup& s)
{
    m_filling = true;
    edtLocalCode->setText(s.localAreaCode);
    edtDefaultMobile->setText(s.defaultMobile);
    edtOutLine->setText(s.deskOutside);
    edtDeskLong->setText(s.deskLongDistance);
    edtMobileLong->setText(s.mobileLongDistance);
    edtMobileLocal->setText(s.mobileLocal);
    chkCdma->setChecked(s.cdmaDeskPhone);
    // Settings with both kinds set show as CDMA alone: true and true give a ticked CDMA box and
    // true && !true, an unticked GSM box.
    chkGsm->setChecked(s.gsmDeskPhone && !s.cdmaDeskPhone);
    m_filling = false;
}

DialSetup TDialSetupGroup::load(const QString& path)
{
    const DialSetup s = readDialSetup(path);
    showSetup(s);
    return s;
}

// flags is a by-value copy: the eight members shown in this group are overwritten, and whatever
// else the caller set reaches the file unaltered.
bool TDialSetupGroup::save(DialSetup flags, const QString& path)
{
    const DialSetup fields = setup();
    flags.localAreaCode = fields.localAreaCode;
    flags.defaultMobile = fields.defaultMobile;
    flags.deskOutside = fields.deskOutside;
    flags.deskLongDistance = fields.deskLongDistance;
    flags.mobileLongDistance = fields.mobileLongDistance;
    flags.mobileLocal = fields.mobileLocal;
    flags.cdmaDeskPhone = fields.cdmaDeskPhone;
    flags.gsmDeskPhone = fields.gsmDeskPhone;
    // A failed write returns before the flag is cleared, so the edits still count as unsaved.
    if (!writeDialSetup(path, flags, m_window))
        return false;
    m_changed = false;
    return true;
}

void TDialSetupGroup::takeDialedMobile(const QString& phone)
{
    // Dialing through the same phone again leaves the flag alone, so it causes no write on
    // closing.
    if (phone == edtDefaultMobile->text())
        return;
    edtDefaultMobile->setText(phone);
    markChanged();
}

bool TDialSetupGroup::cdmaDeskPhone() const { return chkCdma->isChecked(); }

bool TDialSetupGroup::gsmDeskPhone() const { return chkGsm->isChecked(); }

QString TDialSetupGroup::defaultMobile() const { return edtDefaultMobile->text(); }

} // namespace qv::tel
