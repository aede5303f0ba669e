#include "profiles/keyboard_work_texts.h"

#include <array>
#include <vector>

#include "keys/text_source.h"
#include "platform/text.h"
#include "profiles/profile_editor.h"

namespace keyloom::profiles {

std::u16string PartsNotWrittenText(const keys::WriteOutcome& outcome) {
  static constexpr std::array<const char*, kProfileSlotCount> kSlotNames = {"PROFILE_1", "PROFILE_2", "PROFILE_3"};
  std::vector<std::u16string> parts;
  bool frame = false;
  for (const WritePart& part : PartsNotTaken(outcome)) {
    switch (part.kind) {
      case WritePart::Kind::kMacros:
        parts.push_back(keys::LookUpText("WRITE_PART_MACROS"));
        break;
      case WritePart::Kind::kKeyMap:
        if (part.slot >= 0 && part.slot < kProfileSlotCount)
          parts.push_back(text::Format(keys::LookUpText("WRITE_PART_KEYS"),
                                       {keys::LookUpText(kSlotNames[std::size_t(part.slot)])}));
        break;
      case WritePart::Kind::kBegin:
      case WritePart::Kind::kEnd:
        // Said once, after the parts that carry data.
        frame = true;
        break;
    }
  }
  if (frame) parts.push_back(keys::LookUpText("WRITE_PART_FRAME"));
  std::u16string joined;
  const std::u16string separator = keys::LookUpText("WRITE_PART_SEPARATOR");
  for (const std::u16string& part : parts) {
    if (!joined.empty()) joined += separator;
    joined += part;
  }
  return joined;
}

std::u16string ApplyFailureText(const ApplyResult& result) {
  switch (result.outcome) {
    case ApplyResult::Outcome::kNothingToApply:
    case ApplyResult::Outcome::kApplied:
      return {};
    case ApplyResult::Outcome::kNotSaved:
      return keys::LookUpText("APPLY_FAILED_SAVE");
    case ApplyResult::Outcome::kKeyboardRefused:
      break;
  }
  const std::u16string parts = PartsNotWrittenText(result.write);
  if (!result.write.sent || parts.empty()) return keys::LookUpText("APPLY_FAILED_NOT_SENT");
  return text::Format(keys::LookUpText("APPLY_FAILED_KEYBOARD"), {parts});
}

}  // namespace keyloom::profiles
