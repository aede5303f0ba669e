#pragma once
// Filling the editing store from what the keyboard holds: the key maps of the
// three slots and the macro area become a profile file (the working file),
// which is then loaded.
#include <filesystem>
#include <system_error>

#include "profiles/keyboard_session.h"

namespace keyloom::profiles {

// The step of reading the keyboard into the working file that failed.
enum class ReloadStep {
  kNone = 0,
  kKeyboard = 1,   // the active slot is unknown or a keyboard read failed
  kNoFile = 2,     // there is no per-user data folder to hold the file
  kFileWrite = 3,  // the keyboard was read, the file could not be written
  kFileRead = 4,   // the file was written but did not load back
};
struct ReloadFailure {
  ReloadStep step = ReloadStep::kNone;
  std::error_code error;  // the system's reason of a file step
};

// Reads the three slots' key maps and the macro area of the session's
// keyboard and writes them as a profile (no pool, no trailer) to `path`. The file is replaced only after
// every read succeeded. 0 when the active slot is unknown, a read fails or
// the file cannot be written (which of them in `failure`); 1 otherwise. A
// macro area that does not read as a whole image (keys::DecodeMacroImage)
// gives a profile without macros, and sets `macroMemoryInconsistent`.
int ReadProfileFromKeyboard(KeyboardSession& session, const std::filesystem::path& path,
                            ReloadFailure* failure = nullptr, bool* macroMemoryInconsistent = nullptr);

// Why a reload wrote the working profile to the keyboard.
enum class WriteBackReason {
  kNone = 0,
  kUnfinishedWrite = 1,          // the last write to the keyboard did not finish (profiles/unfinished_write.h)
  kInconsistentMacroMemory = 2,  // the keyboard's macro memory is no whole image
};

// Refills the editing store from the keyboard, or empties it (empty block,
// no macros, no strings) when the keyboard cannot be read; clears the main
// window's unapplied-changes flag, then tells the windows (KeyMapsChanged
// with the panel's table). Always 1.
//
// What the keyboard holds is written to the working file and loaded; when
// the file cannot be written (a read-only data folder, a full disk) it is
// still loaded, and the report says the working file was not updated.
//
// The working profile is taken instead, and written to the keyboard (all
// three slots and the macros), when the last write did not finish, or when
// the keyboard's macro memory is no whole image and there is a working
// profile to take: the keyboard's half-written memory is never taken for
// the user's macros.
int ReloadFromKeyboard(KeyboardSession& session);
// Whether the last reload filled the editing store from the keyboard, or
// with the working profile it wrote back (false when it had to empty it).
// Writing an emptied store back would wipe the keyboard's keys and macros.
bool LastReloadReadKeyboard(const KeyboardSession& session);
// Why the last reload did not fill the store (kNone when it did). kFileWrite
// while LastReloadReadKeyboard holds: the store holds what the keyboard
// holds, only the working file could not be updated.
ReloadFailure LastReloadFailure(const KeyboardSession& session);

// Everything the last reload did, for a window or a command to tell.
struct ReloadReport {
  bool filled = false;  // LastReloadReadKeyboard
  ReloadFailure failure;
  // The store holds the keyboard's keys and macros, but the working file
  // could not be written (`failure.error` says why).
  bool workingFileNotUpdated = false;
  WriteBackReason writeBack = WriteBackReason::kNone;
  bool writtenBack = false;  // with a reason: the keyboard took the whole working profile
  bool macroMemoryInconsistent = false;
};
ReloadReport LastReloadReport(const KeyboardSession& session);

}  // namespace keyloom::profiles
