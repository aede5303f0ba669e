// Readable profile files from outside: the reader is bounded and safe on any
// bytes, a refusal always says where or why, and a profile it takes writes
// out as text that reads back as the same profile and the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "i18n/texts.h"
#include "keys/key_words.h"
#include "profiles/profile_json.h"
#include "profiles/readable_profile.h"

using namespace keyloom;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The key names are the English language file's.
  i18n::SetLanguageFileDir(std::string(KEYLOOM_SOURCE_DIR) + "/res");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const keys::KeyWords words;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  profiles::JsonProfile profile;
  profiles::JsonProfileError error;
  if (!profiles::ParseJsonProfile(text, words, profile, error)) {
    Check(!error.message.empty());
    Check(error.line == 0 || error.column > 0);
    Check(profile.macros.empty());
    return 0;
  }
  std::string written, reason;
  if (!profiles::FormatJsonProfile(profile, words, written, reason)) return 0;
  profiles::JsonProfile again;
  Check(profiles::ParseJsonProfile(written, words, again, error));
  std::string rewritten;
  Check(profiles::FormatJsonProfile(again, words, rewritten, reason));
  Check(rewritten == written);
  // And into a .kyl image, which the .kyl reader takes.
  const std::vector<std::uint8_t> image = profiles::KylImageOfReadable(again);
  profiles::LoadedProfile loaded;
  Check(profiles::ParseProfileImage(image, loaded));
  Check(loaded.macros.size() == again.macros.size());
  return 0;
}
