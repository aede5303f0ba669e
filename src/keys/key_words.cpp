#include "keys/key_words.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <functional>
#include <limits>

#include "i18n/texts.h"
#include "keys/macro_editor.h"
#include "platform/text.h"

namespace keyloom::keys {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// Whole hex number of one to four digits.
std::optional<unsigned> ParseHex(std::string_view digits) {
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  unsigned value = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::optional<int> ParseSmall(std::string_view digits, int max) {
  if (digits.empty() || digits.size() > 3) return std::nullopt;
  int value = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || ptr != digits.data() + digits.size() || value < 0 || value > max) return std::nullopt;
  return value;
}

// A key with a row of its own in the catalogue (a name or a device code),
// whose code and slot lead to each other.
bool IsCatalogueKey(KeyCode code) {
  if (code == 0 || code >= kFirstGKeyCode) return false;
  const std::uint16_t slot = KeyCodeToSlot(code);
  if (slot >= kSlotCount || SlotToKeyCode(slot) != code) return false;
  const KeyInfo& info = KeyInfoOfSlot(slot);
  return !info.nameKey.empty() || info.deviceCode != 0;
}

std::string EnglishName(KeyCode code) {
  const KeyInfo& info = KeyInfoOfSlot(KeyCodeToSlot(code));
  if (info.nameKey.empty()) return {};
  const std::string name = text::ToUtf8(i18n::Text(info.nameKey, i18n::kFallbackLanguageIndex));
  return Lower(name) == "#error" ? std::string() : name;
}

bool NameMatches(KeyCode code, const std::string& wanted) {
  const KeyInfo& info = KeyInfoOfSlot(KeyCodeToSlot(code));
  if (info.nameKey.empty()) return false;
  const std::string english = Lower(EnglishName(code));
  if (!english.empty() && english == wanted) return true;
  return Lower(text::ToUtf8(GetKeyName(code))) == wanted;
}

// The keys searched by name, in the order FindKeyCode searches them.
std::vector<KeyCode> SearchOrder(bool panel_only) {
  std::vector<KeyCode> order;
  for (const PanelOrderKey& k : PanelOrderKeys()) order.push_back(k.code);
  if (!panel_only) {
    for (std::uint16_t slot = 0; slot < kSlotCount; ++slot) {
      const KeyCode code = SlotToKeyCode(slot);
      if (IsCatalogueKey(code)) order.push_back(code);
    }
  }
  return order;
}

// A code word or a skin name ("0x01E", "KEY_01E"): the key when it is
// allowed, nullopt when the word is of that form but names no such key, and
// `not_a_code` set when the word is neither form.
std::optional<KeyCode> FindByCode(const std::string& wanted, bool panel_only, bool& not_a_code) {
  not_a_code = false;
  auto allowed = [&](KeyCode code) { return panel_only ? PanelIndexOfKeyCode(code) >= 0 : IsCatalogueKey(code); };
  if (wanted.rfind("0x", 0) == 0) {
    const std::optional<unsigned> number = ParseHex(std::string_view(wanted).substr(2));
    if (number && *number <= 0xFFFF && allowed(KeyCode(*number))) return KeyCode(*number);
    return std::nullopt;
  }
  if (wanted.rfind("key_", 0) == 0) {
    // Skin entries name a key by its slot.
    if (const auto slot = ParseHex(std::string_view(wanted).substr(4)); slot && *slot < kSlotCount) {
      const KeyCode code = SlotToKeyCode(std::uint16_t(*slot));
      if (allowed(code) && Lower(PanelKeySkinName(code)) == wanted) return code;
    }
    return std::nullopt;
  }
  not_a_code = true;
  return std::nullopt;
}

}  // namespace

std::optional<KeyCode> FindKeyCode(std::string_view text, bool panel_only) {
  const std::string wanted = Lower(text);
  if (wanted.empty()) return std::nullopt;
  bool not_a_code = false;
  const std::optional<KeyCode> by_code = FindByCode(wanted, panel_only, not_a_code);
  if (!not_a_code) return by_code;
  // By name: the keys of the on-screen keyboard first, then the catalogue.
  for (const KeyCode code : SearchOrder(panel_only))
    if (NameMatches(code, wanted)) return code;
  return std::nullopt;
}

