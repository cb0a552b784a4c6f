/*
 * Builds the about dialog: a grid of contact values, two picture squares and an OK button, with
 * each maker value read from the settings store or a built-in default. The constructor does all
 * the reading and layout, so a setting changed later shows only in a dialog constructed
 * afterwards. The two link labels track the pointer through enter and leave events and open their
 * address on a left-button release. Showing the dialog also triggers a notice check on the shared
 * data module.
 */
#include "About.h"

#include "Browser.h"
#include "UnitDM.h"
#include "UserSettings.h"
#include "WindowKit.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QString setting(const QString& key, const QString& fallback)
{
    return qv::userSettings()->value(key, fallback).toString();
}

// The frame of a picture the maker supplies beside the program (Links/...Picture,
// a file); a plain square until then.
QLabel* picture(QWidget* parent, const char* name, const QString& settingKey)
{
    auto* l = qv::ui::make<QLabel>(parent, name);
    l->setFixedSize(110, 110);
    l->setFrameShape(QFrame::Box);
    l->setAlignment(Qt::AlignCenter);
    const QString file = setting(settingKey, QString());
    QPixmap pm;
    // An empty setting or a file that fails to load leaves the frame empty. A loaded picture is
    // fitted into 104 by 104, 3 pixels short of the square on each side to clear the frame: 208 by
    // 104 becomes 104 by 52.
    if (!file.isEmpty() && pm.load(file))
        l->setPixmap(pm.scaled(104, 104, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return l;
}

} // namespace

TAboutLink::TAboutLink(QWidget* parent, const char* objectName, const QString& text, const QUrl& url)
    : QLabel(text, parent), m_url(url)
{
    setObjectName(QLatin1StringView(objectName));
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    setHover(false);
}

// The normal colour is taken from the parent's palette because this label's own WindowText is
// overwritten while hovered. The parent must therefore not be null, already in the constructor,
// which calls this once to set the starting colour.
void TAboutLink::setHover(bool on)
{
    m_hover = on;
    QPalette p = palette();
    // the hot-light colour of the system: the palette's link colour
    p.setColor(QPalette::WindowText, on ? p.color(QPalette::Link) : parentWidget()->palette().color(QPalette::WindowText));
    setPalette(p);
}

void TAboutLink::enterEvent(QEnterEvent* e)
{
    QLabel::enterEvent(e);
    setHover(true);
}

void TAboutLink::leaveEvent(QEvent* e)
{
    QLabel::leaveEvent(e);
    setHover(false);
}

void TAboutLink::mouseReleaseEvent(QMouseEvent* e)
{
    QLabel::mouseReleaseEvent(e);
    // The release also arrives here when the pointer was dragged off after the press, so the
    // position test lets the user cancel a click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        qv::openInBrowser(m_url);
}

struct TFabout::Controls {
    TAboutLink* lblHomePage = nullptr;
    TAboutLink* lblMail = nullptr;
    QPushButton* BB_OK = nullptr;
};

TFabout::TFabout(QWidget* parent) : QDialog(parent), d(std::make_unique<Controls>())
{
    setObjectName(u"Fabout"_s);
    setWindowTitle(u"关于"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* product = qv::ui::make<QLabel>(this, "lblProduct", TDM_ADOConn::getSOFTNAME());
    QFont pf = product->font();
    pf.setPointSizeF(pf.pointSizeF() * 1.6);
    pf.setBold(true);
    product->setFont(pf);
    auto* ver = qv::ui::make<QLabel>(this, "lblVer", u"版本号"_s + u"  "_s + TDM_ADOConn::getVer());
    auto* copyright = qv::ui::make<QLabel>(this, "lblCopyright", u"版权所有"_s);

    const QString site = setting(u"Links/MakerSite"_s, u"https://www.brelvo.com.cn/"_s);
    const QString mail = setting(u"Links/MakerMail"_s, u"support@brelvo.com.cn"_s);
    d->lblHomePage = new TAboutLink(this, "lblHomePage", site, QUrl(site));
    // Set from parts, not parsed: a question mark in the stored address stays in the path and
    // starts no query.
    QUrl mailUrl;
    mailUrl.setScheme(u"mailto"_s);
    mailUrl.setPath(mail);
    d->lblMail = new TAboutLink(this, "lblMail", mail, mailUrl);

    auto* block = new QGridLayout;
    int row = 0;
    // Captures row by reference, so the order of the calls is the order on screen; five calls fill
    // rows 0 to 4.
    auto line = [&](const QString& caption, QWidget* value) {
        block->addWidget(new QLabel(caption, this), row, 0);
        block->addWidget(value, row, 1);
        ++row;
    };
    line(u"公司名称："_s, qv::ui::make<QLabel>(this, "lblMakerName", setting(u"Links/MakerName"_s, u"Brelvo软件工作室"_s)));
    line(u"公司主页："_s, d->lblHomePage);
    line(u"公司邮箱："_s, d->lblMail);
    line(u"支持电话："_s, qv::ui::make<QLabel>(this, "lblSupportTel", setting(u"Links/SupportTel"_s, u"400-000-0000"_s)));
    line(u"支持微信："_s, qv::ui::make<QLabel>(this, "lblWeChat", setting(u"Links/SupportWeChat"_s, u"brelvo_support"_s)));

    auto* pics = new QHBoxLayout;
    for (const auto& [name, key, caption] :
         {std::tuple{"imgWeChat", u"Links/SupportWeChatPicture"_s, u"技术支持微信"_s},
          std::tuple{"imgService", u"Links/ServiceAccountPicture"_s, u"企业服务号"_s}}) {
        auto* col = new QVBoxLayout;
        col->addWidget(picture(this, name, key), 0, Qt::AlignHCenter);
        col->addWidget(new QLabel(caption, this), 0, Qt::AlignHCenter);
        pics->addLayout(col);
    }

    d->BB_OK = qv::ui::make<QPushButton>(this, "BB_OK", u"确定"_s);
    d->BB_OK->setDefault(true);
    connect(d->BB_OK, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(d->BB_OK);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(24, 18, 24, 14);
    v->addWidget(product);
    v->addWidget(ver);
    v->addWidget(copyright);
    v->addSpacing(8);
    v->addLayout(block);
    v->addSpacing(8);
    v->addLayout(pics);
    v->addLayout(buttons);
}

// Defined here because unique_ptr needs the complete Controls to delete it, and the header only
// declares that type.
TFabout::~TFabout() = default;

void TFabout::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, such as restoring a minimised window,
    // and must not repeat the check.
    if (!e->spontaneous() && DM_ADOConn)
        DM_ADOConn->checkNotice();
}
