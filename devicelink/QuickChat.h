#pragma once
// "网络交流辅助工具": a small window on top of the others for web chat. A tree of
// phrase folders, one phrase per folder, dragged out of the tree as text into
// another program or copied to the clipboard. It keeps its place, size and font in
// s_ChatSetup and docks at a screen edge. One exists at a time (FQuickChat); the
// main window closes it at the end.
#include <QPointer>
#include <QWidget>
#include <memory>

class TZnHideForm;

class TFQuickChat : public QWidget {
    Q_OBJECT
public:
    explicit TFQuickChat(QWidget* parent = nullptr);
    ~TFQuickChat() override;

    // Shows the one window, made when there is none, and raises it.
    static TFQuickChat* showOne();

    // The folder whose phrase is shown, -1 for none.
    int currentFolder() const { return m_folder; }
    // Selects a folder as a click on it does.
    void selectFolder(int id);
    TZnHideForm* docking() const { return m_dock; }
    // The text of the last hint over the phrase box ("复制完成", "没有内容").
    QString lastHint() const { return m_lastHint; }
    // The phrase as a drag offers it.
    void startDrag();

public slots:
    void TB_addSameClick();
    void TB_addChildClick();
    void TB_renameClick();
    void TB_deleteClick();
    void BB_copyClick();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void loadTree(int selectId);
    void folderClick();
    void savePhrase();
    void applySetup();
    void applyFont();
    void storeStyle(int style, bool on);
    void chooseColor(const QColor& c);
    void showHint(const QString& text);
    struct Controls;
    std::unique_ptr<Controls> d;
    TZnHideForm* m_dock = nullptr;
    int m_folder = -1;
    bool m_hasPhrase = false; // "EDIT": the folder has its phrase row
    QString m_loaded;         // the phrase as last loaded or saved
    bool m_fontNamePending = false;
    bool m_fontSizePending = false;
    bool m_building = false;
    QString m_lastHint;
    QPoint m_pressAt;
};

// The open phrase window.
extern QPointer<TFQuickChat> FQuickChat;
