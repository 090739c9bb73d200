#pragma once
// The built program run headless with the fake recognition engine and a
// stand-in chat model whose replies hold no sentence list: sentence building
// falls back to its mechanical grouping, proof-reading finds nothing.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "fakes/http_server.hpp"
#include "process/child.hpp"

namespace zn::test {

struct Headless : ::testing::Test {
    FakeHttpServer chat;

    void SetUp() override {
        chat.on_request([](const RecordedRequest&) {
            return FakeResponse::json(200, R"({"choices":[{"message":{"content":"无"}}]})");
        });
    }

    process::Captured run(std::vector<std::string> args, std::vector<std::string> env = {}) {
        args.insert(args.begin(), std::string(ZNTK_BINARY_DIR) + "/zentrik");
        process::SpawnOptions opts;
        opts.env = {"ZNTK_PYTHON=python3",
                    "PYTHONPATH=" + std::string(ZNTK_TEST_DATA_DIR) + "/fake_faster_whisper",
                    "ZNTK_ENDPOINT_DEEPSEEK=" + chat.base_url(), "NO_COLOR=1"};
        opts.env.insert(opts.env.end(), env.begin(), env.end());
        auto r = process::run_capture(args, opts);
        if (!r) throw std::runtime_error(app_error_text(r.error()));
        return *r;
    }
};

}  // namespace zn::test
