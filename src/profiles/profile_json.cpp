#include "profiles/profile_json.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>
#include <unordered_map>
#include <utility>

#include <nlohmann/json.hpp>

#include "i18n/texts.h"
#include "keys/key_catalogue.h"
#include "lighting/key_colour_editor.h"
#include "platform/text.h"

namespace keyloom::profiles {

namespace {

using nlohmann::json;
using lighting::Colour;

// ---- parsing with positions ----

// A char iterator that tells how far the parser has read, so that each
// parse event knows where its token ends.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator(const char* at, const char* begin, std::size_t* consumed)
      : at_(at), begin_(begin), consumed_(consumed) {}
  reference operator*() const { return *at_; }
  CountingIterator& operator++() {
    ++at_;
    *consumed_ = std::size_t(at_ - begin_);
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CountingIterator& other) const { return at_ == other.at_; }
  bool operator!=(const CountingIterator& other) const { return at_ != other.at_; }

 private:
  const char* at_;
  const char* begin_;
  std::size_t* consumed_;
};

std::string QuotedName(const std::string& name) {
  bool plain = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
  for (const char c : name)
    plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
  return plain ? name : json(name).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string MemberPath(const std::string& parent, const std::string& name) {
  return parent.empty() ? QuotedName(name) : parent + "." + QuotedName(name);
}
std::string ElementPath(const std::string& parent, std::size_t index) {
  return parent + "[" + std::to_string(index) + "]";
}

// Builds the document and remembers where each value (for a member: its
// name) begins, by path. Refuses depth, counts and duplicate names as it
// goes, so that a hostile file stops at once.
class PositionSax {
 public:
  PositionSax(std::string_view text, const std::size_t* consumed) : text_(text), consumed_(consumed) {}

  json root;
  std::unordered_map<std::string, std::size_t> positions;
  std::optional<std::size_t> error_at;
  std::string error_path;
  std::string error_message;

  bool null() { return Value(json(nullptr)); }
  bool boolean(bool v) { return Value(json(v)); }
  bool number_integer(json::number_integer_t v) { return Value(json(v)); }
  bool number_unsigned(json::number_unsigned_t v) { return Value(json(v)); }
  bool number_float(json::number_float_t v, const std::string&) { return Value(json(v)); }
  bool string(json::string_t& v) { return Value(json(std::move(v))); }
  bool binary(json::binary_t&) { return Refuse(Start(), Path(), "binary values are not JSON text"); }

  bool start_object(std::size_t) { return Open(json::object()); }
  bool start_array(std::size_t) { return Open(json::array()); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }

  bool key(json::string_t& name) {
    Frame& frame = stack_.back();
    const std::size_t at = Start();
    frame.member_path = MemberPath(frame.path, name);
    if (frame.node->contains(name)) return Refuse(at, frame.member_path, "given twice");
    if (frame.node->size() >= kMaxMembers) return Refuse(at, frame.path, "more members than a profile holds");
    positions[frame.member_path] = at;
    frame.member = name;
    Mark();
    return true;
  }

  bool parse_error(std::size_t position, const std::string& last_token, const nlohmann::detail::exception& ex) {
    if (!error_at) {
      error_at = position > 0 ? position - 1 : 0;
      error_message = SyntaxMessage(ex.what(), last_token);
    }
    return false;
  }

 private:
  static constexpr std::size_t kMaxMembers = 5000;
  struct Frame {
    json* node;
    std::string path;
    std::string member;
    std::string member_path;
  };

  static std::string SyntaxMessage(std::string what, const std::string& last_token) {
    // "[json.exception.parse_error.101] parse error at line 1, column 5:
    // syntax error while parsing value - unexpected end of input; expected
    // '[', '{', or a literal": the part after the last colon is ours to show.
    const std::size_t syntax = what.find("syntax error");
    if (syntax != std::string::npos) what = what.substr(syntax);
    if (what.find("unexpected end of input") != std::string::npos) return "the file ends early: " + what;
    return what;
  }

  // Where the token of the current event starts: the first character after
  // the previous event that is not white space or a separator.
  std::size_t Start() const {
    std::size_t at = last_end_;
    while (at < text_.size() && (text_[at] == ' ' || text_[at] == '\t' || text_[at] == '\r' ||
                                 text_[at] == '\n' || text_[at] == ',' || text_[at] == ':'))
      ++at;
    return at;
  }
  void Mark() { last_end_ = *consumed_; }

  std::string Path() const {
    if (stack_.empty()) return {};
    const Frame& frame = stack_.back();
    return frame.node->is_array() ? ElementPath(frame.path, frame.node->size()) : frame.member_path;
  }

  bool Refuse(std::size_t at, std::string path, std::string message) {
    if (!error_at) {
      error_at = at;
      error_path = std::move(path);
      error_message = std::move(message);
    }
    return false;
  }

  // Places a value where the parser is; returns it.
  json* Place(json&& value, std::string& path) {
    if (stack_.empty()) {
      root = std::move(value);
      path.clear();
      return &root;
    }
    Frame& frame = stack_.back();
    if (frame.node->is_array()) {
      path = ElementPath(frame.path, frame.node->size());
      frame.node->push_back(std::move(value));
      return &frame.node->back();
    }
    path = frame.member_path;
    json& slot = (*frame.node)[frame.member];
    slot = std::move(value);
    return &slot;
  }

  bool Counted(std::size_t at, const std::string& path) {
    if (++values_ > kMaxJsonProfileValues) return Refuse(at, path, "more values than a profile holds");
    if (!stack_.empty() && stack_.back().node->is_array() && stack_.back().node->size() >= kMaxMembers)
      return Refuse(at, stack_.back().path, "more entries than a profile holds");
    return true;
  }

  bool Value(json&& value) {
    const std::size_t at = Start();
    const std::string path = Path();
    if (!Counted(at, path)) return false;
    std::string placed;
    Place(std::move(value), placed);
    if (!stack_.empty() && stack_.back().node->is_array()) positions[placed] = at;
    if (stack_.empty()) positions[placed] = at;
    Mark();
    return true;
  }

  bool Open(json&& container) {
    const std::size_t at = Start();
    const std::string path = Path();
    if (stack_.size() >= std::size_t(kMaxJsonProfileDepth))
      return Refuse(at, path, "nested deeper than " + std::to_string(kMaxJsonProfileDepth) + " levels");
    if (!Counted(at, path)) return false;
    const bool in_array = !stack_.empty() && stack_.back().node->is_array();
    std::string placed;
    json* node = Place(std::move(container), placed);
    if (in_array || stack_.empty()) positions[placed] = at;
    stack_.push_back({node, placed, {}, {}});
    Mark();
    return true;
  }

  bool Close() {
    stack_.pop_back();
    Mark();
    return true;
  }

  std::string_view text_;
  const std::size_t* consumed_;
  std::size_t last_end_ = 0;
  std::size_t values_ = 0;
  std::vector<Frame> stack_;
};

// Line and column (1-based, columns in characters) of a byte offset.
std::pair<std::size_t, std::size_t> LineColumn(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++line;
      column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++column;
    }
  }
  return {line, column};
}

