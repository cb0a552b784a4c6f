#pragma once
// The goods editor "编辑商品资料": one goods row, new or existing. The goods library
// opens it modally for a new row of a type (setGoodsTypeId, then 新增(&A)) or for an
// existing row (EditState); its result is Accepted once a save succeeded.
#include "GoodsRecord.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
namespace qv::ui {
class DateBox;
}

class TFEditGoodsLib : public QDialog {
    Q_OBJECT
public:
    explicit TFEditGoodsLib(QWidget* parent = nullptr);
    ~TFEditGoodsLib() override;

    // Opens the row for editing; ADisCheck is the ProfitChk setting.
    // False when the row or the type list could not be read (the reason was shown) or
    // the row is gone: the opener closes the window rather than leave an empty one open.
    bool EditState(const QString& userTableId, bool ADisCheck);
    // True when the type list could not be read as the editor was made (the reason was
    // shown): the opener of a new goods shows no window then.
    bool loadFailed() const { return m_typesFailed; }
    // Remembers the type for new rows and the ProfitChk setting.
    void setGoodsTypeId(int iTypeId, bool ADisCheck);

    QString mode() const { return m_mode; } // "ADD" or "EDIT"
    int goodsLibId() const { return m_record.goodsLibId; }
    bool isModified() const { return m_modified; }

    // The window heights without and with a picture, and the picture's height.
    static constexpr int kShortHeight = 491;
    static constexpr int kTallHeight = 594;
    static constexpr int kPictureHeight = 102;
    // The file filter of "浏览", in the old program's form.
    static QString pictureFilter();

public slots:
    void BB_addClick();
    void BB_saveClick();
    void SB_browseClick();
    void SB_unitClick();
    void SB_whereClick();
    void SB_saleClick();
    void SB_buyClick();
    // Closing with the question about unsaved changes.
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // the controls, found by their object names from outside
    QComboBox* cbType = nullptr;
    QLineEdit* edtGoodsNo = nullptr;
    QLineEdit* edtGoodsName = nullptr;
    QLineEdit* edtGoodsPY = nullptr;
    QLineEdit* edtGoodsBar = nullptr;
    QComboBox* cbUnit = nullptr;
    QLineEdit* edtStrDef1 = nullptr;
    QLineEdit* edtGoodsPrice = nullptr;
    QLineEdit* edtRealDef1 = nullptr;
    QLineEdit* edtDaySale = nullptr;
    QLineEdit* edtLastPrice = nullptr;
    QLineEdit* edtBuyNowPrice = nullptr;
    QSpinBox* spIntDef1 = nullptr;
    QLineEdit* edtGoodsStock = nullptr;
    QLineEdit* edtSaleAmount = nullptr;
    QLineEdit* edtStockMoney = nullptr;
    QLineEdit* edtRiskyStock = nullptr;
    QLineEdit* edtGoodsPoint = nullptr;
    qv::ui::DateBox* dtBeginUpDate = nullptr;
    QComboBox* cbWhere = nullptr;
    QLineEdit* edtStrDef2 = nullptr;
    QLineEdit* edtGoodsRemark = nullptr;
    QLineEdit* edtGoodsPic = nullptr;
    QLabel* imgPic = nullptr;
    QLabel* lblPic = nullptr;
    QPushButton* BB_add = nullptr;
    QPushButton* BB_save = nullptr;
    QPushButton* BB_exit = nullptr;
    QToolButton* SB_sale = nullptr;
    QToolButton* SB_buy = nullptr;
    QToolButton* SB_unit = nullptr;
    QToolButton* SB_where = nullptr;
    QToolButton* SB_browse = nullptr;
    QToolButton* SB_help = nullptr;

    void build();
    void applyRights();
    void applyPriceFormat(int decimals);
    void fill(const qv::goods::GoodsRecord& r);
    qv::goods::GoodsRecord collect() const;
    void touched();
    // The number box that writes that column.
    QLineEdit* numberBox(const QString& column) const;
    void nameChanged();
    void updateStockMoney();
    void lastPriceWritten();
    void checkDuplicateNo();
    void showPicture();
    void pictureClicked();
    // The checks and the save; true when the row was stored.
    bool save();
    void appendToList(QComboBox* combo, const QString& listFile);
    void fillCost();
    void newRow();
    void setDetailButtons(bool existing);

    qv::goods::GoodsRecord m_record; // as loaded or last saved
    QString m_mode = QStringLiteral("ADD");
    int m_typeId = 0;
    bool m_profitChk = false;
    bool m_openedForEdit = false;
    bool m_modified = false;
    bool m_loading = false;
    bool m_shown = false;
    bool m_maskPrices = false; // right L6 refused
    bool m_pictureLoaded = false;
    bool m_dropKeys = true; // keys typed before the window showed
    bool m_askingNo = false;
    bool m_typesFailed = false;
    int m_result = QDialog::Rejected;
};
