/*
 * Checks that only_software_gl reports software-only drawing until a renderD node appears in the
 * given device folder; a missing folder, an empty folder or a card0 alone all count as
 * software-only.
 */
#include "shell/drawing.hpp"

#include <fstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(PageDrawing, SoftwareGlOnlyWithoutARenderNode) {
    const fs::path dri = fs::path(::testing::TempDir()) / "zntk_dri";
    fs::remove_all(dri);
    EXPECT_TRUE(zn::shell::only_software_gl(dri)) << "no such folder";
    fs::create_directories(dri);
    EXPECT_TRUE(zn::shell::only_software_gl(dri)) << "empty folder";
    std::ofstream(dri / "card0").put('x');
    EXPECT_TRUE(zn::shell::only_software_gl(dri)) << "a display card alone renders nothing";
    std::ofstream(dri / "renderD128").put('x');
    EXPECT_FALSE(zn::shell::only_software_gl(dri));
    fs::remove_all(dri);
}
