#pragma once
// Shared set-up of the recognition tests: the configuration file, stand-in
// interpreters, a log capture.
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "support/scratch.hpp"

namespace zn::test {

// Names the recognition engine in the configuration file.
inline void configure_whisper(const std::string& path) {
    write_file(data_folder() / "app-config.json", R"({"tools":{"whisper":")" + path + R"("}})");
}

inline std::filesystem::path fake_whisper_package() {
    return std::filesystem::path(ZNTK_TEST_DATA_DIR) / "fake_faster_whisper";
}

// Routes the default logger into a string for the test's lifetime.
class LogCapture {
public:
    LogCapture() {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out_);
        sink->set_pattern("%l %v");
        auto logger = std::make_shared<spdlog::logger>("capture", sink);
        logger->set_level(spdlog::level::debug);
        spdlog::set_default_logger(logger);
    }
    std::string text() const { return out_.str(); }
    std::size_t count(const std::string& needle) const {
        std::string s = out_.str();
        std::size_t n = 0;
        for (auto pos = s.find(needle); pos != std::string::npos; pos = s.find(needle, pos + 1)) ++n;
        return n;
    }

private:
    std::ostringstream out_;
};

}  // namespace zn::test
