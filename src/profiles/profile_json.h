#pragma once
// The readable whole-keyboard profile: a JSON file beside the binary ".kyl"
// that holds everything a user sets, for people to read, diff, edit and
// share:
//   {"format": "keyloom-profile", "version": 1, "model": "0c45:7672",
//    "active_slot": 0, "slots": [{...}, {...}, {...}], "macros": [...]}
// A slot holds its keys (only those that differ from the factory map, key
// name -> action in the words of `keyloomctl keys set`), its report rate,
// its lighting record, its per-key colours and its custom colour layouts;
// a macro its name, cycle count and actions in the words of `keyloomctl
// macro add --actions`. docs/profile-format.md and res/profile.schema.json
// describe it for users.
//
// The reader takes any bytes: it refuses a file over 16 MiB or nested
// deeper than 64 at once, and anything the keyboard cannot hold, naming the
// line, the column and the JSON path of what it refuses. Fields the file
// leaves out keep what the keyboard has, except the keys and the macros,
// which a file always gives whole.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keys/key_assignment.h"
#include "keys/key_words.h"
#include "keys/macro_record.h"
#include "lighting/lighting_state.h"
#include "lighting/user_colour_files.h"

namespace keyloom::profiles {

inline constexpr std::string_view kJsonProfileFormat = "keyloom-profile";
inline constexpr int kJsonProfileVersion = 1;
inline constexpr std::uintmax_t kMaxJsonProfileBytes = 16u * 1024 * 1024;
inline constexpr int kMaxJsonProfileDepth = 64;
// More values than any profile holds (three full slots with ten layouts
// each and a hundred macros come to about 7,000).
inline constexpr std::size_t kMaxJsonProfileValues = 100000;
inline constexpr int kJsonProfileSlots = 3;

// One custom colour layout of a slot's user colour file.
struct JsonLayout {
  std::u16string name;
  int tool = 0;  // 0 or 1
  lighting::Colour base_colour = 0;
  lighting::Colour painting_colour = 0;
  // Key position -> colour and base flag; positions not given take the
  // file's default (red, following the base colour).
  std::map<int, lighting::LayoutKey> keys;
};

struct JsonSlot {
  // The slot's assignment table: factory actions (kind 0, with the G keys'
  // identifiers) where the file names no key.
  keys::AssignmentTable keys{};
  // The program path or text of kind 3 and 6 records, by record.
  std::map<int, std::u16string> strings;
  std::optional<std::uint8_t> report_rate;  // 0..3
  // Lighting record bytes the file sets, by offset (report rate excluded).
  std::map<int, std::uint8_t> lighting;
  // Per-key colours the file sets, by key position.
  std::map<int, lighting::Colour> key_colours;
  std::optional<int> selected_layout;  // 0..9
  std::vector<JsonLayout> layouts;     // none, or all ten
};

struct JsonProfile {
  std::string model;                // "0c45:7672"; empty when not known
  std::optional<int> active_slot;   // 0..2
  std::array<JsonSlot, kJsonProfileSlots> slots;
  std::vector<keys::MacroRecord> macros;  // identifiers 1..n in list order
};

// Where and why a file was refused.
struct JsonProfileError {
  std::size_t line = 0;    // 1-based; 0 when the refusal concerns the whole file
  std::size_t column = 0;  // 1-based, in characters
  std::string path;        // slots[1].keys."Nonexistent Key"; empty for the whole document
  std::string message;
  // "x.json:14:9: slots[1].keys."Nonexistent Key": no such key"
  std::string Text(const std::filesystem::path& file) const;
};

// The key positions whose colours a slot's "key_colours" and layouts carry:
// the on-screen keyboard's keys and the Fn key (the macro keys have none).
std::vector<int> JsonColourPositions();

// A slot's assignment table with only factory actions (G identifiers kept).
keys::AssignmentTable FactoryAssignmentTable();

// Parses and checks the text of a profile. False with the first refusal.
bool ParseJsonProfile(std::string_view text, const keys::KeyWords& words, JsonProfile& profile,
                      JsonProfileError& error);
// Reads and parses a file: refused before reading when it is over 16 MiB
// or not a regular file.
bool ReadJsonProfileFile(const std::filesystem::path& file, const keys::KeyWords& words, JsonProfile& profile,
                         JsonProfileError& error);

// The text of a profile, two-space indented, keys in a fixed order. False
// with the reason when the profile cannot be written so that it reads back
// (two macros of one name, a key assigned a macro that is not there).
bool FormatJsonProfile(const JsonProfile& profile, const keys::KeyWords& words, std::string& text,
                       std::string& reason);

// A file that names ".json" (any case) is a readable profile; every other
// name is a ".kyl".
bool IsJsonProfilePath(const std::filesystem::path& file);

}  // namespace keyloom::profiles