// ---- the words of the format ----

constexpr std::array<std::string_view, 4> kEffect17Colours = {"red", "yellow", "green", "blue"};
constexpr std::array<std::string_view, 2> kTriggers = {"single", "grid"};
constexpr std::string_view kFnKeyName = "Fn";

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

std::string ColourText(Colour c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", lighting::Red(c), lighting::Green(c), lighting::Blue(c));
  return buf;
}

std::optional<Colour> ParseColour(std::string_view s) {
  if (s.size() != 7 || s[0] != '#') return std::nullopt;
  std::uint32_t rgb = 0;
  for (std::size_t i = 1; i < 7; ++i) {
    const char c = s[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    rgb = rgb << 4 | std::uint32_t(digit);
  }
  return lighting::MakeColour(std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb));
}

// "G1".."G9" for the first bank's records, "G1 bank 2".."G9 bank 2" for
// the second's.
std::string GKeyName(int record) {
  const int index = record - keys::kFirstGRecord;
  const int g = index % keys::kGRecordsPerBank + 1;
  return "G" + std::to_string(g) + (index >= keys::kGRecordsPerBank ? " bank 2" : "");
}

std::optional<int> GKeyRecord(std::string_view name) {
  const std::string lower = Lower(name);
  if (lower.size() < 2 || lower[0] != 'g' || lower[1] < '1' || lower[1] > '9') return std::nullopt;
  const int g = lower[1] - '1';
  if (lower.size() == 2) return keys::GKeyRecordIndex(g, 0);
  if (lower.substr(2) == " bank 2") return keys::GKeyRecordIndex(g, 1);
  return std::nullopt;
}

// The record of a key name in a slot's "keys", or nullopt.
std::optional<int> KeyRecord(std::string_view name, const keys::KeyWords& words) {
  if (const auto g = GKeyRecord(name)) return g;
  const std::optional<keys::KeyCode> code = words.Find(name, false);
  if (!code) return std::nullopt;
  const int record = keys::KeyCodeToSlot(*code);
  if (record >= keys::kFirstGRecord) return std::nullopt;
  return record;
}

// The name a record is written under; empty when none reads back.
std::string RecordName(int record, const keys::KeyWords& words) {
  if (record >= keys::kFirstGRecord) return record <= keys::kLastGRecord ? GKeyName(record) : std::string();
  const keys::KeyCode code = keys::SlotToKeyCode(std::uint16_t(record));
  const std::string name = words.Name(code);
  const std::optional<int> back = KeyRecord(name, words);
  return back && *back == record ? name : std::string();
}

