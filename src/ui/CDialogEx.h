// A dialog built from its template table: it makes the controls in tab order,
// places them in pixels of the template's font, keeps them in place on resize
// by their layout percentages, and finds them by id.
#pragma once

#include "ui/DialogTemplate.h"

#include <QDialog>
#include <QHash>

#include <functional>

class CDialogEx : public QDialog {
    Q_OBJECT
public:
    explicit CDialogEx(const DialogTemplate &dialogTemplate, QWidget *parent = nullptr);

    QWidget *GetDlgItem(int id) const { return m_controls.value(id); }
    template <typename T> T *GetDlgItem(int id) const { return qobject_cast<T *>(GetDlgItem(id)); }

    // Initialises the dialog and runs it until it ends. A dialog with an owner
    // blocks that owner only; one without an owner (a main window) blocks
    // nothing, so that other windows of the program stay usable beside it.
    int DoModal();
    // Initialises a dialog that runs beside the others; the caller shows it.
    void Create();

    // Lets one control fill the whole client area with every other control
    // hidden (a page shown full screen), and puts them all back as they were.
    void ShowControlAlone(QWidget *control);
    void ShowAllControls();
    QWidget *ControlShownAlone() const { return m_alone; }
    QFont TemplateFont() const;

protected:
    using CustomControlFactory = std::function<QWidget *(const ControlTemplate &)>;
    // Makes the controls; a subclass calls it from its constructor, giving a
    // factory for the controls of kind Custom.
    void CreateControls(const CustomControlFactory &makeCustom = {});

    virtual bool OnInitDialog() { return true; }

    void resizeEvent(QResizeEvent *event) override;

private:
    struct PlacedControl {
        QWidget *widget;
        QRect created;
        LayoutPercentages layout;
    };

    QWidget *MakeControl(const ControlTemplate &control, const CustomControlFactory &makeCustom);
    void ApplyDynamicLayout();

    DialogTemplate m_template;
    QHash<int, QWidget *> m_controls;
    QList<PlacedControl> m_placed;
    QSize m_createdClientSize;
    QWidget *m_alone = nullptr;
    QList<QWidget *> m_hiddenForAlone;
};
