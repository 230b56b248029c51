#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "editor/ToolPointers.h"
#include "editor/tools/CanvasTool.h"

namespace quillary {

class TBaseObject;
class TCanvasTools;
class TCanvasView;
class TEditorDocument;
struct TEditorOptions;

// Drawing one kind of object: the left button places a new object with the drawing
// defaults, and the edit tool drags its corner on until the button is released.
class TDrawTool : public TCanvasTool {
public:
    TDrawTool(TEditorDocument& document, TCanvasView& view, const TEditorOptions& options, TCanvasTools& tools);

    // The kind the drawing command of that name makes; false for a name that is no drawing command.
    bool ChooseKind(std::string_view command);

    void MousePressed(const TToolEvent& event) override;
    QCursor Cursor(qreal devicePixelRatio) const override { return ToolPointer(TToolPointer::Draw, devicePixelRatio); }

private:
    TEditorDocument& doc_;
    TCanvasView& view_;
    const TEditorOptions& options_;
    TCanvasTools& tools_;
    // Makes the object; empty until a drawing command was chosen.
    std::function<std::unique_ptr<TBaseObject>()> make_;
};

}  // namespace quillary
