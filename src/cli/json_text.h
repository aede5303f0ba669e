#pragma once
// What keyloomctl's --json options write: values built with nlohmann-json
// and written on one line, ", " between items and ": " after each name, as
// the command help shows them. Strings are escaped by the library; text
// that is not UTF-8 (a file name, say) is written with U+FFFD in its place,
// so that the line is always valid JSON.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace keyloom::cli {

// Objects keep their members in the order they were set.
using Json = nlohmann::ordered_json;

std::string JsonLine(const Json& value);
// A UTF-8 text as a JSON string literal, quotes included.
std::string JsonString(std::string_view text);

}  // namespace keyloom::cli
