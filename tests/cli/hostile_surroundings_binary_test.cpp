// keyloomctl in hostile surroundings: a read-only data folder, a file-size
// limit (a full disk), a trace file that cannot be written. Reading and
// backing up still work with one warning; edits fail with one line and
// change nothing; no temporary is left behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/vkbd_process.h"

namespace keyloom::cli {
namespace {

namespace fs = std::filesystem;
using testing::RunResult;
using testing::VkbdProcess;

std::vector<char> FileBytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

std::vector<std::string> Litter(const fs::path& folder) {
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 7 && name.compare(name.size() - 7, 7, ".saving") == 0) left.push_back(name);
  }
  return left;
}

class HostileSurroundings : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kb_.Started()) << kb_.Error();
    ASSERT_EQ(kb_.Keyloomctl({"macro", "add", "Kept", "--actions", "H down 10, H up 0"}).status, 0);
    ASSERT_EQ(kb_.Keyloomctl({"keys", "set", "A", "key:B"}).status, 0);
  }

  // Runs keyloomctl with the data folder read-only: a read-only bind mount
  // for root (whom permissions do not stop), the folder's permissions
  // otherwise. Empty `status` when the folder cannot be made read-only here.
  std::optional<RunResult> ReadOnly(const std::vector<std::string>& args) {
    const fs::path data = kb_.DataFolder();
    if (::geteuid() != 0) {
      fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
      RunResult r = kb_.KeyloomctlWith(args, {});
      fs::permissions(data, fs::perms::owner_all, fs::perm_options::replace);
      return r;
    }
    const std::string script = "mount --bind -o ro \"$0\" \"$0\" 2>/dev/null || exit 97; shift; exec \"$@\"";
    RunResult r = kb_.KeyloomctlWith(args, {}, {"/usr/bin/unshare", "-m", "/bin/sh", "-c", script, data.string(), "-"});
    if (r.status == 97) return std::nullopt;
    return r;
  }

  VkbdProcess kb_;
};

TEST_F(HostileSurroundings, AReadOnlyDataFolderStillLetsTheKeyboardBeReadAndBackedUp) {
  const fs::path working = kb_.DataFolder() / "$Profile0";
  const std::vector<char> working_before = FileBytes(working);
  const fs::path backup = kb_.Dir() / "backup.kyl";
  struct Case {
    std::vector<std::string> args;
    std::string out;  // part of standard output
  };
  const Case reads[] = {
      {{"keys"}, "Key (B)"},
      {{"macro", "list"}, "Kept"},
      {{"profile", "export", backup.string()}, "Saved"},
      {{"status"}, ""},
  };
  for (const Case& c : reads) {
    SCOPED_TRACE(c.args[0]);
    const std::optional<RunResult> r = ReadOnly(c.args);
    if (!r) GTEST_SKIP() << "the data folder cannot be made read-only here";
    EXPECT_EQ(r->status, 0) << r->err;
    EXPECT_NE(r->out.find(c.out), std::string::npos) << r->out;
    if (c.args[0] != "status") {
      EXPECT_EQ(Lines(r->err), 1) << r->err;
      EXPECT_NE(r->err.find("keyloomctl: warning: could not write the working profile " + working.string()),
                std::string::npos)
          << r->err;
    }
  }
  EXPECT_EQ(kb_.Keyloomctl({"profile", "validate", backup.string()}).status, 0);
  // An edit cannot be made safe without the working profile: it fails in one
  // line and the keyboard keeps what it held.
  const auto layers = kb_.Dump()["layers"][std::size_t(0)].string;
  const std::optional<RunResult> edit = ReadOnly({"keys", "set", "S", "key:X"});
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit->status, 1);
  EXPECT_EQ(Lines(edit->err), 2) << edit->err;  // the warning, then the failure
  EXPECT_NE(edit->err.find("nothing was changed"), std::string::npos) << edit->err;
  EXPECT_EQ(kb_.Dump()["layers"][std::size_t(0)].string, layers);
  EXPECT_EQ(FileBytes(working), working_before);
}

// Under a file-size limit (a disk that is full) a save is refused by the
// system, not fatal: one line naming the cause, exit 1, the working profile
// as it was, no temporary left, the keyboard untouched.
TEST_F(HostileSurroundings, AFileSizeLimitIsAMessageNotADeathAndLeavesNoLitter) {
  const fs::path working = kb_.DataFolder() / "$Profile0";
  const std::vector<char> working_before = FileBytes(working);
  const auto layers = kb_.Dump()["layers"][std::size_t(0)].string;
  const std::vector<std::string> limited = {"/bin/sh", "-c", "ulimit -f 8 && exec \"$@\"", "sh"};
  for (const std::vector<std::string>& args : {std::vector<std::string>{"keys", "set", "S", "key:X"},
                                               {"macro", "add", "More", "--actions", "J down 10, J up 0"},
                                               {"profile", "export", (kb_.Dir() / "big.kyl").string()}}) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const RunResult r = kb_.KeyloomctlWith(args, {}, limited);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
    // The working profile not updated, then the command's failure last.
    EXPECT_EQ(Lines(r.err), 2) << r.err;
    EXPECT_EQ(r.err.rfind("keyloomctl: could not write"), r.err.find('\n') + 1) << r.err;
    EXPECT_EQ(Litter(kb_.DataFolder()), std::vector<std::string>{});
    EXPECT_EQ(Litter(kb_.Dir()), std::vector<std::string>{});
  }
  EXPECT_FALSE(fs::exists(kb_.Dir() / "big.kyl"));
  EXPECT_EQ(FileBytes(working), working_before);
  EXPECT_EQ(kb_.Dump()["layers"][std::size_t(0)].string, layers);
}

// A trace asked for and not to be had is said once; the command still works.
TEST_F(HostileSurroundings, AnUnwritableTraceFileIsSaidOnce) {
  const std::string trace = (kb_.Dir() / "no-such-folder" / "trace.txt").string();
  const RunResult r = kb_.KeyloomctlWith({"slot"}, {"KEYLOOM_TRACE=" + trace});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Lines(r.err), 1) << r.err;
  EXPECT_NE(r.err.find("the report trace " + trace + " cannot be written"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace keyloom::cli
