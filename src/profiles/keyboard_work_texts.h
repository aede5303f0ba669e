#pragma once
// What the windows tell the user when keyboard work did not do all it was
// asked to: which parts of a write the keyboard did not take, in the
// user's language. The texts come from the language files through the keys
// model's text source, so the same words reach keyloomctl and the windows.
#include <string>

#include "keys/keyboard_writer.h"
#include "profiles/slot_switch.h"

namespace keyloom::profiles {

// The parts of a key-and-macro write the keyboard did not take, joined
// ("the macros, the keys of Profile 2"); empty when it took them all.
std::u16string PartsNotWrittenText(const keys::WriteOutcome& outcome);

// The message after an Apply of the pending edits; empty when it succeeded
// or there was nothing to apply.
std::u16string ApplyFailureText(const ApplyResult& result);

}  // namespace keyloom::profiles
