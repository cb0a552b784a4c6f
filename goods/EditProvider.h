#pragma once
// The provider editor "编辑供应商信息": the 17 fields on "基本信息" and the memo on
// "备注". A new provider's first save stores it; further saves in the same editor
// change that row.
#include <QDialog>
#include <QHash>
#include <memory>

class TFEditProvider : public QDialog {
    Q_OBJECT
public:
    explicit TFEditProvider(QWidget* parent = nullptr);
    ~TFEditProvider() override;

    // Opens the provider for change; false (reported) when it cannot be read.
    bool EditState(const QString& sKeyId);
    qint64 providerId() const { return m_id; }

public slots:
    void BB_addClick();
    void BB_saveClick();
    void BB_buyListClick();

protected:
    void done(int r) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void updateBuyListButton();
    struct Controls;
    std::unique_ptr<Controls> d;
    qint64 m_id = -1;
    QHash<QString, QString> m_loaded; // the provider as loaded or last saved
    bool m_saved = false;
};
