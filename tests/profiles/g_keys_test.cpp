// The G keys are not in the keyboard's key map: their assignments live in
// the working profile and survive every reload from the keyboard.
#include <gtest/gtest.h>

#include "keyboard_fixture.h"
#include "profiles/data_folder.h"
#include "profiles/keyboard_profile.h"

namespace keyloom::profiles {
namespace {

using keys::KeyKind;
using testing::KeyboardProfiles;
using testing::kB;

TEST_F(KeyboardProfiles, GKeyAssignmentsSurviveReloadsFromTheKeyboard) {
  StartFromTheKeyboardsAssignments();  // one macro on the keyboard
  const int g1 = keys::GKeyRecordIndex(0, 0), g2 = keys::GKeyRecordIndex(1, 0), g3 = keys::GKeyRecordIndex(2, 0);
  keys::KeyMacroStore& store = EditingStore();
  store.block.tables[0][g1] = keys::MakeAssignment(g1, KeyKind::SingleKey, kB);
  store.block.tables[1][g2] = keys::MakeAssignment(g2, KeyKind::Macro, 1, 3);
  store.block.tables[2][g3] = keys::MakeAssignment(g3, KeyKind::Macro, 7, 1);  // no such macro
  ASSERT_EQ(SaveWorkingProfile(), 1);  // as an Apply leaves it

  for (int reload = 0; reload < 2; ++reload) {
    SCOPED_TRACE(reload);
    ASSERT_EQ(ReloadFromKeyboard(), 1);
    ASSERT_TRUE(LastReloadReadKeyboard());
    EXPECT_EQ(store.block.tables[0][g1], keys::MakeAssignment(g1, KeyKind::SingleKey, kB));
    EXPECT_EQ(store.block.tables[1][g2], keys::MakeAssignment(g2, KeyKind::Macro, 1, 3));
    EXPECT_EQ(store.block.tables[2][g3].kind, static_cast<std::uint16_t>(KeyKind::Disabled))
        << "a G key playing a macro the keyboard does not hold plays nothing";
    // The working profile keeps them for the next start.
    LoadedProfile saved;
    ASSERT_TRUE(ReadProfileFile(WorkingProfilePath(), saved));
    EXPECT_EQ(saved.block.tables[0][g1], store.block.tables[0][g1]);
  }
}

}  // namespace
}  // namespace keyloom::profiles
