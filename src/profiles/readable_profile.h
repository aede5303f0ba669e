#pragma once
// The readable profile (profiles/profile_json.h) of a keyboard session and of
// ".kyl" files: what a session holds gathered into one, one put onto the
// keyboard, and the conversions between the two file formats. keyloomctl's
// profile commands and the windows' backup, restore and profile manager are
// views over it; they choose the format by the file's extension.
#include <filesystem>
#include <functional>
#include <string>

#include "keys/key_words.h"
#include "keys/keyboard_writer.h"
#include "profiles/keyboard_session.h"
#include "profiles/profile_file.h"
#include "profiles/profile_json.h"

namespace keyloom::profiles {

// ---- .kyl <-> readable ----
// The keys, strings and macros of a ".kyl"; its stored report rate (when in
// 0..3) becomes slot 0's. Lighting, key colours and layouts are absent: a
// ".kyl" has none.
JsonProfile ReadableFromLoaded(const LoadedProfile& loaded);
// The ".kyl" image of a readable profile: its keys, strings and macros, and
// the report rate of its active slot (slot 0 when none is named) as the
// trailer when the file gives one.
std::vector<std::uint8_t> KylImageOfReadable(const JsonProfile& profile);

// ---- a session ----
// Everything the session holds of the keyboard, for export: the editing
// store's keys and macros, the lighting records last read (with the report
// rates), and, when the keyboard has custom colour layouts, the user colour
// files' layouts and the key colours of each slot's selected layout.
JsonProfile GatherReadable(KeyboardSession& session);

// Writes `profile` to `file` (replaced as a whole). False with the reason.
bool WriteReadableFile(const JsonProfile& profile, const keys::KeyWords& words, const std::filesystem::path& file,
                       std::string& reason);

// Whether the keyboard can take the profile's macros: false with the
// reason (naming the sizes) when they need more macro memory than it has.
bool FitsKeyboard(const KeyboardSession& session, const JsonProfile& profile, std::string& reason);

// What putting a profile onto the keyboard did.
struct ReadableRestore {
  bool keys_written = false;      // keys and macros of all three slots taken
  keys::WriteOutcome write;
  bool lighting_written = true;   // every lighting record and key colour change taken
  bool layouts_written = true;    // the user colour files written
  bool Ok() const { return keys_written && lighting_written && layouts_written; }
};

// Puts a checked profile onto the connected keyboard: the keys and macros
// of all three slots into the editing store, the working profile and the
// keyboard; then each slot's lighting record and report rate, layouts and
// key colours the file gives; then the active slot it names. The session
// must have read the lighting records (ReadLightingFromKeyboard). `step`,
// when given, hears each part before it is written.
ReadableRestore RestoreReadable(KeyboardSession& session, const JsonProfile& profile,
                                const std::function<void(const std::string&)>& step = {});

}  // namespace keyloom::profiles
