#pragma once
// Unapplied edits kept while the keyboard is read again. A reload from the
// keyboard refills the editing store; edits the user has not applied yet
// (the main window's unapplied flag) would go with it. When the same
// keyboard comes back after it was unplugged, or another program changed
// it, the edits are taken aside first, the keyboard is read, and the user
// chooses: apply the edits over what the keyboard holds now, or drop them.
//
// "Over what the keyboard holds" keeps the other side's changes wherever the
// user changed nothing: only the records that differ from the working
// profile (what the keyboard held when the edits began) are put back, and
// the macro list only when the user changed it.
#include <memory>
#include <string_view>

#include "profiles/keyboard_session.h"
#include "profiles/profile_file.h"
#include "profiles/slot_switch.h"

namespace keyloom::profiles {

struct KeptEdits {
  LoadedProfile edited;    // the editing store as the user left it
  LoadedProfile baseline;  // the working profile the edits were made on
  bool has_baseline = false;
};

// The main window's unapplied edits (under the editing lock) with the
// working profile they were made on; null when there are none.
std::unique_ptr<KeptEdits> TakeUnappliedEdits(KeyboardSession& session);

// Puts the kept edits over `store` (whose lock the caller holds): every
// record of every table that differs from the baseline, with its text, and
// the macro list when it differs. Without a baseline, all of it.
void MergeKeptEdits(const KeptEdits& edits, keys::KeyMacroStore& store);

struct KeptEditsResult {
  enum class Outcome {
    kApplied,     // answered Yes: merged and written to the keyboard
    kApplyFailed, // answered Yes: merged, but the keyboard did not take it all (`apply`): still pending
    kDropped,     // answered No: the store holds what the keyboard holds
    kKeptUnread,  // the keyboard could not be read: the edits are back in the store, still pending
  };
  Outcome outcome = Outcome::kDropped;
  ApplyResult apply;
};

// After a reload from the keyboard, offers the kept edits: asks
// `question_key` (Yes/No, default Yes) through the session's prompter; Yes
// merges them into the editing store and applies them (the current slot's
// keys and the macros, as Apply does); No leaves what was read. When the
// reload did not read the keyboard, nothing is asked: the edits go back
// into the store and stay pending. Talks to the keyboard: not for the
// user-interface thread.
KeptEditsResult OfferKeptEdits(KeyboardSession& session, const KeptEdits& edits, std::string_view question_key);

// The main window's Cancel: with unapplied edits asks "MAIN_CANCEL_PROMPT"
// (Yes/No, default No). On Yes, or without edits, the unapplied flag is
// cleared and the result is true: the caller then reads the keyboard
// again, which drops the edits from the editing store.
bool ConfirmDropEdits(KeyboardSession& session);

// Whether the keyboard of the last connection is the one that was there
// before it (same vendor and product): only then are edits kept across an
// unplug.
bool SameKeyboardReturned(const KeyboardSession& session);

}  // namespace keyloom::profiles
