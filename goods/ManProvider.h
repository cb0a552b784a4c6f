#pragma once
// The provider list "供应商信息维护": search, add, change, delete, import and export of
// providers; also the provider picker of the stock-in entry (setPicker: a double click
// closes it with the provider, pickedProvider).
#include <QDialog>
#include <memory>

class TFManProvider : public QDialog {
    Q_OBJECT
public:
    explicit TFManProvider(QWidget* parent = nullptr);
    ~TFManProvider() override;

    // Makes the provider with that GProviderID current.
    void MyLocateRec(const QString& sKeyID);
    // Whether a provider was added, changed, deleted, imported or picked.
    bool changed() const { return m_changed; }
    void setPicker(bool on) { m_picker = on; }
    bool isPicker() const;
    // The provider picked by a double click; -1 for none.
    int pickedProvider() const { return m_picked; }

public slots:
    void BB_queryClick();
    void BB_addClick();
    void BB_editClick();
    void BB_deleteClick();
    void BB_importClick();
    void BB_exportClick();

protected:
    void done(int r) override;

private:
    void rowDoubleClicked(int row);
    void editRow(int row);
    void reload();
    struct Controls;
    std::unique_ptr<Controls> d;
    bool m_changed = false;
    bool m_picker = false;
    int m_picked = -1;
};
