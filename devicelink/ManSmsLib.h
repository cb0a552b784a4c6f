#pragma once
// "短信库管理": the SMS template library. The tree of template classes under the root
// "所有短信类别" chooses the templates listed; the buttons add, edit and delete
// templates, manage the classes, import templates from a spreadsheet and export the
// list.
//
// Made with an owner it is the picker of the compose windows: a double click on a
// template closes it with OK, and the owner reads GetSmsContent. Made without one it
// is the maintenance window of the main window, and a double click edits.
#include <QDialog>
#include <memory>
#include <optional>

class TFManSmsLib : public QDialog {
    Q_OBJECT
public:
    explicit TFManSmsLib(QWidget* owner = nullptr);
    ~TFManSmsLib() override;

    bool isPicker() const { return m_picker; }
    // The text of the current template, empty when there is none.
    QString GetSmsContent() const;
    // The class whose templates are listed, -1 for all of them.
    int currentClassId() const { return m_classId; }

public slots:
    void BB_addClick();
    void BB_editClick();
    void BB_deleteClick();
    void BB_typeClick();
    void BB_importClick();
    void BB_exportClick();
    void N_addTypeClick();
    void N_editTypeClick();
    void N_delTypeClick();

private:
    void buildTree(const QString& selectName);
    void treeClick();
    void openList();
    void rowDoubleClicked(int row);
    void updateMenus();
    struct Controls;
    std::unique_ptr<Controls> d;
    bool m_picker = false;
    int m_classId = -1;
    bool m_building = false;
};

namespace qv::smslib {
// Runs the library as the owner's picker: the text of the template double-clicked,
// nullopt when the library was closed otherwise.
std::optional<QString> pickTemplate(QWidget* owner);
} // namespace qv::smslib
