#pragma once
// The readable words of keys and key actions, shared by `keyloomctl keys
// set`, `macro add --actions` and the readable profile files:
//   KEY     a key code (0x01E), a skin-style name (KEY_01E), G1..G9, or the
//           key's name (English, or the language in use), any case
//   ACTION  default | disabled | key:KEY | macro:NAME | stop-macro |
//           media:NAME|INDEX | function:N
//   macro actions  "KEY down 50, KEY up 0, ..." (down/up or press/release,
//           then the pause after the action in milliseconds)
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keys/key_assignment.h"
#include "keys/key_catalogue.h"
#include "keys/key_macro_store.h"
#include "keys/macro_record.h"

namespace keyloom::keys {

// The key code of `text` among the named keys of the catalogue; with
// `panel_only`, among the 105 keys of the on-screen keyboard only.
std::optional<KeyCode> FindKeyCode(std::string_view text, bool panel_only);

// The English names of the keys FindKeyCode finds by name, each once and
// each finding its own key, in the on-screen keyboard's order first (for the
// shell's completion).
std::vector<std::string> KeyNames(bool panel_only);
// The English names of the media functions of media:NAME, in index order.
std::vector<std::string> MediaNames();

// An ACTION before its macro name is looked up.
struct ActionSpec {
  KeyKind kind = KeyKind::Default;
  std::uint32_t value = 0;
  std::string macro_name;  // kind Macro
};
bool ParseAction(std::string_view text, ActionSpec& action, std::string& reason);

// "0x01E" for a key code, "G1".."G9" for G keys.
std::string KeyWord(KeyCode code);
// The ACTION word that gives `record` again (kinds 3 and 6, which come only
// with profile files, read "program" and "text").
std::string ActionWord(const KeyMacroStore& store, const KeyAssignment& record);

// Macro actions in the form above. Typed pauses are kept in steps of 10 ms
// up to kMaxTypedPauseMs; with `exact_pauses` any pause up to 2^32 - 1 ms is
// kept as written (profile files carry recorded pauses).
bool ParseMacroActions(std::string_view text, std::vector<MacroAction>& actions, std::string& reason,
                       bool exact_pauses = false);
// The actions in the form above, key codes written as 0x01E.
std::string MacroActionsText(const std::vector<MacroAction>& actions);

// The readable words of every key at once, for files that name many keys:
// the English name a key is found by, else its code word. Built once (it
// reads the language file's names), then every lookup is a map search.
class KeyWords {
 public:
  KeyWords();
  // "A", "Caps Lock", "G3"; the code word ("0x0F1") for a key without a
  // name of its own that finds it back.
  std::string Name(KeyCode code) const;
  // The key of a KEY word (name, code or skin name, any case) among the
  // catalogue's keys; with `panel_only`, among the on-screen keyboard's.
  std::optional<KeyCode> Find(std::string_view text, bool panel_only) const;
  // ACTION with readable names: "key:Left Ctrl", "media:Mute",
  // "macro:Hello", "program:PATH" and "text:TEXT" with the record's string.
  std::string Action(const KeyAssignment& record, const std::u16string& macro_name,
                     const std::u16string& string) const;
  // ACTION as ParseAction reads it, keys found by this table.
  bool ParseAction(std::string_view text, ActionSpec& action, std::string& reason) const;
  // Macro actions with readable names and the exact pauses.
  std::string MacroActions(const std::vector<MacroAction>& actions) const;
  bool ParseMacroActions(std::string_view text, std::vector<MacroAction>& actions, std::string& reason) const;

 private:
  std::map<std::string, KeyCode> panel_names_;    // lower-case name -> key, on-screen keyboard
  std::map<std::string, KeyCode> catalogue_names_;  // lower-case name -> key, whole catalogue
  std::map<KeyCode, std::string> names_;
  std::vector<std::string> media_;
};

}  // namespace keyloom::keys
