// A lighting change the keyboard does not take: the panel reads the
// keyboard again, its controls show what the keyboard holds, and the user
// is told, in the user's language.
#include "lighting/lighting_state.h"
#include "lighting/ui/lighting_panel.h"
#include "lighting/ui/picture_switch.h"
#include "mainwnd/main_window_fixture.h"
#include "skin/bitmap_slider.h"
#include "skin/posted_message.h"

namespace keyloom::lighting::ui {
namespace {

using mainwnd::testing::Pump;

class LightingFailure : public mainwnd::testing::MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    if (HasFatalFailure()) return;
    Connect();
    auto* lamp = qobject_cast<PictureSwitch*>(window->LightingPanel().Control(control::kLamp));
    ASSERT_NE(lamp, nullptr);
    if (!window->LightingPanel().IsOpen()) lamp->Click();
    ASSERT_TRUE(window->LightingPanel().IsOpen());
  }
  std::uint8_t KeyboardBrightness() { return LightingByte(session.lighting.LightingSlot, field::kBrightness); }
  // The user drags the brightness slider to `position`.
  void DragBrightness(int position) {
    window->LightingPanel().BrightnessSlider()->SetPos(position);
    skin::PostMessageTo(window.get(), skin::CBitmapSlider::kPositionMessage, std::uint32_t(control::kBrightness),
                        position);
    Pump(20);
  }
};

TEST_F(LightingFailure, AFailedBrightnessChangeTellsAndTheSliderShowsTheKeyboard) {
  struct Case {
    const char* name;
    emulator::FaultKind fault;
    std::u16string_view told;
  };
  const Case cases[] = {
      {"refused", emulator::FaultKind::kRefuse,
       u"The keyboard did not take the lighting change. The lighting controls now show what the keyboard holds."},
      {"unplugged", emulator::FaultKind::kDisconnectAfter,
       u"The keyboard did not take the lighting change, and its lighting could not be read back. The controls show "
       u"the values last read; check the connection."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint8_t held = KeyboardBrightness();
    const int wanted = held == 2 ? 1 : 2;
    asked.clear();
    model->ArmFault(c.fault, 1);
    DragBrightness(wanted);
    ASSERT_TRUE(mainwnd::testing::PumpUntil([&] { return !asked.empty(); }));
    model->ClearFaults();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], c.told);
    EXPECT_EQ(KeyboardBrightness(), held);
    EXPECT_EQ(window->LightingPanel().BrightnessSlider()->Pos(), held) << "the slider shows the keyboard's value";
    EXPECT_EQ(session.lighting.CurrentLighting.brightness, held);
    EXPECT_EQ(window->LightingPanel().ShownEffect(), session.lighting.CurrentLighting.effect)
        << "the effect list survives a read that failed";
    model->SetPlugged(true);
    session.link.CommandDevice().Close();
    ASSERT_TRUE(session.link.CommandDevice().Open("inproc:1", true, true, true, false));
  }
  // Taken: nothing is said.
  asked.clear();
  DragBrightness(3);
  Pump(50);
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(KeyboardBrightness(), 3);
}

}  // namespace
}  // namespace keyloom::lighting::ui
