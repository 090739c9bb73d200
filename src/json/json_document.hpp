#pragma once
// Outside JSON (replies of services, ffprobe's output, files other programs may
// have written) read as a free-form value by the strict text reader: nesting
// beyond its limit, numbers out of a double's range and invalid UTF-8 are
// refused with line and column, so no later walk of the value meets more than
// the reader allows.
//
// Keys that an object gives more than once are kept beside the value, where
// the text itself cannot forge them; the value holds the last of each.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.hpp"

namespace zn::json {

class DocumentBuilder;

class Document {
public:
    Document() = default;
    // Repeated keys are known by the address of their object's storage, which
    // a move keeps and a copy would not.
    Document(Document&&) = default;
    Document& operator=(Document&&) = default;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    const nlohmann::json& value() const { return value_; }
    nlohmann::json take() && { return std::move(value_); }

    // Whether `object`, a value inside this document, gives `key` more than once.
    bool repeats(const nlohmann::json& object, std::string_view key) const;

private:
    friend class DocumentBuilder;
    friend Result<Document> read_document(std::string_view text);

    nlohmann::json value_;
    std::map<const nlohmann::json::object_t*, std::vector<std::string>> repeated_;
    // Values replaced by a later repeat of their key stay alive, so that no
    // object of the document can take over the address of a dropped one.
    std::vector<nlohmann::json> replaced_;
};

// One whole JSON text (white space around it allowed). Errors are
// AppError::Json with " at line L column C".
Result<Document> read_document(std::string_view text);

// The value of read_document, for readers that take a repeated key's last value.
Result<nlohmann::json> read_json(std::string_view text);

}  // namespace zn::json
