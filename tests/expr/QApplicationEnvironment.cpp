/*
 * Registers a gtest global environment that creates one QApplication before the first test and
 * destroys it after the last one, for the widget tests of this test program.
 */
#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Widgets need one application object for the whole test run.
class QApplicationEnvironment : public testing::Environment {
public:
    void SetUp() override {
        // These are static because QApplication keeps referring to argc and argv for as long as it
        // lives.
        static int argc = 1;
        static char name[] = "expr_widgets_test";
        static char* argv[] = {name, nullptr};
        application_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { application_.reset(); }

private:
    std::unique_ptr<QApplication> application_;
};

// gtest takes ownership of the environment. Registering it during static initialisation puts it in
// place before the tests run.
[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new QApplicationEnvironment);

}  // namespace
