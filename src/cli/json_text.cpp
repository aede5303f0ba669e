#include "cli/json_text.h"

namespace keyloom::cli {

namespace {

std::string Scalar(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

void Append(std::string& out, const Json& value) {
  if (value.is_object()) {
    out += '{';
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (!first) out += ", ";
      first = false;
      out += Scalar(Json(it.key()));
      out += ": ";
      Append(out, it.value());
    }
    out += '}';
  } else if (value.is_array()) {
    out += '[';
    bool first = true;
    for (const Json& item : value) {
      if (!first) out += ", ";
      first = false;
      Append(out, item);
    }
    out += ']';
  } else {
    out += Scalar(value);
  }
}

}  // namespace

std::string JsonLine(const Json& value) {
  std::string out;
  Append(out, value);
  return out;
}

std::string JsonString(std::string_view text) { return Scalar(Json(std::string(text))); }

}  // namespace keyloom::cli
