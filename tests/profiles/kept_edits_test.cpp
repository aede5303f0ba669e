// Edits the window had not applied, kept while the keyboard is read again
// (another program changed it, or it was unplugged and plugged), then
// applied over what it holds or dropped, as the user answers; a failed
// Apply keeps them and says what was not written; Cancel drops them.
#include "profiles/kept_edits.h"

#include <gtest/gtest.h>

#include <map>

#include "emulator/firmware_model.h"
#include "keyboard_fixture.h"
#include "keys/fake_prompter.h"
#include "keys/text_source.h"
#include "platform/text.h"
#include "profiles/keyboard_profile.h"
#include "profiles/keyboard_work_texts.h"
#include "profiles/outside_change.h"
#include "profiles/slot_switch.h"

namespace keyloom::profiles {
namespace {

using keys::KeyKind;
using testing::KeyboardProfiles;
using testing::kA;
using testing::kB;
using testing::kZ;

constexpr keys::KeyCode kC = 0x2E;
constexpr std::uint16_t kPositionOfA = 19;

keys::KeyAssignment Sends(keys::KeyCode key, keys::KeyCode target) {
  return keys::MakeAssignment(keys::KeyCodeToSlot(key), KeyKind::SingleKey, target);
}

keys::TextLookup Texts() {
  static const std::map<std::string, std::u16string, std::less<>> texts = {
      {"KEPT_EDITS_OUTSIDE", u"Apply yours over theirs?"},
      {"KEPT_EDITS_RECONNECT", u"Keyboard back: apply?"},
      {"MAIN_CANCEL_PROMPT", u"Drop the changes?"},
      {"APPLY_FAILED_KEYBOARD", u"Not written: %s."},
      {"APPLY_FAILED_NOT_SENT", u"Nothing written."},
      {"WRITE_PART_MACROS", u"macros"},
      {"WRITE_PART_KEYS", u"keys of %s"},
      {"WRITE_PART_FRAME", u"frame"},
      {"WRITE_PART_SEPARATOR", u", "},
      {"PROFILE_1", u"P1"},
      {"PROFILE_2", u"P2"},
      {"PROFILE_3", u"P3"},
  };
  return [](std::string_view key) -> std::u16string {
    const auto it = texts.find(key);
    return it == texts.end() ? u"#Error" : it->second;
  };
}

class KeptEditsTest : public KeyboardProfiles {
 protected:
  void SetUp() override {
    KeyboardProfiles::SetUp();
    StartFromTheKeyboardsAssignments();  // slot 0: A sends B; slot 2: Z plays the macro
    texts_ = std::make_unique<keys::ScopedTextLookup>(Texts());
  }
  void TearDown() override {
    texts_.reset();
    KeyboardProfiles::TearDown();
  }
  // The user's edit in the window, not applied: B sends Z in slot 0.
  void EditBToZ() {
    EditingStore().block.tables[0][keys::KeyCodeToSlot(kB)] = Sends(kB, kZ);
    session.windows.MainWindowHasUnappliedChanges.store(true);
  }
  // Another program: A sends C in slot 0.
  void OtherProgramSetsAToC() {
    const std::uint8_t c_key[3] = {0x02, 0x02, 0x06};
    ASSERT_TRUE(model->HandleRequest(emulator::MakeRequest(emulator::kCmdWriteKeyLayer, 3, 3 * kPositionOfA, c_key)));
  }
  // What the keyboard holds for `key` in slot 0, read afresh.
  keys::KeyAssignment OnKeyboard(keys::KeyCode key) {
    session.windows.MainWindowHasUnappliedChanges.store(false);
    EXPECT_EQ(profiles::ReloadFromKeyboard(session), 1);
    return EditingStore().block.tables[0][keys::KeyCodeToSlot(key)];
  }

