// The per-user data folder: made and seeded once, left alone afterwards.
#include "profiles/data_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "platform/file_size_limit.h"
#include "profiles/profile_test_support.h"

namespace keyloom::profiles {
namespace {

namespace fs = std::filesystem;

TEST(DataFolder, FirstUseMakesTheFolderAndSeedsTheColourFiles) {
  testing::ProfileEnvironment env;
  ASSERT_FALSE(fs::exists(env.DataDir()));
  const fs::path working = WorkingProfilePath();
  EXPECT_EQ(working, env.DataDir() / "$Profile0");
  EXPECT_FALSE(fs::exists(working)) << "the working file itself comes from the keyboard";
  const auto templateBytes = testing::ReadBytes(app::Paths().ColorTemplatePrefix.string() + "3.userd");
  ASSERT_FALSE(templateBytes.empty());
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(testing::ReadBytes(env.DataDir() / ("UserDengColor_" + std::to_string(n) + ".userd")), templateBytes);
  }
  EXPECT_FALSE(fs::exists(env.DataDir() / "UserDengColor_3.userd"));
}

TEST(DataFolder, AnExistingFolderIsLeftAsItIs) {
  testing::ProfileEnvironment env;
  fs::create_directories(env.DataDir());
  testing::WriteBytes(env.DataDir() / "UserDengColor_1.userd", {'m', 'i', 'n', 'e'});
  EXPECT_TRUE(EnsureDataFolder());
  EXPECT_FALSE(fs::exists(env.DataDir() / "UserDengColor_0.userd"));
  EXPECT_EQ(testing::ReadBytes(env.DataDir() / "UserDengColor_1.userd"), (std::vector<std::uint8_t>{'m', 'i', 'n', 'e'}));
}

TEST(DataFolder, AFileInTheFoldersPlaceIsNoFolder) {
  testing::ProfileEnvironment env;
  testing::WriteBytes(env.DataDir(), {1});
  EXPECT_FALSE(EnsureDataFolder());
}

// Seeding goes through the same atomic save as every other file: the
// umask decides the permissions, and a disk that fills up part-way leaves a
// colour file missing, never cut short, with no temporary left beside it.
TEST(DataFolder, SeedingIsWholeOrNothingAndKeepsToTheUmask) {
  const auto templateBytes = [] {
    testing::ProfileEnvironment env;
    return testing::ReadBytes(app::Paths().ColorTemplatePrefix.string() + "3.userd");
  }();
  ASSERT_GT(templateBytes.size(), 16u);
  struct Case {
    mode_t umask;
    rlim_t limit;  // bytes any one file may grow to (a full disk)
    bool seeded;
  };
  for (const Case& c : {Case{077, RLIM_INFINITY, true}, Case{027, RLIM_INFINITY, true},
                        Case{022, rlim_t(templateBytes.size() / 2), false}}) {
    SCOPED_TRACE("umask " + std::to_string(c.umask));
    testing::ProfileEnvironment env;
    const mode_t before = ::umask(c.umask);
    {
      std::optional<keyloom::testing::FileSizeLimit> limit;
      if (c.limit != RLIM_INFINITY) limit.emplace(c.limit);
      EXPECT_TRUE(EnsureDataFolder());
    }
    ::umask(before);
    for (const auto& entry : fs::directory_iterator(env.DataDir())) {
      const std::string name = entry.path().filename().string();
      EXPECT_EQ(name.rfind("UserDengColor_", 0), 0u) << "left beside them: " << name;
      EXPECT_EQ(testing::ReadBytes(entry.path()), templateBytes) << name;
      const auto perms = static_cast<mode_t>(fs::status(entry.path()).permissions());
      EXPECT_EQ(perms, 0666 & ~c.umask) << name;
    }
    EXPECT_EQ(fs::exists(env.DataDir() / "UserDengColor_2.userd"), c.seeded);
  }
}

}  // namespace
}  // namespace keyloom::profiles
