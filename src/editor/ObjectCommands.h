#pragma once

#include <string_view>

#include <QObject>
#include <QString>

class QWidget;

namespace quillary {

class TCommandRegistry;
class TEditorDocument;
class TObjectTree;
struct TEditorOptions;
struct TImageEditorPaths;

// The commands on the selection and the edited layer: style buttons, properties, text,
// arrange, group, rotate, align, links and layer colour; and the document's default font. The prompts and dialogs are here;
// the changes to the model are the editing document's.
class TObjectCommands : public QObject {
    Q_OBJECT
public:
    // Dialogs, the focus after a style change and error reports belong to window.
    TObjectCommands(TEditorDocument& document, TCommandRegistry& commands, const TEditorOptions& options,
                    const TImageEditorPaths& imagePaths, QWidget* window);
    ~TObjectCommands() override;

    void BindCommands();
    // A group member picked in the tree is the target of Properties, Edit text, Bring to
    // front and Send to back while no object is active.
    void SetTree(const TObjectTree* tree) { tree_ = tree; }
    // WheelDelta 0: the button was clicked.
    void ExecuteStyle(int property, int wheelDelta);
    void RotateSelectedBy(std::string_view command);
    // Properties and Edit text: the dialogs on the selection, one undo step when accepted.
    void EditSelectedProperties();
    void EditSelectedText();
    // The document's default text font, chosen in the font dialog.
    void ChooseDocumentFont();

signals:
    // A text for the status bar: the style value a wheel step or a line-end click set.
    void HintChanged(const QString& text);
    // A style value was applied to the selection or to the drawing defaults.
    void StyleApplied();

private:
    TEditorDocument& doc_;
    TCommandRegistry& commands_;
    const TEditorOptions& options_;
    const TImageEditorPaths& imagePaths_;
    QWidget* window_;
    const TObjectTree* tree_ = nullptr;
};

}  // namespace quillary
