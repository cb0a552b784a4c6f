#pragma once
// The about box: the product, its version and the maker's contact block. The
// maker's addresses are values of the user settings store (Links/...), with the
// shipped ones as defaults.
#include <QDialog>
#include <QLabel>
#include <QUrl>

#include <memory>

class QPushButton;

// A link label: hand cursor, the hot-light colour while the pointer is over it,
// opens its address through qv::openInBrowser when clicked.
class TAboutLink : public QLabel {
    Q_OBJECT
public:
    TAboutLink(QWidget* parent, const char* objectName, const QString& text, const QUrl& url);
    QUrl url() const { return m_url; }
    bool hovered() const { return m_hover; }

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void setHover(bool on);
    QUrl m_url;
    bool m_hover = false;
};

class TFabout : public QDialog {
    Q_OBJECT
public:
    explicit TFabout(QWidget* parent = nullptr);
    ~TFabout() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    struct Controls; // lblHomePage, lblMail, BB_OK
    std::unique_ptr<Controls> d;
};
