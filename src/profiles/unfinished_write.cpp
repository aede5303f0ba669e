#include "profiles/unfinished_write.h"

#include <unistd.h>

#include <string_view>
#include <system_error>

#include "platform/atomic_file.h"
#include "profiles/data_folder.h"

namespace keyloom::profiles {

namespace {
constexpr std::string_view kMarkEnding = ".unfinished";
// What the mark holds, for whoever finds it.
constexpr std::string_view kMarkText =
    "A write to the keyboard did not finish; the working profile beside this file is written to the keyboard at the "
    "next connection.\n";
}  // namespace

std::filesystem::path UnfinishedWriteMarkPath() {
  std::filesystem::path path = WorkingProfilePath();
  if (path.empty()) return {};
  path += std::string(kMarkEnding);
  return path;
}

bool UnfinishedWriteMarked() {
  const std::filesystem::path mark = UnfinishedWriteMarkPath();
  std::error_code ec;
  return !mark.empty() && std::filesystem::is_regular_file(std::filesystem::symlink_status(mark, ec));
}

bool MarkUnfinishedWrite() {
  const std::filesystem::path mark = UnfinishedWriteMarkPath();
  return !mark.empty() && platform::WriteFileAtomically(mark, kMarkText);
}

void ClearUnfinishedWrite() {
  const std::filesystem::path mark = UnfinishedWriteMarkPath();
  if (!mark.empty()) (void)::unlink(mark.c_str());
}

int WriteKeysAndMacrosMarked(KeyboardSession& session, bool workingProfileSaved, bool allProfiles,
                             keys::WriteOutcome* outcome) {
  if (workingProfileSaved)
    MarkUnfinishedWrite();
  else
    ClearUnfinishedWrite();
  keys::WriteOutcome local;
  keys::WriteOutcome& done = outcome ? *outcome : local;
  const int written = keys::WriteKeysAndMacros(session.link, session.stores, session.Prompter(), allProfiles, &done);
  // Finished, or refused before anything was sent: the keyboard holds a
  // whole image either way.
  if (written == 1 || !done.sent) ClearUnfinishedWrite();
  return written;
}

}  // namespace keyloom::profiles
