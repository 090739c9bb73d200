/*
 * Builds a Document by pulling values from a text cursor and assembling an nlohmann::json value
 * recursively. When an object gives a key again, the builder records the key under the address of
 * that object's storage. It also moves the earlier value into the document's replaced list before
 * storing the new one, so the last value wins. read_json drops that record and hands out the bare
 * value.
 */
#include "json/json_document.hpp"

#include <algorithm>

#include "json/json_read.hpp"

namespace zn::json {

namespace {

nlohmann::json scalar_value(Scalar s) {
    switch (s.type) {
        case Scalar::Null: return nullptr;
        case Scalar::Bool: return s.b;
        case Scalar::UInt: return s.u;
        case Scalar::NegInt: return s.i;
        case Scalar::Float: return s.d;
        case Scalar::String: return std::move(s.s);
    }
    // Reached only if the switch misses a type.
    return nullptr;
}

}  // namespace

// Builds values as the cursor reads them; the cursor's nesting limit bounds
// the recursion.
class DocumentBuilder {
public:
    DocumentBuilder(Cursor& c, Document& doc) : c_(c), doc_(doc) {}

    Status build(nlohmann::json& out) {
        switch (ZN_TRY(c_.peek())) {
            case Cursor::Next::Scalar: out = scalar_value(ZN_TRY(c_.scalar())); return {};
            case Cursor::Next::Array:
                out = nlohmann::json::array();
                ZN_CHECK(c_.enter_array());
                while (ZN_TRY(c_.next_element())) ZN_CHECK(build(out.emplace_back()));
                return {};
            case Cursor::Next::Object: break;
        }
        out = nlohmann::json::object();
        // The object's storage address becomes the key for repeats of this object; it is taken
        // after the object is created in `out`.
        auto* object = out.get_ptr<nlohmann::json::object_t*>();
        ZN_CHECK(c_.enter_object());
        while (auto key = ZN_TRY(c_.next_key())) {
            nlohmann::json member;
            ZN_CHECK(build(member));
            // try_emplace leaves an existing member as it is, so its old value can be kept before
            // being overwritten. {"a":1,"a":2} leaves a = 2, repeated_ = [a] and replaced_ = [1].
            auto [at, fresh] = object->try_emplace(*key);
            if (!fresh) {
                doc_.repeated_[object].push_back(*key);
                doc_.replaced_.push_back(std::move(at->second));
            }
            at->second = std::move(member);
        }
        return {};
    }

private:
    Cursor& c_;
    Document& doc_;
};

bool Document::repeats(const nlohmann::json& object, std::string_view key) const {
    auto it = repeated_.find(object.get_ptr<const nlohmann::json::object_t*>());
    return it != repeated_.end() && std::find(it->second.begin(), it->second.end(), key) != it->second.end();
}

Result<Document> read_document(std::string_view text) {
    auto c = make_text_cursor(text);
    Document doc;
    // finish refuses any text after the one value.
    ZN_CHECK(DocumentBuilder(*c, doc).build(doc.value_));
    ZN_CHECK(c->finish());
    return doc;
}

Result<nlohmann::json> read_json(std::string_view text) {
    auto doc = ZN_TRY(read_document(text));
    return std::move(doc).take();
}

}  // namespace zn::json
