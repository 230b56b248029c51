#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include <QByteArray>
#include <QObject>
#include <QPoint>
#include <QString>

#include "document/DrawContext.h"
#include "document/TemplateSheet.h"

class QAction;
class QColor;
class QDrag;
class QImage;
class QMenu;
class QMimeData;
class QMouseEvent;
class QWidget;

namespace quillary {

class TBaseObject;
class TCanvasView;
class TCommandRegistry;
class TEditorDocument;
class TPaletteBox;
struct TEditorOptions;

// The template palette: its box beside the drawing, its pop-up and files menu, dragging
// templates onto the view's drawing area and the palette commands.
class TPaletteController : public QObject {
    Q_OBJECT
public:
    // The box goes into boxParent; menus, dialogs, the focus after a drop and error
    // reports belong to window.
    TPaletteController(TEditorDocument& document, TCanvasView& view, TCommandRegistry& commands,
                       const TEditorOptions& options, QWidget* window, QWidget* boxParent);
    ~TPaletteController() override;

    void BindCommands();
    // At the window's first show: the palette's scale and colour (halfway between the
    // canvas colour and white), then the palette of the settings.
    void Start(const QColor& canvasColor);

    std::unique_ptr<TTemplateSheet> Palette = std::make_unique<TTemplateSheet>();
    // The palette object under the last press on the palette; never left pointing at an
    // object the palette no longer holds.
    TBaseObject* PaletteDragObject = nullptr;
    TDrawContext PaletteContext;
    // The folder the palette dialogs and the files menu start in.
    QString PalettePath;
    // Runs a drag from the palette; tests put their own in place of the platform's.
    std::function<Qt::DropAction(QDrag&)> ExecuteDrag;
    // The window's New, with its question about unsaved changes.
    std::function<void()> NewDocument;

    void InvalidatePalette();
    // Any change that clears or replaces the palette's objects goes through here.
    void ReplacePalette(const std::function<void(TTemplateSheet&)>& change);
    void LoadPaletteFile(const QString& path);
    // LoadPaletteFile for a file the user named; failures are shown.
    void OpenPaletteFile(const QString& path);
    void LoadTemplatePalette();
    void SaveTemplatePalette();
    void LoadDefaultPalette();
    void CopyTemplatesToPage();
    void MakePaletteFromLayer();
    void AddTemplate();
    void DeleteTemplateObject();
    void EditTemplateProperties();
    // Delete template object and Properties act on PaletteDragObject and bear its name.
    void UpdatePaletteActions();
    void PaletteMouseEvent(QMouseEvent* event, bool onSheet);
    // The data a palette drag carries: a private type whose bytes only this palette knows.
    std::unique_ptr<QMimeData> PaletteDragData() const;
    bool IsPaletteDrag(const QMimeData& data) const;
    // Drops a copy of PaletteDragObject at a position of the drawing area; false when the
    // data is not this palette's drag.
    bool DropTemplate(const QMimeData& data, QPoint at);

    TPaletteBox* PaletteBox() const { return paletteBox_; }
    QMenu* PaletteMenu() const { return paletteMenu_; }
    QMenu* PaletteFilesMenu() const { return paletteFilesMenu_; }
    void RebuildPaletteFilesMenu();

signals:
    // A text for the status bar: the name of the template under the pointer or the hint.
    void HintChanged(const QString& text);

private:
    void LoadStartupPalette();
    void PaintPalette(QImage& buffer, QPoint origin);
    void ShowPaletteMenu(QPoint globalAt);
    QAction* Action(std::string_view name) const;

    TEditorDocument& doc_;
    TCanvasView& view_;
    TCommandRegistry& commands_;
    const TEditorOptions& options_;
    QWidget* window_;
    TPaletteBox* paletteBox_ = nullptr;
    QMenu* paletteMenu_ = nullptr;
    QMenu* paletteFilesMenu_ = nullptr;
    std::optional<QPoint> palettePress_;  // where a drag from the palette may start
    QByteArray paletteDragKey_;
};

}  // namespace quillary
