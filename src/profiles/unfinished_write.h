#pragma once
// A write of the keys and macros to the keyboard that did not finish leaves
// the keyboard's memories half old, half new, and its macro memory may then
// read as something nobody wrote. Before such a write a mark is put beside
// the working profile (which then holds what is being written); a write that
// finishes removes it. A connection that finds the mark writes the working
// profile to the keyboard again instead of taking what the keyboard holds
// (profiles/keyboard_profile.h).
#include <filesystem>

#include "keys/keyboard_writer.h"
#include "profiles/keyboard_session.h"

namespace keyloom::profiles {

// "$Profile0.unfinished" beside the working profile; empty without a data
// folder.
std::filesystem::path UnfinishedWriteMarkPath();
// Whether the mark is there.
bool UnfinishedWriteMarked();
// Puts the mark down (durably, before the write begins). False when it
// could not be written (a read-only data folder): the write is then not
// protected.
bool MarkUnfinishedWrite();
// Removes the mark.
void ClearUnfinishedWrite();

// keys::WriteKeysAndMacros with the mark around it. `workingProfileSaved`
// says the working profile was just saved from the editing store, so that it
// holds what is written; otherwise no mark is left standing (writing back a
// working profile that is behind the store would undo the edit). The mark
// goes once the write finished, or when nothing was sent.
int WriteKeysAndMacrosMarked(KeyboardSession& session, bool workingProfileSaved, bool allProfiles,
                             keys::WriteOutcome* outcome = nullptr);

}  // namespace keyloom::profiles
