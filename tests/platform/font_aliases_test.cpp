// The subtitle's family "PingFang SC" on a machine without it: the program's
// fontconfig file, and the faces libass picks in a real ffmpeg burn through it
// (its "fontselect" lines at the verbose level).
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>

#include "platform/font_aliases.hpp"
#include "process/child.hpp"
#include "subtitle/ass.hpp"
#include "support/media_fixtures.hpp"
#include "support/scratch.hpp"

using namespace zn;
namespace fs = std::filesystem;

namespace {

constexpr const char* kStandIn = "NotoSansCJK-Bold.ttc";

std::string env_or_empty(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Every face libass chose for a one-second burn of `text` in the default
// style on a 640x360 picture: "file, index" per distinct choice.
std::set<std::string> burnt_faces(const std::string& text) {
    const auto ass = test::scratch_dir() / "line.ass";
    test::write_file(ass, subtitle::build_ass({{text, 0.0, 1.0}}, SubStyle{}, 640, 360));
    auto run = process::run_capture({test::system_ffmpeg(), "-hide_banner", "-nostdin", "-v", "verbose", "-f", "lavfi",
                                     "-i", "color=black:s=640x360:d=0.2", "-vf", "ass=" + ass.string(), "-f", "null",
                                     "-"});
    std::set<std::string> faces;
    if (!run || !run->status.success()) return faces;
    static const std::regex select(R"(fontselect: \(PingFang SC, 700, 0\) -> ([^,]+), (\d+))");
    for (std::sregex_iterator it(run->err.begin(), run->err.end(), select), end; it != end; ++it)
        faces.insert((*it)[1].str() + ", " + (*it)[2].str());
    return faces;
}

struct FontAliases : ::testing::Test {
    fs::path folder = test::scratch_dir() / "Zentrik";
    void SetUp() override { ::unsetenv(platform::kFontConfigVariable); }
};

}  // namespace

TEST_F(FontAliases, TheFileStandsOverTheConfigurationInForce) {
    platform::use_font_aliases(folder);
    const auto own = folder / platform::kFontConfigName;
    EXPECT_EQ(env_or_empty(platform::kFontConfigVariable), own.string());
    EXPECT_EQ(test::read_file(own), platform::font_alias_config(platform::kSystemFontConfig));
    EXPECT_NE(test::read_file(own).find("<family>PingFang SC</family>"), std::string::npos);

    // A configuration the user set stays in force beneath it (its path as XML text).
    ::setenv(platform::kFontConfigVariable, "/etc/my fonts/a&b.conf", 1);
    platform::use_font_aliases(folder);
    EXPECT_EQ(env_or_empty(platform::kFontConfigVariable), own.string());
    EXPECT_NE(test::read_file(own).find("<include ignore_missing=\"yes\">/etc/my fonts/a&amp;b.conf</include>"),
              std::string::npos);

    // Started again by the program itself: already in force, left alone.
    const auto before = test::read_file(own);
    platform::use_font_aliases(folder);
    EXPECT_EQ(test::read_file(own), before);
}

TEST_F(FontAliases, AFolderThatCannotBeWrittenChangesNothing) {
    test::write_file(folder, "a file where the folder should be");
    platform::use_font_aliases(folder);
    EXPECT_EQ(std::getenv(platform::kFontConfigVariable), nullptr);
}

// The program's burn through the alias: one face for every script.
TEST_F(FontAliases, OneFaceForALatinAndAChineseLine) {
    platform::use_font_aliases(folder);
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {{"Latin", "Hello lecture 42"}, {"Chinese", "第三句讲解"}, {"both", "第3句 PingFang"}};
    std::set<std::string> all;
    for (const auto& c : cases) {
        auto faces = burnt_faces(c.text);
        ASSERT_EQ(faces.size(), 1u) << c.name << ": " << ::testing::PrintToString(faces);
        EXPECT_NE(faces.begin()->find(kStandIn), std::string::npos) << c.name << ": " << *faces.begin();
        all.insert(*faces.begin());
    }
    EXPECT_EQ(all.size(), 1u) << ::testing::PrintToString(all);
}

// What the alias mends: without it a Latin line gets a face other than the Chinese one.
TEST_F(FontAliases, WithoutTheAliasALatinLineGetsAnotherFace) {
    auto latin = burnt_faces("Hello lecture 42");
    ASSERT_EQ(latin.size(), 1u);
    EXPECT_EQ(latin.begin()->find(kStandIn), std::string::npos) << *latin.begin();
}

// A machine that has the real family keeps it: a font renamed "PingFang SC"
// when its folder is scanned stands for the real one.
TEST_F(FontAliases, ARealPingFangScWins) {
    const auto root = test::scratch_dir() / "real";
    const auto font = root / "fonts/PingFangStandIn.ttf";
    fs::create_directories(font.parent_path());
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", font);
    const auto machine = root / "machine.conf";
    test::write_file(machine, "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                              "<fontconfig>\n  <include ignore_missing=\"yes\">fonts.conf</include>\n"
                              "  <dir>" + font.parent_path().string() + "</dir>\n"
                              "  <cachedir>" + (root / "cache").string() + "</cachedir>\n"
                              "  <match target=\"scan\"><test name=\"file\"><string>" + font.string() +
                              "</string></test>\n"
                              "    <edit name=\"family\" mode=\"assign_replace\"><string>PingFang SC</string></edit>"
                              "</match>\n</fontconfig>\n");
    ::setenv(platform::kFontConfigVariable, machine.c_str(), 1);
    platform::use_font_aliases(folder);
    auto faces = burnt_faces("Hello lecture 42");
    ASSERT_EQ(faces.size(), 1u) << ::testing::PrintToString(faces);
    EXPECT_EQ(*faces.begin(), font.string() + ", 0");
}
