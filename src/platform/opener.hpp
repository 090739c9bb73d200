#pragma once
// Handing files and web addresses to the desktop: revealing a file in the file
// manager and opening a file or an address with the user's default
// application. What is opened always goes out as one "file://" URI or one
// http(s) URL, never as a bare path that a program could read as an option.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace zn::platform {

// "file://" followed by the absolute path with every byte but the unreserved
// ones and "/" percent-encoded ("/tmp/a b" -> "file:///tmp/a%20b").
std::string file_uri(const std::filesystem::path& p);

// The argument vectors the desktop opener runs (pure).
// Asks the file manager (org.freedesktop.FileManager1 ShowItems) to show the item.
std::vector<std::string> show_items_argv(std::string_view uri);
// Opens a URI or an http(s) URL with its default application.
std::vector<std::string> open_argv(std::string_view uri_or_url);

// The folder to open when the file manager cannot show the item itself: a
// folder itself, else the folder that holds it.
std::filesystem::path folder_to_open(const std::filesystem::path& p);

class Opener {
public:
    virtual ~Opener() = default;
    // Shows the file or folder selected in the file manager, or opens its folder
    // when that is not possible. Reports nothing.
    virtual void reveal(const std::filesystem::path& p) = 0;
    // Opens a local file with its default application. Fails only when the
    // opener program cannot be started (AppError::Io with the system's reason).
    virtual Status open_file(const std::filesystem::path& p) = 0;
    // Opens an http(s) address; fails as open_file.
    virtual Status open_url(const std::string& url) = 0;
};

// The desktop's own opener (gdbus and xdg-open through the child-process runner).
Opener& system_opener();

}  // namespace zn::platform
