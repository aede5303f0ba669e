#include "cli/key_arguments.h"


#include "i18n/texts.h"
#include "platform/text.h"

namespace keyloom::cli {

namespace {

using keys::KeyCode;
using keys::KeyKind;

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

}  // namespace

bool ParseKeyTarget(std::string_view text, KeyTarget& target, std::string& reason) {
  const std::string word = Lower(text);
  if (word.size() == 2 && word[0] == 'g' && word[1] >= '1' && word[1] <= '9') {
    const int g = word[1] - '0';
    target = {keys::GKeyRecordIndex(g - 1, 0), KeyCode(keys::kFirstGKeyCode + g - 1), g};
    return true;
  }
  const std::optional<KeyCode> code = FindKeyCode(text, true);
  if (!code) {
    reason = "no key '" + std::string(text) + "' on the keyboard (a key code like 0x01E, KEY_01E, G1..G9 or a key name)";
    return false;
  }
  target = {keys::KeyCodeToSlot(*code), *code, 0};
  return true;
}

keys::KeyChoice ChoiceOf(const ActionSpec& action) {
  keys::KeyChoice choice;
  choice.kind = action.kind;
  choice.value = action.value;
  if (action.kind == KeyKind::Macro) choice.macro_name = text::FromUtf8(action.macro_name);
  return choice;
}

std::string RefusalReason(const keys::KeyChange& change, const ActionSpec& action) {
  using Outcome = keys::KeyChange::Outcome;
  switch (change.outcome) {
    case Outcome::kStored:
      return {};
    case Outcome::kAmbiguousMacro:
      return "more than one macro is named '" + action.macro_name + "' ignoring case";
    case Outcome::kNoSuchMacro:
      return "no macro named '" + action.macro_name + "'";
    case Outcome::kBadEntry:
      return "no such entry " + std::to_string(action.value);
    case Outcome::kNotEditable:
      return "program and text assignments come only with profile files";
    case Outcome::kNoSuchKey:
      break;
  }
  return "could not store the assignment of record " + std::to_string(change.record);
}

bool ResolveAction(const ActionSpec& action, const keys::KeyMacroStore& store, const KeyTarget& target,
                   keys::KeyAssignment& record, std::string& reason) {
  const keys::KeyChange change = keys::ResolveKeyChoice(store, target.record, ChoiceOf(action));
  if (!change.Ok()) {
    reason = RefusalReason(change, action);
    return false;
  }
  record = change.stored;
  return true;
}

int FindMacroByName(std::span<const keys::MacroRecord> macros, std::string_view name, std::string& reason) {
  const keys::MacroByName found = keys::FindMacroByName(macros, text::FromUtf8(name));
  if (found.position >= 0) return found.position;
  reason = found.folded_matches > 1 ? "more than one macro is named '" + std::string(name) + "' ignoring case"
                                    : "no macro named '" + std::string(name) + "'";
  return -1;
}

}  // namespace keyloom::cli
