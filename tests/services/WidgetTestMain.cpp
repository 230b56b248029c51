#include <gtest/gtest.h>

#include "services/Application.h"

// The widget tests run inside the program's own application object, so exceptions from
// event handlers reach its handler as they do in the editor.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // ctest lists the tests without the test environment; no display is needed either way.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    quillary::TQuillaryApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Quillary"));
    return RUN_ALL_TESTS();
}