// The records in the order a file lists them: the on-screen keyboard's
// keys, the rest of the catalogue, then the G keys.
std::vector<int> RecordOrder() {
  std::vector<int> order;
  std::vector<bool> seen(keys::kRecordsPerTable, false);
  for (const keys::PanelOrderKey& k : keys::PanelOrderKeys()) {
    const int record = keys::KeyCodeToSlot(k.code);
    if (record < keys::kRecordsPerTable && !seen[std::size_t(record)]) {
      seen[std::size_t(record)] = true;
      order.push_back(record);
    }
  }
  for (int record = 0; record <= keys::kLastGRecord; ++record)
    if (!seen[std::size_t(record)]) order.push_back(record);
  return order;
}

// Key position of a key-colour name, or -1.
int ColourPosition(std::string_view name, const keys::KeyWords& words) {
  const std::string lower = Lower(name);
  if (lower == Lower(kFnKeyName)) return lighting::kFnKeyPosition;
  const std::optional<keys::KeyCode> code = words.Find(name, true);
  if (!code) return -1;
  for (const keys::PanelOrderKey& k : keys::PanelOrderKeys())
    if (k.code == *code) return k.colourPosition;
  return -1;
}

std::string ColourPositionName(int position, const keys::KeyWords& words) {
  if (position == lighting::kFnKeyPosition) return std::string(kFnKeyName);
  for (const keys::PanelOrderKey& k : keys::PanelOrderKeys()) {
    if (k.colourPosition != position) continue;
    const std::string name = words.Name(k.code);
    return ColourPosition(name, words) == position ? name : std::string();
  }
  return {};
}

// The lighting record's fields as the file names them.
struct LightingField {
  std::string_view name;
  int offset;
  enum class Kind { kNumber, kBool, kColour, kWord } kind;
  int min = 0;
  int max = 255;
  const std::string_view* words = nullptr;  // kWord: the value's word is its index
  std::size_t word_count = 0;
};

const std::array<LightingField, 12>& LightingFields() {
  using K = LightingField::Kind;
  namespace f = lighting::field;
  static const std::array<LightingField, 12> fields = {{
      {"effect", f::kEffect, K::kNumber, 1, 20},
      {"brightness", f::kBrightness, K::kNumber, 0, 5},
      {"speed", f::kSpeed, K::kNumber, 0, 4},
      {"direction", f::kDirection, K::kNumber, 0, 255},
      {"colour", f::kMainColour, K::kColour},
      {"colourful", f::kColourful, K::kBool},
      {"effect17_colour", f::kEffect17Colour, K::kWord, 0, 3, kEffect17Colours.data(), kEffect17Colours.size()},
      {"effect7_option", f::kEffect7Option, K::kBool},
      {"trigger", f::kTrigger, K::kWord, 0, 1, kTriggers.data(), kTriggers.size()},
      {"second_colour", f::kSecondColour, K::kColour},
      {"second_colourful", f::kSecondColourful, K::kBool},
      {"third_colour", f::kThirdColour, K::kColour},
  }};
  return fields;
}
// The twelfth field of the record has no room above; kept apart.
constexpr std::string_view kThirdColourful = "third_colourful";

std::string EffectName(int effect) {
  const std::string name =
      text::ToUtf8(i18n::ModeText(std::to_string(effect), i18n::kFallbackLanguageIndex));
  return name == "#Error" ? std::string() : name;
}

// ---- checking the document ----

class Checker {
 public:
  Checker(std::string_view text, const PositionSax& sax, const keys::KeyWords& words, JsonProfileError& error)
      : text_(text), sax_(sax), words_(words), error_(error) {}

  bool Profile(const json& root, JsonProfile& profile) {
    if (!Object(root, "", {"format", "version", "model", "active_slot", "slots", "macros"})) return false;
    const json* format = Member(root, "", "format", true);
    if (!format || !String(*format, "format")) return false;
    if (format->get_ref<const std::string&>() != kJsonProfileFormat)
      return Fail("format", "not a Keyloom profile (\"format\" must be \"" + std::string(kJsonProfileFormat) + "\")");
    const json* version = Member(root, "", "version", true);
    if (!version) return false;
    int v = 0;
    if (!Integer(*version, "version", 0, 1000000, v)) return false;
    if (v != kJsonProfileVersion)
      return Fail("version", "version " + std::to_string(v) + " is not one this program reads (" +
                                 std::to_string(kJsonProfileVersion) + ")");
    if (const json* model = Member(root, "", "model", false)) {
      if (!String(*model, "model")) return false;
      const std::string& m = model->get_ref<const std::string&>();
      if (m != "0c45:7672" && m != "320f:505b") return Fail("model", "no supported keyboard is '" + m + "'");
      profile.model = m;
    }
    if (const json* active = Member(root, "", "active_slot", false)) {
      int slot = 0;
      if (!Integer(*active, "active_slot", 0, kJsonProfileSlots - 1, slot)) return false;
      profile.active_slot = slot;
    }
    // The macros first: the keys name them.
    const json* macros = Member(root, "", "macros", true);
    if (!macros || !Macros(*macros, profile.macros)) return false;
    const json* slots = Member(root, "", "slots", true);
    if (!slots) return false;
    if (!slots->is_array()) return TypeError("slots", "an array of three slots");
    if (slots->size() != std::size_t(kJsonProfileSlots))
      return Fail("slots", "holds " + std::to_string(slots->size()) + " slots; the keyboard has " +
                               std::to_string(kJsonProfileSlots));
    for (std::size_t i = 0; i < slots->size(); ++i)
      if (!Slot((*slots)[i], ElementPath("slots", i), profile.macros, profile.slots[i])) return false;
    return true;
  }

