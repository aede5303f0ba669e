#include "profiles/data_folder.h"

#include <optional>
#include <string>
#include <system_error>

#include "app/settings_paths.h"
#include "platform/atomic_file.h"

namespace keyloom::profiles {

namespace {

// Prefix, number and ".userd", as the colour file names are formed.
std::filesystem::path ColourFileName(const std::filesystem::path& prefix, int number) {
  std::filesystem::path name = prefix;
  name += std::to_string(number) + ".userd";
  return name;
}

constexpr int kTemplateNumber = 3;
// Far more than a colour file holds: anything larger is no template.
constexpr std::size_t kMostTemplateBytes = 1u << 20;
constexpr int kSeededSlots = 3;

}  // namespace

bool EnsureDataFolder() {
  const app::SettingsPaths& paths = app::Paths();
  if (paths.UserDataDir.empty()) return false;
  std::error_code ec;
  if (std::filesystem::is_directory(paths.UserDataDir, ec)) return true;
  std::filesystem::create_directories(paths.UserDataDir, ec);
  if (!std::filesystem::is_directory(paths.UserDataDir, ec)) return false;
  // Each seeded file is written whole or not at all (a full disk leaves it
  // missing, never cut short), with the permissions the umask allows.
  const std::optional<std::string> colours =
      platform::ReadWholeFile(ColourFileName(paths.ColorTemplatePrefix, kTemplateNumber), kMostTemplateBytes);
  if (!colours) return true;
  for (int n = 0; n < kSeededSlots; ++n) {
    if (!platform::WriteFileAtomically(ColourFileName(paths.UserColorPrefix, n), *colours)) break;
  }
  return true;
}

std::filesystem::path WorkingProfilePath() {
  EnsureDataFolder();
  const app::SettingsPaths& paths = app::Paths();
  if (paths.UserDataDir.empty()) return {};
  return paths.UserDataDir / kWorkingProfileName;
}

}  // namespace keyloom::profiles
