/*
 * Checks that a window module that is missing or not a shared object makes the windowed entry
 * return 1 and print the module path with a --video hint; the default module path must end in
 * kWindowModule.
 */
#include <gtest/gtest.h>

#include "app/window_module.hpp"
#include "support/scratch.hpp"

using namespace zn::app;

// Without its window module the program says so, and how to render without a window.
TEST(WindowModule, OneThatCannotBeLoadedIsSaidInTheProgramsOwnWords) {
    auto dir = zn::test::scratch_dir();
    zn::test::write_file(dir / "not_a_module.so", "not a shared object");
    for (const auto& module : {dir / "missing" / kWindowModule, dir / "not_a_module.so"}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(windowed_app_from(module)({"zentrik"}), 1);
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("无法加载图形界面模块 " + module.string()), std::string::npos) << said;
        EXPECT_NE(said.find("zentrik --video"), std::string::npos) << said;
    }
    EXPECT_EQ(window_module_path().filename(), kWindowModule);
}
