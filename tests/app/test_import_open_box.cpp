// The imports of workbooks and exports, opened through their "打开" buttons with a big
// file: the progress box is up before the first byte of the file is read, its bar moves
// from the first pieces read (the opening of the workbook included), and "取消" pressed
// while the workbook is opened ends the open: no box follows and nothing is loaded.
#include "BigSheets.h"
#include "DatabaseTest.h"
#include "FileChooser.h"
#include "GoodsImport.h"
#include "ImportBuyer.h"
#include "ImportProvider.h"
#include "NewImport.h"
#include "SheetProgress.h"
#include "SmsImport.h"
#include "Spreadsheet.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QProgressDialog>
#include <QPushButton>

#include <algorithm>
#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

struct ImportWindow {
    const char* name;
    const char* openButton;
    const char16_t* file; // written once by the fixture
    std::function<std::unique_ptr<QWidget>()> make;
    std::function<int(QWidget*)> loadedRows;
};

void PrintTo(const ImportWindow& w, std::ostream* os) { *os << w.name << " (" << QString::fromUtf16(w.file).toStdString() << ')'; }

const QList<ImportWindow>& importWindows()
{
    static const QList<ImportWindow> windows{
        {"客户导入", "SB_Excel", u"big.xls", [] { return std::make_unique<TFNewImport>(); },
         [](QWidget* w) { return static_cast<TFNewImport*>(w)->sheetTable().rowCount(); }},
        {"商品导入", "BB_open", u"big.xls", [] { return std::make_unique<TFGoodsImport>(); },
         [](QWidget* w) { return static_cast<TFGoodsImport*>(w)->table().rowCount(); }},
        {"供应商导入", "BB_open", u"big.xls", [] { return std::make_unique<TFImportProvider>(); },
         [](QWidget* w) { return static_cast<TFImportProvider*>(w)->table().rowCount(); }},
        {"短信导入", "BB_open", u"big.xls", [] { return std::make_unique<TFSmsImport>(); },
         [](QWidget* w) { return static_cast<TFSmsImport*>(w)->table().rowCount(); }},
        {"网店买家导入", "SB_CSV", u"buyers.csv", [] { return std::make_unique<TFImportBuyer>(); },
         [](QWidget* w) { return int(static_cast<TFImportBuyer*>(w)->shownRows().size()); }},
        {"客户导入 .xlsx", "SB_Excel", u"big.xlsx", [] { return std::make_unique<TFNewImport>(); },
         [](QWidget* w) { return static_cast<TFNewImport*>(w)->sheetTable().rowCount(); }},
        {"客户导入 .csv", "SB_Excel", u"big.csv", [] { return std::make_unique<TFNewImport>(); },
         [](QWidget* w) { return static_cast<TFNewImport*>(w)->sheetTable().rowCount(); }},
    };
    return windows;
}

constexpr int kRows = 30000;

class ImportOpenBox : public qvtest::DatabaseTest, public ::testing::WithParamInterface<ImportWindow> {
protected:
    static void SetUpTestSuite()
    {
        folder = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(folder->isValid());
        ASSERT_TRUE(qvtest::writeExportedSheet(folder->filePath(u"big.xls"_s), kRows, 8));
        ASSERT_TRUE(qvtest::writeExportedSheet(folder->filePath(u"big.xlsx"_s), kRows, 8));
        ASSERT_TRUE(qvtest::writeCsvSheet(folder->filePath(u"big.csv"_s), kRows, 8));
        ASSERT_TRUE(qvtest::writeCsvSheet(folder->filePath(u"buyers.csv"_s), kRows, 8));
    }
    static void TearDownTestSuite() { folder.reset(); }
    void SetUp() override
    {
        DatabaseTest::SetUp();
        file = folder->filePath(QString::fromUtf16(GetParam().file));
        qv::setFileChooser([this](QWidget*, const qv::FileQuestion&) { return qv::FileChoice{file, {}}; });
        window = GetParam().make();
        window->show();
    }
    void TearDown() override
    {
        qv::sheet::setFileReadHookForTests({});
        window.reset();
        qv::setFileChooser({});
        DatabaseTest::TearDown();
    }
    // The read's box of the window, while it is up.
    QProgressDialog* box() const
    {
        auto* b = window->findChild<QProgressDialog*>(QLatin1StringView(qv::sheet::kReadProgressBoxName));
        return b && b->isVisible() ? b : nullptr;
    }
    void clickOpen() { qvtest::child<QPushButton>(window.get(), GetParam().openButton)->click(); }

    static inline std::unique_ptr<QTemporaryDir> folder;
    QString file;
    std::unique_ptr<QWidget> window;
};

TEST_P(ImportOpenBox, TheBoxIsUpBeforeTheFirstByteIsReadAndItsBarMovesFromThere)
{
    // at every read of the file's bytes: whether the box was up, and its bar
    QList<int> bars;
    int readsWithoutBox = 0;
    qv::sheet::setFileReadHookForTests([&](const QString& read) {
        if (read != file)
            return;
        QProgressDialog* b = box();
        readsWithoutBox += b ? 0 : 1;
        bars.append(b ? b->value() : -1);
    });
    clickOpen();
    qv::sheet::setFileReadHookForTests({});
    ASSERT_GE(bars.size(), 1);
    EXPECT_EQ(readsWithoutBox, 0) << "reads before the box: " << readsWithoutBox << " of " << bars.size();
    // nothing told but the start at the first read, the bar on its way at the later ones
    EXPECT_EQ(bars.first(), 0);
    if (bars.size() > 1) {
        EXPECT_GT(bars.last(), 0);
    }
    EXPECT_TRUE(std::is_sorted(bars.cbegin(), bars.cend()));
    EXPECT_TRUE(boxes->calls().empty()) << boxes->texts().join(u'|').toStdString();
    EXPECT_EQ(box(), nullptr);
    EXPECT_EQ(GetParam().loadedRows(window.get()), kRows);
}

TEST_P(ImportOpenBox, CancelWhileTheWorkbookIsOpenedLoadsNothing)
{
    // "取消" clicked at the first read of the file, before the box's bar moved
    int reads = 0;
    bool pressed = false;
    qv::sheet::setFileReadHookForTests([&](const QString& read) {
        if (read != file)
            return;
        ++reads;
        if (QProgressDialog* b = box(); b && !pressed) {
            const QList<QPushButton*> buttons = b->findChildren<QPushButton*>();
            for (QPushButton* button : buttons)
                if (button->text() == u"取消"_s) {
                    button->click();
                    pressed = true;
                }
        }
    });
    clickOpen();
    qv::sheet::setFileReadHookForTests({});
    EXPECT_TRUE(pressed);
    // the open ended at the reader's next word, a piece later
    EXPECT_LE(reads, 3);
    EXPECT_TRUE(boxes->calls().empty()) << boxes->texts().join(u'|').toStdString();
    EXPECT_EQ(box(), nullptr);
    EXPECT_EQ(GetParam().loadedRows(window.get()), 0);
    // opened again and left alone, the same file loads whole
    clickOpen();
    EXPECT_EQ(GetParam().loadedRows(window.get()), kRows);
}

INSTANTIATE_TEST_SUITE_P(EveryImport, ImportOpenBox, ::testing::ValuesIn(importWindows()),
                         [](const auto& i) { return "case" + std::to_string(i.index); });

} // namespace