 private:
  bool Fail(const std::string& path, std::string message) {
    const auto it = sax_.positions.find(path);
    if (it != sax_.positions.end()) {
      const auto [line, column] = LineColumn(text_, it->second);
      error_.line = line;
      error_.column = column;
    }
    error_.path = path;
    error_.message = std::move(message);
    return false;
  }

  static std::string TypeName(const json& v) {
    switch (v.type()) {
      case json::value_t::object:
        return "an object";
      case json::value_t::array:
        return "an array";
      case json::value_t::string:
        return "a string";
      case json::value_t::boolean:
        return "true or false";
      case json::value_t::null:
        return "null";
      case json::value_t::number_float:
        return "a number with a fraction";
      default:
        return "a number";
    }
  }
  bool TypeError(const std::string& path, const std::string& wanted) {
    return Fail(path, "expected " + wanted);
  }
  bool TypeError(const std::string& path, const json& v, const std::string& wanted) {
    return Fail(path, "expected " + wanted + ", found " + TypeName(v));
  }

  bool Object(const json& v, const std::string& path, std::initializer_list<std::string_view> known) {
    if (!v.is_object()) return TypeError(path, v, "an object");
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (std::find(known.begin(), known.end(), it.key()) == known.end()) {
        std::string list;
        for (const std::string_view k : known) list += std::string(list.empty() ? "" : ", ") + std::string(k);
        return Fail(MemberPath(path, it.key()), "unknown field (a " +
                                                    std::string(path.empty() ? "profile" : "value here") +
                                                    " holds " + list + ")");
      }
    }
    return true;
  }

  const json* Member(const json& object, const std::string& path, const std::string& name, bool required) {
    const auto it = object.find(name);
    if (it != object.end()) return &*it;
    if (required) Fail(path, "\"" + name + "\" is missing");
    return nullptr;
  }

  bool String(const json& v, const std::string& path) {
    return v.is_string() || TypeError(path, v, "a string");
  }

  bool Integer(const json& v, const std::string& path, long long min, long long max, int& out) {
    long long value = 0;
    if (v.is_number_unsigned()) {
      const auto u = v.get<json::number_unsigned_t>();
      value = u > json::number_unsigned_t(max) ? max + 1 : static_cast<long long>(u);
    } else if (v.is_number_integer()) {
      value = v.get<json::number_integer_t>();
    } else {
      return TypeError(path, v, "a whole number " + std::to_string(min) + ".." + std::to_string(max));
    }
    if (value < min || value > max)
      return Fail(path, "out of range " + std::to_string(min) + ".." + std::to_string(max));
    out = static_cast<int>(value);
    return true;
  }

  bool Bool(const json& v, const std::string& path, bool& out) {
    if (!v.is_boolean()) return TypeError(path, v, "true or false");
    out = v.get<bool>();
    return true;
  }

  bool ColourValue(const json& v, const std::string& path, Colour& out) {
    if (!v.is_string()) return TypeError(path, v, "a colour \"#rrggbb\"");
    const std::optional<Colour> c = ParseColour(v.get_ref<const std::string&>());
    if (!c) return Fail(path, "'" + v.get_ref<const std::string&>() + "' is not a colour \"#rrggbb\"");
    out = *c;
    return true;
  }

  bool Text16(const json& v, const std::string& path, std::size_t limit, std::u16string& out) {
    if (!String(v, path)) return false;
    out = text::FromUtf8(v.get_ref<const std::string&>());
    if (out.size() > limit) return Fail(path, "longer than " + std::to_string(limit) + " characters");
    return true;
  }

  bool Macros(const json& v, std::vector<keys::MacroRecord>& macros) {
    if (!v.is_array()) return TypeError("macros", v, "an array of macros");
    if (v.size() > std::size_t(keys::kMaxMacros))
      return Fail("macros", "holds " + std::to_string(v.size()) + " macros; the keyboard holds at most " +
                                std::to_string(keys::kMaxMacros));
    for (std::size_t i = 0; i < v.size(); ++i) {
      const std::string path = ElementPath("macros", i);
      const json& m = v[i];
      if (!Object(m, path, {"name", "cycles", "actions"})) return false;
      keys::MacroRecord macro;
      const json* name = Member(m, path, "name", true);
      if (!name || !Text16(*name, MemberPath(path, "name"), keys::kMaxMacroNameLength, macro.name)) return false;
      if (macro.name.empty()) return Fail(MemberPath(path, "name"), "a macro needs a name");
      for (const keys::MacroRecord& other : macros)
        if (other.name == macro.name)
          return Fail(MemberPath(path, "name"), "another macro has this name; keys name their macros");
      if (const json* cycles = Member(m, path, "cycles", false)) {
        int c = 1;
        if (!Integer(*cycles, MemberPath(path, "cycles"), keys::kMinCycles, keys::kMaxCycles, c)) return false;
        macro.cycles = std::uint8_t(c);
      }
      const json* actions = Member(m, path, "actions", true);
      if (!actions || !String(*actions, MemberPath(path, "actions"))) return false;
      std::string reason;
      if (!words_.ParseMacroActions(actions->get_ref<const std::string&>(), macro.actions, reason))
        return Fail(MemberPath(path, "actions"), reason);
      macro.id = std::uint16_t(i + 1);
      macros.push_back(std::move(macro));
    }
    return true;
  }

  bool Slot(const json& v, const std::string& path, const std::vector<keys::MacroRecord>& macros, JsonSlot& slot) {
    if (!Object(v, path, {"keys", "report_rate", "lighting", "key_colours", "selected_layout", "layouts"}))
      return false;
    const json* keys = Member(v, path, "keys", true);
    if (!keys || !Keys(*keys, MemberPath(path, "keys"), macros, slot)) return false;
    if (const json* rate = Member(v, path, "report_rate", false)) {
      int r = 0;
      if (!Integer(*rate, MemberPath(path, "report_rate"), 0, 3, r)) return false;
      slot.report_rate = std::uint8_t(r);
    }
    if (const json* l = Member(v, path, "lighting", false))
      if (!Lighting(*l, MemberPath(path, "lighting"), slot)) return false;
    if (const json* colours = Member(v, path, "key_colours", false))
      if (!KeyColours(*colours, MemberPath(path, "key_colours"), slot.key_colours)) return false;
    if (const json* selected = Member(v, path, "selected_layout", false)) {
      int n = 0;
      if (!Integer(*selected, MemberPath(path, "selected_layout"), 0, lighting::kLayoutCount - 1, n)) return false;
      slot.selected_layout = n;
    }
    if (const json* layouts = Member(v, path, "layouts", false))
      if (!Layouts(*layouts, MemberPath(path, "layouts"), slot.layouts)) return false;
    return true;
  }

  bool Keys(const json& v, const std::string& path, const std::vector<keys::MacroRecord>& macros, JsonSlot& slot) {
    if (!v.is_object()) return TypeError(path, v, "an object of key name -> action");
    slot.keys = FactoryAssignmentTable();
    std::set<int> given;
    for (auto it = v.begin(); it != v.end(); ++it) {
      const std::string key_path = MemberPath(path, it.key());
      const std::optional<int> record = KeyRecord(it.key(), words_);
      if (!record) return Fail(key_path, "no such key");
      if (!given.insert(*record).second) return Fail(key_path, "the same key is given twice");
      if (!String(it.value(), key_path)) return false;
      const std::string& action = it.value().get_ref<const std::string&>();
      const std::string lower = Lower(action.substr(0, action.find(':')));
      const std::size_t colon = action.find(':');
      if ((lower == "program" || lower == "text") && colon != std::string::npos) {
        const keys::KeyKind kind = lower == "program" ? keys::KeyKind::LaunchProgram : keys::KeyKind::TextBlock;
        std::u16string string = text::FromUtf8(std::string_view(action).substr(colon + 1));
        if (string.empty()) return Fail(key_path, lower + ": needs its " + (lower == "program" ? "path" : "text"));
        slot.keys[std::size_t(*record)] = keys::MakeAssignment(*record, kind, 0);
        slot.strings[*record] = std::move(string);
        continue;
      }
      keys::ActionSpec spec;
      std::string reason;
      if (!words_.ParseAction(action, spec, reason)) return Fail(key_path, reason);
      std::uint8_t cycles = 1;
      if (spec.kind == keys::KeyKind::Macro) {
        const std::u16string name = text::FromUtf8(spec.macro_name);
        const auto macro = std::find_if(macros.begin(), macros.end(),
                                        [&](const keys::MacroRecord& m) { return m.name == name; });
        if (macro == macros.end()) return Fail(key_path, "no macro named '" + spec.macro_name + "' in \"macros\"");
        spec.value = macro->id;
        cycles = macro->cycles;
      }
      slot.keys[std::size_t(*record)] = keys::MakeAssignment(*record, spec.kind, spec.value, cycles);
    }
    return true;
  }

  bool Lighting(const json& v, const std::string& path, JsonSlot& slot) {
    if (!Object(v, path,
                {"effect", "effect_name", "brightness", "speed", "direction", "colour", "colourful", "effect17_colour",
                 "effect7_option", "trigger", "second_colour", "second_colourful", "third_colour", "third_colourful"}))
      return false;
    if (const json* name = Member(v, path, "effect_name", false))
      if (!String(*name, MemberPath(path, "effect_name"))) return false;
    std::vector<LightingField> fields(LightingFields().begin(), LightingFields().end());
    fields.push_back({kThirdColourful, lighting::field::kThirdColourful, LightingField::Kind::kBool});
    for (const LightingField& field : fields) {
      const json* value = Member(v, path, std::string(field.name), false);
      if (!value) continue;
      const std::string field_path = MemberPath(path, std::string(field.name));
      switch (field.kind) {
        case LightingField::Kind::kNumber: {
          int n = 0;
          if (!Integer(*value, field_path, field.min, field.max, n)) return false;
          if (field.offset == lighting::field::kDirection && n != 0 && n != 255)
            return Fail(field_path, "a direction is 0 or 255");
          if (field.offset == lighting::field::kEffect && n == 19) return Fail(field_path, "no effect 19");
          slot.lighting[field.offset] = std::uint8_t(n);
          break;
        }
        case LightingField::Kind::kBool: {
          bool b = false;
          if (!Bool(*value, field_path, b)) return false;
          slot.lighting[field.offset] = b ? 1 : 0;
          break;
        }
        case LightingField::Kind::kColour: {
          Colour c = 0;
          if (!ColourValue(*value, field_path, c)) return false;
          slot.lighting[field.offset] = lighting::Red(c);
          slot.lighting[field.offset + 1] = lighting::Green(c);
          slot.lighting[field.offset + 2] = lighting::Blue(c);
          break;
        }
        case LightingField::Kind::kWord: {
          std::string list;
          for (std::size_t i = 0; i < field.word_count; ++i)
            list += std::string(i ? ", " : "") + std::string(field.words[i]);
          if (!value->is_string()) return TypeError(field_path, *value, "one of " + list);
          const std::string word = Lower(value->get_ref<const std::string&>());
          const std::string_view* end = field.words + field.word_count;
          const std::string_view* found = std::find(field.words, end, word);
          if (found == end) return Fail(field_path, "'" + word + "' is not one of " + list);
          slot.lighting[field.offset] = std::uint8_t(found - field.words);
          break;
        }
      }
    }
    return true;
  }

  bool KeyColours(const json& v, const std::string& path, std::map<int, Colour>& colours) {
    if (!v.is_object()) return TypeError(path, v, "an object of key name -> \"#rrggbb\"");
    for (auto it = v.begin(); it != v.end(); ++it) {
      const std::string key_path = MemberPath(path, it.key());
      const int position = ColourPosition(it.key(), words_);
      if (position < 0) return Fail(key_path, "no such key with a colour");
      Colour c = 0;
      if (!ColourValue(it.value(), key_path, c)) return false;
      if (!colours.emplace(position, c).second) return Fail(key_path, "the same key is given twice");
    }
    return true;
  }

  bool Layouts(const json& v, const std::string& path, std::vector<JsonLayout>& layouts) {
    if (!v.is_array()) return TypeError(path, v, "an array of ten layouts");
    if (v.size() != std::size_t(lighting::kLayoutCount))
      return Fail(path, "holds " + std::to_string(v.size()) + " layouts; a slot has " +
                            std::to_string(lighting::kLayoutCount));
    for (std::size_t i = 0; i < v.size(); ++i) {
      const std::string lpath = ElementPath(path, i);
      const json& l = v[i];
      if (!Object(l, lpath, {"name", "tool", "base_colour", "painting_colour", "keys"})) return false;
      JsonLayout layout;
      const json* name = Member(l, lpath, "name", true);
      if (!name || !Text16(*name, MemberPath(lpath, "name"), lighting::kLayoutNameLimit, layout.name)) return false;
      if (layout.name.find_first_of(u"\r\n") != std::u16string::npos)
        return Fail(MemberPath(lpath, "name"), "a layout name is one line");
      if (const json* tool = Member(l, lpath, "tool", false))
        if (!Integer(*tool, MemberPath(lpath, "tool"), 0, 1, layout.tool)) return false;
      if (const json* c = Member(l, lpath, "base_colour", false))
        if (!ColourValue(*c, MemberPath(lpath, "base_colour"), layout.base_colour)) return false;
      if (const json* c = Member(l, lpath, "painting_colour", false))
        if (!ColourValue(*c, MemberPath(lpath, "painting_colour"), layout.painting_colour)) return false;
      if (const json* k = Member(l, lpath, "keys", false)) {
        const std::string kpath = MemberPath(lpath, "keys");
        if (!k->is_object()) return TypeError(kpath, *k, "an object of key name -> \"#rrggbb\" or \"base\"");
        for (auto it = k->begin(); it != k->end(); ++it) {
          const std::string key_path = MemberPath(kpath, it.key());
          const int position = ColourPosition(it.key(), words_);
          if (position < 0) return Fail(key_path, "no such key with a colour");
          lighting::LayoutKey key;
          if (it.value().is_string() && Lower(it.value().get_ref<const std::string&>()) == "base") {
            key = {layout.base_colour, 1};
          } else {
            Colour c = 0;
            if (!it.value().is_string()) return TypeError(key_path, it.value(), "\"#rrggbb\" or \"base\"");
            if (!ColourValue(it.value(), key_path, c)) return false;
            key = {c, 0};
          }
          if (!layout.keys.emplace(position, key).second) return Fail(key_path, "the same key is given twice");
        }
      }
      layouts.push_back(std::move(layout));
    }
    return true;
  }

  std::string_view text_;
  const PositionSax& sax_;
  const keys::KeyWords& words_;
  JsonProfileError& error_;
};

}  // namespace

