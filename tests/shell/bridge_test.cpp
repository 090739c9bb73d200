// The page bridge's messages, the embedded web interface and the page policy.
#include <gtest/gtest.h>

#include "shell/app_definition.hpp"
#include "shell/assets.hpp"
#include "shell/bridge_message.hpp"

using namespace zn;
using namespace zn::shell;

// cmd must be a string. args is optional and defaults to an empty object. An empty text, an array,
// a numeric cmd, a missing cmd and truncated JSON are all refused.
TEST(BridgeMessage, InvokeDecoding) {
    auto m = decode_invoke_message(R"({"cmd":"set_paused","args":{"paused":true}})");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->cmd, "set_paused");
    EXPECT_EQ(m->args, (nlohmann::json{{"paused", true}}));
    EXPECT_EQ(decode_invoke_message(R"({"cmd":"cancel_job"})")->args, nlohmann::json::object());
    for (const char* bad : {"", "[]", "{\"cmd\":5}", "{\"args\":{}}", "{\"cmd\":\"x\""})
        EXPECT_FALSE(decode_invoke_message(bad)) << bad;
    // A shell message needs an op field; an event alone is refused.
    EXPECT_EQ(decode_shell_message(R"({"op":"emit","event":"a://b"})")->op, "emit");
    EXPECT_FALSE(decode_shell_message(R"({"event":"a://b"})"));
}

// Replies wrap the value in "ok" or the error text in "err". Key order of the ordered value is
// kept and non-ASCII text stays unescaped, while quotes and newlines in errors are escaped.
TEST(BridgeMessage, Replies) {
    nlohmann::ordered_json value = {{"z", 1}, {"a", "讲"}};
    EXPECT_EQ(encode_reply(value), R"({"ok":{"z":1,"a":"讲"}})");
    EXPECT_EQ(encode_reply(nlohmann::ordered_json(nullptr)), R"({"ok":null})");
    EXPECT_EQ(encode_reply(std::unexpected(std::string("配置失败：\"x\"\n"))), R"({"err":"配置失败：\"x\"\n"})");
    EXPECT_TRUE(valid_event_name("subtitle://locate"));
    // Event names reject empty text, spaces, quote and bracket characters, and non-ASCII letters.
    for (const char* bad : {"", "a b", "x');alert(1", "事件"}) EXPECT_FALSE(valid_event_name(bad)) << bad;
}

// The first window is the visible main one and the second the hidden preview. Each has its own
// minimum size, and the main background is a dark grey.
TEST(AppDefinition, WindowsAndPagePolicy) {
    AppDefinition def = build_app_definition();
    EXPECT_EQ(def.identifier, "com.zentrik.app");
    EXPECT_EQ(def.version, "0.1.0");
    const WindowSpec& main = def.windows[0];
    const WindowSpec& preview = def.windows[1];
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.title, "Zentrik");
    EXPECT_EQ(std::pair(main.min_width, main.min_height), std::pair(1040, 680));
    EXPECT_TRUE(main.visible);
    EXPECT_EQ(preview.label, "preview");
    EXPECT_EQ(preview.title, "预览（所见即成片）");
    EXPECT_EQ(std::pair(preview.min_width, preview.min_height), std::pair(900, 600));
    EXPECT_FALSE(preview.visible);
    EXPECT_EQ(std::tuple(main.background.r, main.background.g, main.background.b), std::tuple(0x1E, 0x1E, 0x1E));

    EXPECT_TRUE(is_app_url("zentrik://app/index.html"));
    for (const char* other : {"zentrik://app", "zentrik://apps/x", "zentrik://app.evil/x", "file:///etc/passwd",
                              "http://127.0.0.1:1/x", "about:blank"})
        EXPECT_FALSE(is_app_url(other)) << other;

    // The media source allows the given loopback origin and blob URLs. No https source appears
    // anywhere in the policy.
    std::string csp = content_security_policy("http://127.0.0.1:4321");
    EXPECT_NE(csp.find("script-src 'self';"), std::string::npos);
    EXPECT_NE(csp.find("media-src 'self' blob: http://127.0.0.1:4321;"), std::string::npos);
    EXPECT_EQ(csp.find("https:"), std::string::npos);
}

// "/" resolves to the index page. Every other embedded asset must be named in the HTML in quotes,
// and there must be at least two of them.
TEST(EmbeddedAssets, ThePageAndWhatItLoads) {
    auto index = find_asset("/");
    ASSERT_TRUE(index);
    std::string html(reinterpret_cast<const char*>(index->data.data()), index->data.size());
    EXPECT_NE(html.find("<html lang=\"zh-CN\">"), std::string::npos);
    // Every asset the page names is embedded, under the name the build gave it.
    int named = 0;
    for (const auto& f : embedded_assets()) {
        if (f.path == "/index.html") continue;
        EXPECT_NE(html.find("\"" + std::string(f.path) + "\""), std::string::npos) << f.path;
        ++named;
    }
    EXPECT_GE(named, 2);
    EXPECT_FALSE(find_asset("/missing.js"));
    // Content types come from the file extension.
    EXPECT_EQ(asset_content_type("/assets/index-x.js"), "text/javascript");
    EXPECT_EQ(asset_content_type("/assets/index-x.css"), "text/css");
}
