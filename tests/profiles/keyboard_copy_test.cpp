// The profile manager's Add makes a copy of what the keyboard holds, and
// Apply asks before a file row replaces everything on the keyboard.
#include <gtest/gtest.h>

#include "keyboard_fixture.h"
#include "keys/fake_prompter.h"
#include "keys/text_source.h"
#include "profiles/keyboard_profile.h"
#include "profiles/profile_list.h"

namespace keyloom::profiles {
namespace {

using keys::KeyKind;
using testing::KeyboardProfiles;
using testing::kA;
using testing::kB;

TEST_F(KeyboardProfiles, AddedProfileIsACopyOfTheKeyboardAndValid) {
  // Before the keyboard was read there is nothing to copy: the empty profile.
  ASSERT_EQ(WriteKeyboardCopy(session, File("early.kyl")), 1);
  LoadedProfile early;
  ASSERT_TRUE(ReadProfileFile(File("early.kyl"), early));
  EXPECT_TRUE(early.macros.empty());

  StartFromTheKeyboardsAssignments();
  session.lighting.CurrentLighting.report_rate = 2;
  ASSERT_EQ(WriteKeyboardCopy(session, File("FPS.kyl")), 1);
  EXPECT_EQ(ValidateProfileFile(File("FPS.kyl")), 1);
  LoadedProfile copy;
  ASSERT_TRUE(ReadProfileFile(File("FPS.kyl"), copy));
  EXPECT_EQ(copy.block.tables[0][keys::KeyCodeToSlot(kA)],
            keys::MakeAssignment(keys::KeyCodeToSlot(kA), KeyKind::SingleKey, kB));
  ASSERT_EQ(copy.macros.size(), 1u);
  EXPECT_EQ(copy.macros[0].name, u"Hello");
  ASSERT_TRUE(copy.trailer.has_value());
  EXPECT_EQ(*copy.trailer & 0xFFFF, 2u);
}

TEST_F(KeyboardProfiles, ApplyingAFileRowAsksFirstAndDefaultsToNo) {
  keys::ScopedTextLookup texts([](std::string_view key) -> std::u16string {
    return key == "PROFILE_APPLY_FILE_PROMPT" ? u"Replace all with %s?" : u"#Error";
  });
  keys::testing::FakePrompter answer(host::Answer::No);
  auto asking = Prompting(answer);
  ProfileListRow slot_row;
  slot_row.slot = 1;
  EXPECT_TRUE(ConfirmProfileRow(session, nullptr));
  EXPECT_TRUE(ConfirmProfileRow(session, &slot_row));
  EXPECT_TRUE(answer.requests.empty()) << "a slot's row replaces nothing";

  ProfileListRow file_row;
  file_row.file = File("FPS.kyl");
  EXPECT_FALSE(ConfirmProfileRow(session, &file_row));
  ASSERT_EQ(answer.requests.size(), 1u);
  EXPECT_EQ(answer.requests[0].text, u"Replace all with FPS?");
  EXPECT_EQ(answer.requests[0].buttons, host::Buttons::YesNo);
  EXPECT_EQ(answer.requests[0].default_button, host::Answer::No);
  answer.answer = host::Answer::Yes;
  EXPECT_TRUE(ConfirmProfileRow(session, &file_row));
}

}  // namespace
}  // namespace keyloom::profiles
