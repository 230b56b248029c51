#pragma once

#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QString>

class QWidget;

namespace quillary {

class TCanvasView;
class TCommandRegistry;
class TEditorDocument;
struct TEditorOptions;
struct TImageEditorPaths;

// The clipboard commands, pictures inserted from files and views of other pages' layers.
class TClipboardCommands : public QObject {
    Q_OBJECT
public:
    // Insert picture starts in, and keeps, imagePaths.ImagePath. Dialogs, the focus after a
    // paste and error reports belong to window.
    TClipboardCommands(TEditorDocument& document, TCanvasView& view, TCommandRegistry& commands,
                       const TEditorOptions& options, TImageEditorPaths& imagePaths, QString appTitle,
                       QWidget* window);
    ~TClipboardCommands() override;

    void BindCommands();
    void CopySelection();
    void CutSelection();
    // Paste: the first format the editor takes; Special: the one the user picks.
    void Paste(bool special);
    // A picture file as a new object at the view's CurrentPoint; with Ask the open dialog
    // picks it.
    void InsertPicture(bool ask, QString path = {});
    void InheritLayer();
    // What these commands still offer on the clipboard, rendered before the window goes.
    void RenderAllClipboardFormats();

private:
    QByteArray RenderClipboardFormat(const std::vector<std::uint8_t>& data, const QString& format);

    TEditorDocument& doc_;
    TCanvasView& view_;
    TCommandRegistry& commands_;
    const TEditorOptions& options_;
    TImageEditorPaths& imagePaths_;
    QString appTitle_;
    QWidget* window_;
};

}  // namespace quillary
