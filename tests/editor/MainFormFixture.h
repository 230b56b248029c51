#pragma once

// The real main window on the offscreen platform, with settings in a temporary folder.

#include <functional>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include "document/DiagramContainer.h"
#include "editor/MainForm.h"
#include "objects/Connectors.h"
#include "objects/Shapes.h"
#include "services/Placement.h"
#include "services/ProgramSetup.h"

namespace quillary {

inline std::unique_ptr<TRectangleObject> Rectangle(TRect r) {
    auto object = TRectangleObject::CreateStyled(nullptr);
    object->P1 = {r.Left, r.Top};
    object->P2 = {r.Right, r.Bottom};
    return object;
}

class MainFormTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        qputenv("XDG_STATE_HOME", folder_.filePath("state").toUtf8());
        qputenv("XDG_RUNTIME_DIR", folder_.filePath("run").toUtf8());
        qputenv("XDG_CONFIG_HOME", folder_.filePath("config").toUtf8());
        UseRegistry(settings::ProgramKey, folder_.filePath("Quillary.reg"));
    }
    void TearDown() override {
        if (form_) form_->setAttribute(Qt::WA_DeleteOnClose, false);
        form_.reset();
        FreeProgramSetup();
    }

    QString Path(const QString& name) const { return folder_.filePath(name); }

    // A document of `pages` pages, each with a rectangle on layer 0.
    QString WriteDocument(const QString& name, int pages = 1) {
        TDiagramContainer document;
        for (int i = 0; i < pages; ++i) {
            auto page = std::make_unique<TDiagramPage>();
            page->AddLayer(std::make_unique<TDiagramLayer>());
            page->Layer(0).Add(Rectangle({25400, 25400, 127000, 76200}));
            document.AddPage(std::move(page));
        }
        document.SaveToFile(QFile::encodeName(Path(name)).toStdString());
        return Path(name);
    }

    TMainForm& Start(QStringList args = {}) {
        form_ = std::make_unique<TMainForm>(std::move(args));
        form_->show();
        QApplication::processEvents();
        // The printer is asked in the background; its answer comes before the test goes on.
        QThreadPool::globalInstance()->waitForDone();
        QApplication::processEvents();
        return *form_;
    }

    // The window at a size that shows the page, with `grid` both ways and room for undo;
    // `prepare` runs before the first full paint.
    TMainForm& StartEditing(std::int32_t grid, const std::function<void(TMainForm&)>& prepare = {}) {
        TMainForm& form = Start();
        form.resize(900, 700);
        QApplication::processEvents();
        form.Options().GridX = form.Options().GridY = grid;
        form.Options().UndoLevels = 100;
        if (prepare) prepare(form);
        form.View().Invalidate();
        form.View().Flush();
        return form;
    }

    TDiagramLayer& Layer() { return form_->EditorDocument().GetActiveLayer(); }
    TBaseObject& Add(std::unique_ptr<TBaseObject> object) {
        TBaseObject& added = *object;
        Layer().Add(std::move(object));
        form_->View().Invalidate();
        return added;
    }
    // Two rectangles side by side joined by a connector, recorded as one change.
    TBaseConnectorObject& AddConnectedPair() {
        Add(Rectangle({25200, 25200, 50400, 50400}));
        Add(Rectangle({75600, 25200, 100800, 50400}));
        auto& connector = static_cast<TBaseConnectorObject&>(Add(TConnectorObject::CreateStyled(nullptr)));
        connector.AttachEnd(1, Layer().Object(0), 2);
        connector.AttachEnd(2, Layer().Object(1), 1);
        form_->EditorDocument().RecordChange("add");
        return connector;
    }

    // One change of the edited layer: a rectangle added, recorded as `description`.
    void Change(const std::string& description = "add") {
        form_->EditorDocument().GetActiveLayer().Add(Rectangle({0, 0, 2520, 2520}));
        form_->EditorDocument().RecordChange(description);
    }

    QTemporaryDir folder_;
    std::unique_ptr<TMainForm> form_;
};

}  // namespace quillary