  std::unique_ptr<keys::ScopedTextLookup> texts_;
};

TEST_F(KeptEditsTest, AnotherProgramsChangeAsksWhichToKeepAndYesAppliesTheEditsOverIt) {
  EditBToZ();
  OtherProgramSetsAToC();
  keys::testing::FakePrompter yes(host::Answer::Yes);
  auto asking = Prompting(yes);
  KeptEditsResult kept;
  EXPECT_EQ(ReloadAfterOutsideChange(session, &kept), 1);
  ASSERT_EQ(yes.requests.size(), 1u);
  EXPECT_EQ(yes.requests[0].text, u"Apply yours over theirs?");
  EXPECT_EQ(yes.requests[0].buttons, host::Buttons::YesNo);
  EXPECT_EQ(yes.requests[0].default_button, host::Answer::Yes);
  EXPECT_EQ(kept.outcome, KeptEditsResult::Outcome::kApplied);
  EXPECT_FALSE(session.windows.MainWindowHasUnappliedChanges.load());
  // Both changes are on the keyboard: theirs where the user changed nothing.
  EXPECT_EQ(OnKeyboard(kA), Sends(kA, kC));
  EXPECT_EQ(OnKeyboard(kB), Sends(kB, kZ));
  EXPECT_EQ(EditingStore().macros.size(), 1u);
}

TEST_F(KeptEditsTest, AnotherProgramsChangeAnsweredNoKeepsTheKeyboards) {
  EditBToZ();
  OtherProgramSetsAToC();
  keys::testing::FakePrompter no(host::Answer::No);
  auto asking = Prompting(no);
  KeptEditsResult kept;
  EXPECT_EQ(ReloadAfterOutsideChange(session, &kept), 1);
  EXPECT_EQ(no.requests.size(), 1u);
  EXPECT_EQ(kept.outcome, KeptEditsResult::Outcome::kDropped);
  EXPECT_FALSE(session.windows.MainWindowHasUnappliedChanges.load());
  EXPECT_EQ(EditingStore().block.tables[0][keys::KeyCodeToSlot(kB)].kind, 0);
  EXPECT_EQ(OnKeyboard(kA), Sends(kA, kC));
}

TEST_F(KeptEditsTest, WithoutEditsNothingIsAsked) {
  OtherProgramSetsAToC();
  keys::testing::FakePrompter yes(host::Answer::Yes);
  auto asking = Prompting(yes);
  KeptEditsResult kept;
  kept.outcome = KeptEditsResult::Outcome::kKeptUnread;  // untouched without edits
  EXPECT_EQ(ReloadAfterOutsideChange(session, &kept), 1);
  EXPECT_TRUE(yes.requests.empty());
  EXPECT_EQ(kept.outcome, KeptEditsResult::Outcome::kKeptUnread);
  EXPECT_EQ(EditingStore().block.tables[0][keys::KeyCodeToSlot(kA)], Sends(kA, kC));
}

TEST_F(KeptEditsTest, AKeyboardThatCannotBeReadKeepsTheEditsPendingUnasked) {
  EditBToZ();
  auto edits = TakeUnappliedEdits(session);
  ASSERT_NE(edits, nullptr);
  keyboard->Unplug();
  EXPECT_EQ(profiles::ReloadFromKeyboard(session), 1);
  ASSERT_FALSE(LastReloadReadKeyboard());
  keys::testing::FakePrompter yes(host::Answer::Yes);
  auto asking = Prompting(yes);
  EXPECT_EQ(OfferKeptEdits(session, *edits, "KEPT_EDITS_RECONNECT").outcome, KeptEditsResult::Outcome::kKeptUnread);
  EXPECT_TRUE(yes.requests.empty());
  EXPECT_TRUE(session.windows.MainWindowHasUnappliedChanges.load());
  EXPECT_EQ(EditingStore().block.tables[0][keys::KeyCodeToSlot(kB)], Sends(kB, kZ));
  EXPECT_EQ(EditingStore().macros.size(), 1u) << "the edits came back whole";
}

// The merge on its own: a record or the macro list the user changed is
// theirs, anything else stays as read; without the profile the edits were
// made on, all of the edits are taken.
TEST(KeptEditsMerge, OnlyWhatTheUserChangedGoesOverWhatWasRead) {
  const int a = keys::KeyCodeToSlot(kA), b = keys::KeyCodeToSlot(kB);
  keys::MacroRecord mine, theirs;
  keys::SetMacroName(mine, u"Mine");
  keys::SetMacroName(theirs, u"Theirs");
  struct Case {
    const char* name;
    bool has_baseline;
    bool user_changed_macros;
    keys::KeyAssignment a_after, b_after;
    const char16_t* macro_after;
  };
  const Case cases[] = {
      {"records and macros", true, true, Sends(kA, kC), Sends(kB, kZ), u"Mine"},
      {"records only", true, false, Sends(kA, kC), Sends(kB, kZ), u"Theirs"},
      {"no baseline", false, false, Sends(kA, kB), Sends(kB, kZ), u"Mine"},
  };
  for (const Case& c : cases) {
    auto edits = std::make_unique<profiles::KeptEdits>();
    edits->has_baseline = c.has_baseline;
    edits->baseline.block.tables[0][a] = Sends(kA, kB);
    edits->baseline.macros = {theirs};
    edits->edited.block = edits->baseline.block;
    edits->edited.block.tables[0][b] = Sends(kB, kZ);
    edits->edited.macros = {c.user_changed_macros || !c.has_baseline ? mine : theirs};
    keys::KeyMacroStore store;
    store.block.tables[0][a] = Sends(kA, kC);  // the other side's change
    store.macros = {theirs};
    MergeKeptEdits(*edits, store);
    EXPECT_EQ(store.block.tables[0][a], c.a_after) << c.name;
    EXPECT_EQ(store.block.tables[0][b], c.b_after) << c.name;
    ASSERT_EQ(store.macros.size(), 1u) << c.name;
    EXPECT_EQ(store.macros[0].name, c.macro_after) << c.name;
  }
}

TEST_F(KeptEditsTest, OnlyTheSameKeyboardComingBackKeepsTheEdits) {
  HandleConnectionChange(1);
  EXPECT_FALSE(SameKeyboardReturned(session)) << "a first connection brings nothing back";
  HandleConnectionChange(0);
  HandleConnectionChange(1);
  EXPECT_TRUE(SameKeyboardReturned(session));
  HandleConnectionChange(0);
  session.profiles.KeyboardIdentity.store(0x12345678);  // another model was there before
  HandleConnectionChange(1);
  EXPECT_FALSE(SameKeyboardReturned(session));
}

// A write the keyboard does not take leaves the edits pending and the
// working profile as the keyboard held it, and the text names what was not
// written.
TEST_F(KeptEditsTest, AFailedApplyKeepsTheEditsAndSaysWhatWasNotWritten) {
  struct Case {
    const char* name;
    emulator::FaultKind fault;
    std::uint32_t count;
    keys::KeyCode target;
  };
  const Case cases[] = {
      {"refused", emulator::FaultKind::kRefuse, 100, kZ},
      {"garbage", emulator::FaultKind::kGarbage, 100, kC},
      {"unplugged", emulator::FaultKind::kDisconnectAfter, 1, kA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditingStore().block.tables[0][keys::KeyCodeToSlot(kB)] = Sends(kB, c.target);
    session.windows.MainWindowHasUnappliedChanges.store(true);
    model->ArmFault(c.fault, c.count);
    const ApplyResult result = ApplyPendingEdits(session);
    model->ClearFaults();
    model->SetPlugged(true);
    link.CommandDevice().Close();
    ASSERT_TRUE(link.CommandDevice().Open("inproc:1", true, true, true, false));
    EXPECT_EQ(result.outcome, ApplyResult::Outcome::kKeyboardRefused);
    EXPECT_TRUE(session.windows.MainWindowHasUnappliedChanges.load());
    const std::u16string text = ApplyFailureText(result);
    EXPECT_TRUE(text.starts_with(u"Not written: ") || text == u"Nothing written.") << text::ToUtf8(text);
    EXPECT_EQ(text.find(u"#Error"), std::u16string::npos) << text::ToUtf8(text);
    // The working profile still holds what the keyboard held: the edits can
    // be told apart from it.
    auto edits = TakeUnappliedEdits(session);
    ASSERT_NE(edits, nullptr);
    ASSERT_TRUE(edits->has_baseline);
    EXPECT_NE(edits->baseline.block.tables[0][keys::KeyCodeToSlot(kB)], Sends(kB, c.target));
    // A retry that the keyboard takes clears it all.
    EXPECT_EQ(ApplyPendingEdits(session).outcome, ApplyResult::Outcome::kApplied);
    EXPECT_TRUE(ApplyFailureText(ApplyPendingEdits(session)).empty());
  }
}

TEST(ApplyFailureText, NamesEachPartTheKeyboardDidNotTake) {
  keys::ScopedTextLookup texts(Texts());
  ApplyResult result;
  result.outcome = ApplyResult::Outcome::kKeyboardRefused;
  result.write.sent = true;
  result.write.begin = result.write.end = device::CommandResult::kOk;
  result.write.macroArea = device::CommandResult::kBadReply;
  result.write.keyMapSent = {false, true, false};
  result.write.keyMaps = {device::CommandResult::kNotSent, device::CommandResult::kRefusedFE,
                          device::CommandResult::kNotSent};
  EXPECT_EQ(ApplyFailureText(result), u"Not written: macros, keys of P2.");
  result.write.end = device::CommandResult::kNotSent;
  EXPECT_EQ(ApplyFailureText(result), u"Not written: macros, keys of P2, frame.");
  result.write.sent = false;
  EXPECT_EQ(ApplyFailureText(result), u"Nothing written.");
  result.outcome = ApplyResult::Outcome::kApplied;
  EXPECT_EQ(ApplyFailureText(result), u"");
}

TEST_F(KeptEditsTest, CancelAsksBeforeDroppingEditsAndDefaultsToNo) {
  keys::testing::FakePrompter answer(host::Answer::No);
  auto asking = Prompting(answer);
  EXPECT_TRUE(ConfirmDropEdits(session)) << "nothing to drop: nothing asked";
  EXPECT_TRUE(answer.requests.empty());
  EditBToZ();
  EXPECT_FALSE(ConfirmDropEdits(session));
  ASSERT_EQ(answer.requests.size(), 1u);
  EXPECT_EQ(answer.requests[0].text, u"Drop the changes?");
  EXPECT_EQ(answer.requests[0].default_button, host::Answer::No);
  EXPECT_TRUE(session.windows.MainWindowHasUnappliedChanges.load());
  answer.answer = host::Answer::Yes;
  EXPECT_TRUE(ConfirmDropEdits(session));
  EXPECT_FALSE(session.windows.MainWindowHasUnappliedChanges.load());
}

}  // namespace
}  // namespace keyloom::profiles