std::vector<std::string> KeyNames(bool panel_only) {
  const std::vector<KeyCode> order = SearchOrder(panel_only);
  // The key each name finds: the first whose English or shown name it is
  // (one pass instead of a search per name).
  std::map<std::string, KeyCode> finds;
  for (const KeyCode code : order) {
    if (KeyInfoOfSlot(KeyCodeToSlot(code)).nameKey.empty()) continue;
    const std::string english = Lower(EnglishName(code));
    if (!english.empty()) finds.emplace(english, code);
    finds.emplace(Lower(text::ToUtf8(GetKeyName(code))), code);
  }
  std::vector<std::string> names;
  for (const KeyCode code : order) {
    const std::string name = EnglishName(code);
    const std::string lower = Lower(name);
    // Words that read as a code or a skin name are not looked up by name.
    if (name.empty() || lower.rfind("0x", 0) == 0 || lower.rfind("key_", 0) == 0) continue;
    if (finds[lower] != code) continue;  // another key has this name first
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

std::vector<std::string> MediaNames() {
  std::vector<std::string> names;
  for (const MediaKey& media : MediaKeys()) names.push_back(EnglishName(media.code));
  return names;
}

namespace {

using KeyFinder = std::function<std::optional<KeyCode>(std::string_view)>;

bool ParseActionWith(std::string_view text, ActionSpec& action, std::string& reason, const KeyFinder& find_key) {
  action = {};
  const std::string word = Lower(text);
  const std::size_t colon = text.find(':');
  const std::string kind = colon == std::string_view::npos ? word : word.substr(0, colon);
  const std::string_view argument = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
  auto no_argument = [&](KeyKind k) {
    if (colon != std::string_view::npos) {
      reason = "action '" + kind + "' takes no value";
      return false;
    }
    action.kind = k;
    return true;
  };
  if (kind == "default") return no_argument(KeyKind::Default);
  if (kind == "disabled") return no_argument(KeyKind::Disabled);
  if (kind == "stop-macro") return no_argument(KeyKind::StopMacro);
  if (colon == std::string_view::npos) {
    reason = "unknown action '" + std::string(text) +
             "' (default, disabled, key:KEY, macro:NAME, stop-macro, media:NAME|INDEX, function:N)";
    return false;
  }
  if (kind == "key") {
    const std::optional<KeyCode> code = find_key(argument);
    if (!code) {
      reason = "no key '" + std::string(argument) + "' to send";
      return false;
    }
    action.kind = KeyKind::SingleKey;
    action.value = *code;
    return true;
  }
  if (kind == "macro") {
    if (argument.empty()) {
      reason = "macro: needs the macro's name";
      return false;
    }
    action.kind = KeyKind::Macro;
    action.macro_name = std::string(argument);
    return true;
  }
  if (kind == "media") {
    const auto media = MediaKeys();
    std::optional<int> index = ParseSmall(argument, int(media.size()) - 1);
    if (!index) {
      const std::string wanted = Lower(argument);
      for (std::size_t i = 0; i < media.size() && !index; ++i)
        if (NameMatches(media[i].code, wanted)) index = int(i);
    }
    if (!index) {
      reason = "no media function '" + std::string(argument) + "' (0.." + std::to_string(media.size() - 1) +
               " or a name; see 'keyloomctl keys --help')";
      return false;
    }
    action.kind = KeyKind::Media;
    action.value = std::uint32_t(*index);
    return true;
  }
  if (kind == "function") {
    const std::optional<int> index = ParseSmall(argument, kFunctionKeyCount - 1);
    if (!index) {
      reason = "function: takes 0.." + std::to_string(kFunctionKeyCount - 1) + ", not '" + std::string(argument) + "'";
      return false;
    }
    action.kind = KeyKind::Function;
    action.value = std::uint32_t(*index);
    return true;
  }
  reason = "unknown action '" + std::string(text) + "'";
  return false;
}

std::string_view Trim(std::string_view s) {
  const std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Takes the last space-separated word off `s`.
std::string_view TakeLastWord(std::string_view& s) {
  s = Trim(s);
  const std::size_t space = s.find_last_of(" \t");
  if (space == std::string_view::npos) {
    const std::string_view word = s;
    s = {};
    return word;
  }
  const std::string_view word = s.substr(space + 1);
  s = Trim(s.substr(0, space));
  return word;
}

bool IsState(std::string_view w, std::uint16_t& state) {
  const std::string lower = Lower(w);
  if (lower == "down" || lower == "press") {
    state = kPress;
    return true;
  }
  if (lower == "up" || lower == "release") {
    state = kRelease;
    return true;
  }
  return false;
}

bool ParseOneAction(std::string_view item, MacroAction& action, std::string& reason, bool exact_pauses,
                    const KeyFinder& find_key) {
  const std::string original(Trim(item));
  std::string_view rest = item;
  std::string_view word = TakeLastWord(rest);
  std::uint32_t pause = 0;
  std::uint16_t state = kPress;
  if (!IsState(word, state)) {
    if (word.empty() || word.size() > 10) {
      reason = "'" + original + "' is not KEY down|up [PAUSE]";
      return false;
    }
    long long value = 0;
    auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc() || ptr != word.data() + word.size()) {
      reason = "'" + original + "' is not KEY down|up [PAUSE]";
      return false;
    }
    if (exact_pauses) {
      if (value < 0 || value > std::numeric_limits<std::uint32_t>::max()) {
        reason = "the pause in '" + original + "' is not 0..4294967295 ms";
        return false;
      }
      pause = std::uint32_t(value);
    } else if (!KeepTypedPause(value, pause)) {
      reason = "the pause in '" + original + "' is not 0.." + std::to_string(kMaxTypedPauseMs) + " ms";
      return false;
    }
    word = TakeLastWord(rest);
    if (!IsState(word, state)) {
      reason = "'" + original + "' is not KEY down|up [PAUSE]";
      return false;
    }
  }
  const std::optional<KeyCode> code = find_key(rest);
  if (!code) {
    reason = "no key '" + std::string(rest) + "' in '" + original + "'";
    return false;
  }
  action = {pause, *code, state};
  return true;
}

bool ParseActionsWith(std::string_view text, std::vector<MacroAction>& actions, std::string& reason,
                      bool exact_pauses, const KeyFinder& find_key) {
  actions.clear();
  if (Trim(text).empty()) return true;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string_view item =
        text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (actions.size() >= kMaxMacroActions) {
      reason = "a macro holds at most " + std::to_string(kMaxMacroActions) + " actions";
      return false;
    }
    MacroAction action;
    if (!ParseOneAction(item, action, reason, exact_pauses, find_key)) return false;
    actions.push_back(action);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return true;
}

}  // namespace

bool ParseAction(std::string_view text, ActionSpec& action, std::string& reason) {
  return ParseActionWith(text, action, reason, [](std::string_view k) { return FindKeyCode(k, false); });
}

std::string KeyWord(KeyCode code) {
  char buf[16];
  if (code >= kFirstGKeyCode)
    std::snprintf(buf, sizeof buf, "G%d", (code - kFirstGKeyCode) % kGKeyCount + 1);
  else
    std::snprintf(buf, sizeof buf, "0x%03X", unsigned(code));
  return buf;
}

std::string ActionWord(const KeyMacroStore& store, const KeyAssignment& record) {
  switch (static_cast<KeyKind>(record.kind)) {
    case KeyKind::Default:
      return "default";
    case KeyKind::Disabled:
      return "disabled";
    case KeyKind::SingleKey:
      return "key:" + KeyWord(KeyCode(record.value <= 0xFFFF ? record.value : 0));
    case KeyKind::LaunchProgram:
      return "program";
    case KeyKind::Macro: {
      auto lock = store.Lock();
      for (const MacroRecord& m : store.macros)
        if (m.id == record.value) return "macro:" + text::ToUtf8(m.name);
      return "macro:";
    }
    case KeyKind::StopMacro:
      return "stop-macro";
    case KeyKind::TextBlock:
      return "text";
    case KeyKind::Media:
      return "media:" + std::to_string(record.value);
    case KeyKind::Function:
      return "function:" + std::to_string(record.value);
  }
  return "kind:" + std::to_string(record.kind);
}

bool ParseMacroActions(std::string_view text, std::vector<MacroAction>& actions, std::string& reason,
                       bool exact_pauses) {
  return ParseActionsWith(text, actions, reason, exact_pauses,
                          [](std::string_view k) { return FindKeyCode(k, false); });
}

std::string MacroActionsText(const std::vector<MacroAction>& actions) {
  std::string out;
  for (const MacroAction& a : actions) {
    if (!out.empty()) out += ", ";
    out += KeyWord(a.code) + (a.state == kRelease ? " up " : " down ") + std::to_string(a.delay);
  }
  return out;
}

// ---- KeyWords ----

KeyWords::KeyWords() : media_(MediaNames()) {
  // The first key of the search order a name belongs to finds it, as in
  // FindKeyCode.
  for (const bool panel_only : {true, false}) {
    std::map<std::string, KeyCode>& names = panel_only ? panel_names_ : catalogue_names_;
    for (const KeyCode code : SearchOrder(panel_only)) {
      if (KeyInfoOfSlot(KeyCodeToSlot(code)).nameKey.empty()) continue;
      const std::string english = Lower(EnglishName(code));
      if (!english.empty()) names.emplace(english, code);
      names.emplace(Lower(text::ToUtf8(GetKeyName(code))), code);
    }
  }
  for (const KeyCode code : SearchOrder(false)) {
    const std::string name = EnglishName(code);
    const std::string lower = Lower(name);
    // A name is written only when it reads back as this key, whole, in a
    // list of macro actions too.
    const bool usable = !name.empty() && lower.rfind("0x", 0) != 0 && lower.rfind("key_", 0) != 0 &&
                        name.find(',') == std::string::npos && name.find(':') == std::string::npos &&
                        Trim(name) == name && catalogue_names_.count(lower) && catalogue_names_.at(lower) == code;
    if (usable) names_.emplace(code, name);
  }
}

std::string KeyWords::Name(KeyCode code) const {
  const auto it = names_.find(code);
  return it != names_.end() ? it->second : KeyWord(code);
}

std::optional<KeyCode> KeyWords::Find(std::string_view text, bool panel_only) const {
  const std::string wanted = Lower(text);
  if (wanted.empty()) return std::nullopt;
  bool not_a_code = false;
  const std::optional<KeyCode> by_code = FindByCode(wanted, panel_only, not_a_code);
  if (!not_a_code) return by_code;
  const std::map<std::string, KeyCode>& names = panel_only ? panel_names_ : catalogue_names_;
  const auto it = names.find(wanted);
  if (it == names.end()) return std::nullopt;
  return it->second;
}

std::string KeyWords::Action(const KeyAssignment& record, const std::u16string& macro_name,
                             const std::u16string& string) const {
  switch (static_cast<KeyKind>(record.kind)) {
    case KeyKind::SingleKey:
      return "key:" + Name(KeyCode(record.value <= 0xFFFF ? record.value : 0));
    case KeyKind::LaunchProgram:
      return "program:" + text::ToUtf8(string);
    case KeyKind::Macro:
      return "macro:" + text::ToUtf8(macro_name);
    case KeyKind::TextBlock:
      return "text:" + text::ToUtf8(string);
    case KeyKind::Media:
      if (record.value < media_.size() && !media_[record.value].empty()) return "media:" + media_[record.value];
      return "media:" + std::to_string(record.value);
    case KeyKind::Default:
      return "default";
    case KeyKind::Disabled:
      return "disabled";
    case KeyKind::StopMacro:
      return "stop-macro";
    case KeyKind::Function:
      return "function:" + std::to_string(record.value);
  }
  return "kind:" + std::to_string(record.kind);
}

bool KeyWords::ParseAction(std::string_view text, ActionSpec& action, std::string& reason) const {
  return ParseActionWith(text, action, reason, [this](std::string_view k) { return Find(k, false); });
}

std::string KeyWords::MacroActions(const std::vector<MacroAction>& actions) const {
  std::string out;
  for (const MacroAction& a : actions) {
    if (!out.empty()) out += ", ";
    out += Name(a.code) + (a.state == kRelease ? " up " : " down ") + std::to_string(a.delay);
  }
  return out;
}

bool KeyWords::ParseMacroActions(std::string_view text, std::vector<MacroAction>& actions,
                                 std::string& reason) const {
  return ParseActionsWith(text, actions, reason, true, [this](std::string_view k) { return Find(k, false); });
}

}  // namespace keyloom::keys