std::string JsonProfileError::Text(const std::filesystem::path& file) const {
  std::string out = file.string();
  if (line > 0) out += ":" + std::to_string(line) + ":" + std::to_string(column);
  out += ": ";
  if (!path.empty()) out += path + ": ";
  return out + message;
}

keys::AssignmentTable FactoryAssignmentTable() {
  keys::AssignmentTable table{};
  keys::ResetKeyTable(table);
  return table;
}

bool ParseJsonProfile(std::string_view text, const keys::KeyWords& words, JsonProfile& profile,
                      JsonProfileError& error) {
  profile = JsonProfile{};
  for (JsonSlot& slot : profile.slots) slot.keys = FactoryAssignmentTable();
  error = JsonProfileError{};
  if (text.size() > kMaxJsonProfileBytes) {
    error.message = "larger than 16 MiB; no profile is that large";
    return false;
  }
  std::size_t consumed = 0;
  PositionSax sax(text, &consumed);
  const CountingIterator first(text.data(), text.data(), &consumed);
  const CountingIterator last(text.data() + text.size(), text.data(), &consumed);
  const bool parsed = json::sax_parse(first, last, &sax, json::input_format_t::json, true, false);
  if (!parsed || sax.error_at) {
    const auto [line, column] = LineColumn(text, sax.error_at.value_or(consumed));
    error.line = line;
    error.column = column;
    error.path = sax.error_path;
    error.message = sax.error_message.empty() ? "not JSON text" : sax.error_message;
    return false;
  }
  Checker checker(text, sax, words, error);
  if (!checker.Profile(sax.root, profile)) {
    profile = JsonProfile{};
    return false;
  }
  return true;
}

