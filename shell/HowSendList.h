#pragma once
// The pick-list editor: edits a list file beside the program (one item per line,
// system code page, CR LF, items of at most 20 characters) that the opening
// window loads into the drop-down of one of its combo boxes.
#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>

class QComboBox;
class QPlainTextEdit;
class QPushButton;

namespace qv::picklist {
// The longest item a pick list takes, in UTF-16 code units.
constexpr int kMaxItemLength = 20;
// The lines of the editor's text: one item per line; a line break at the very
// end does not make an extra empty item, empty lines inside are kept.
QStringList linesOf(const QString& text);
// The editor's text for the lines, so that linesOf gives them back: a last empty
// item is kept by the line break after it.
QString textOf(const QStringList& lines);
// Index of the first line longer than maxLength, or -1.
int firstTooLong(const QStringList& lines, int maxLength = kMaxItemLength);
// Reloads the combo box's items from the list file, keeping the text it shows.
void reloadCombo(QComboBox* combo, const QString& fileName);
} // namespace qv::picklist

class TFHowSendList : public QDialog {
    Q_OBJECT
public:
    // Lives until its owner (the opening window) is destroyed.
    explicit TFHowSendList(QWidget* parent = nullptr);
    ~TFHowSendList() override;

    // Remembers the list file (full path) and loads it when it exists.
    void setFileName(const QString& sFileName);
    QString fileName() const { return m_fileName; }
    bool isChanged() const { return m_changed; }

    // The usual opening: editor owned by owner on the program folder's list file
    // with the caption; when something was saved, the combo box is reloaded from
    // the file (keeping its text). Returns true when something was saved.
    static bool editList(QWidget* owner, const QString& listFile, const QString& caption, QComboBox* combo);

    // The longest item and the text of a failed write of this list (a list of
    // its own, such as the salesmen's, sets them at creation).
    void setItemRules(int maxLength, const QString& saveError);
    int maxLength() const { return m_maxLength; }

public slots:
    void BB_saveClick();
    // Closing asks nothing; the result is mrOk once a save has succeeded.
    void reject() override;

private:
    struct Controls; // Memo1, BB_save, bb_exit
    std::unique_ptr<Controls> d;
    QString m_fileName;
    bool m_changed = false;
    bool m_loading = false;
    int m_result = QDialog::Rejected;
    int m_maxLength = qv::picklist::kMaxItemLength;
    QString m_saveError = QStringLiteral("无法保存数据。\n\r\n\r保存出错。");
};