bool ReadJsonProfileFile(const std::filesystem::path& file, const keys::KeyWords& words, JsonProfile& profile,
                         JsonProfileError& error) {
  error = JsonProfileError{};
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(file, ec);
  if (ec || !std::filesystem::exists(status)) {
    error.message = "does not exist";
    return false;
  }
  if (!std::filesystem::is_regular_file(status)) {
    error.message = "is not a file";
    return false;
  }
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) {
    error.message = "cannot be read: " + ec.message();
    return false;
  }
  if (size > kMaxJsonProfileBytes) {
    error.message = "larger than 16 MiB (" + std::to_string(size) + " bytes); no profile is that large";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error.message = "cannot be opened";
    return false;
  }
  // Never more than the limit and one byte, whatever the file does meanwhile.
  std::string text(std::size_t(kMaxJsonProfileBytes) + 1, '\0');
  in.read(text.data(), std::streamsize(text.size()));
  text.resize(std::size_t(in.gcount()));
  if (in.bad()) {
    error.message = "could not be read whole";
    return false;
  }
  return ParseJsonProfile(text, words, profile, error);
}

bool FormatJsonProfile(const JsonProfile& profile, const keys::KeyWords& words, std::string& text,
                       std::string& reason) {
  using ojson = nlohmann::ordered_json;
  ojson root = ojson::object();
  root["format"] = kJsonProfileFormat;
  root["version"] = kJsonProfileVersion;
  if (!profile.model.empty()) root["model"] = profile.model;
  if (profile.active_slot) root["active_slot"] = *profile.active_slot;

  std::map<std::uint16_t, const keys::MacroRecord*> by_id;
  std::set<std::u16string> names;
  for (const keys::MacroRecord& m : profile.macros) {
    if (m.name.empty()) {
      reason = "macro " + std::to_string(m.id) + " has no name, and keys name their macros";
      return false;
    }
    if (!names.insert(m.name).second) {
      reason = "two macros are named '" + text::ToUtf8(m.name) + "', and keys name their macros";
      return false;
    }
    by_id[m.id] = &m;
  }

  ojson slots = ojson::array();
  const std::vector<int> order = RecordOrder();
  for (std::size_t s = 0; s < profile.slots.size(); ++s) {
    const JsonSlot& slot = profile.slots[s];
    ojson out = ojson::object();
    ojson keys_out = ojson::object();
    for (const int record : order) {
      const keys::KeyAssignment& a = slot.keys[std::size_t(record)];
      if (a.kind == std::uint16_t(keys::KeyKind::Default)) continue;
      const std::string name = RecordName(record, words);
      if (name.empty()) continue;  // a record no key of the catalogue stands for
      std::u16string macro_name, string;
      if (a.kind == std::uint16_t(keys::KeyKind::Macro)) {
        const auto it = by_id.find(std::uint16_t(a.value));
        if (a.value > 0xFFFF || it == by_id.end()) {
          reason = "key " + name + " of slot " + std::to_string(s) + " plays macro " + std::to_string(a.value) +
                   ", which is not there";
          return false;
        }
        macro_name = it->second->name;
      }
      if (const auto it = slot.strings.find(record); it != slot.strings.end()) string = it->second;
      if (keys::KindKeepsString(a.kind) && string.empty()) continue;  // nothing to launch or type
      const std::string action = words.Action(a, macro_name, string);
      // A record the key words cannot say (an unknown kind, a key code of
      // none, a list entry beyond the lists) is not a user's setting.
      keys::ActionSpec spec;
      std::string unused;
      if (!keys::KindKeepsString(a.kind) && !words.ParseAction(action, spec, unused)) continue;
      keys_out[name] = action;
    }
    out["keys"] = std::move(keys_out);
    if (slot.report_rate) out["report_rate"] = *slot.report_rate;
    if (!slot.lighting.empty()) {
      ojson l = ojson::object();
      auto byte = [&](int offset) -> std::optional<std::uint8_t> {
        const auto it = slot.lighting.find(offset);
        return it == slot.lighting.end() ? std::nullopt : std::optional<std::uint8_t>(it->second);
      };
      std::vector<LightingField> fields(LightingFields().begin(), LightingFields().end());
      fields.push_back({kThirdColourful, lighting::field::kThirdColourful, LightingField::Kind::kBool});
      for (const LightingField& field : fields) {
        const auto b = byte(field.offset);
        if (!b) continue;
        switch (field.kind) {
          case LightingField::Kind::kNumber:
            if (*b < field.min || *b > field.max || (field.offset == lighting::field::kEffect && *b == 19)) break;
            if (field.offset == lighting::field::kDirection && *b != 0 && *b != 255) break;
            l[std::string(field.name)] = *b;
            if (field.offset == lighting::field::kEffect) {
              const std::string effect_name = EffectName(*b);
              if (!effect_name.empty()) l["effect_name"] = effect_name;
            }
            break;
          case LightingField::Kind::kBool:
            l[std::string(field.name)] = *b != 0;
            break;
          case LightingField::Kind::kColour: {
            const auto g = byte(field.offset + 1), bl = byte(field.offset + 2);
            if (g && bl) l[std::string(field.name)] = ColourText(lighting::MakeColour(*b, *g, *bl));
            break;
          }
          case LightingField::Kind::kWord:
            if (*b < field.word_count) l[std::string(field.name)] = field.words[*b];
            break;
        }
      }
      out["lighting"] = std::move(l);
    }
    if (!slot.key_colours.empty()) {
      ojson colours = ojson::object();
      for (const int position : JsonColourPositions()) {
        const auto it = slot.key_colours.find(position);
        if (it == slot.key_colours.end()) continue;
        const std::string name = ColourPositionName(position, words);
        if (!name.empty() && !colours.contains(name)) colours[name] = ColourText(it->second);
      }
      out["key_colours"] = std::move(colours);
    }
    if (slot.selected_layout) out["selected_layout"] = *slot.selected_layout;
    if (slot.layouts.size() == std::size_t(lighting::kLayoutCount)) {
      ojson layouts = ojson::array();
      for (const JsonLayout& layout : slot.layouts) {
        ojson l = ojson::object();
        l["name"] = text::ToUtf8(layout.name.substr(0, lighting::kLayoutNameLimit));
        l["tool"] = layout.tool == 1 ? 1 : 0;
        l["base_colour"] = ColourText(layout.base_colour);
        l["painting_colour"] = ColourText(layout.painting_colour);
        ojson keys_colours = ojson::object();
        for (const int position : JsonColourPositions()) {
          const auto it = layout.keys.find(position);
          if (it == layout.keys.end()) continue;
          const std::string name = ColourPositionName(position, words);
          if (name.empty() || keys_colours.contains(name)) continue;
          keys_colours[name] = it->second.base_flag != 0 ? std::string("base") : ColourText(it->second.colour);
        }
        l["keys"] = std::move(keys_colours);
        layouts.push_back(std::move(l));
      }
      out["layouts"] = std::move(layouts);
    }
    slots.push_back(std::move(out));
  }
  root["slots"] = std::move(slots);

  ojson macros = ojson::array();
  for (const keys::MacroRecord& m : profile.macros) {
    ojson out = ojson::object();
    out["name"] = text::ToUtf8(m.name);
    out["cycles"] = m.cycles;
    out["actions"] = words.MacroActions(m.actions);
    macros.push_back(std::move(out));
  }
  root["macros"] = std::move(macros);
  // Names and texts came from UTF-16: anything that is not valid UTF-8 is
  // replaced rather than refused.
  text = root.dump(2, ' ', false, ojson::error_handler_t::replace) + "\n";
  return true;
}

bool IsJsonProfilePath(const std::filesystem::path& file) {
  return Lower(file.extension().string()) == ".json";
}

}  // namespace keyloom::profiles
