#include "profiles/readable_profile.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "keys/macro_lookups.h"
#include "lighting/lighting_operations.h"
#include "lighting/user_colour_files.h"
#include "platform/ini.h"
#include "platform/text.h"
#include "profiles/active_slot.h"
#include "profiles/editing_lock.h"

namespace keyloom::profiles {

namespace {

// The lighting record's bytes the readable profile carries.
constexpr int kLightingOffsets[] = {0, 1, 2, 3, 4, 5, 6, 7, 17, 18, 19, 25, 26, 27, 28, 30, 31, 32, 33};
// The effect that shows the per-key colours.
constexpr std::uint8_t kPerKeyEffect = 20;
// The on/off fields among them.
constexpr int kSwitchOffsets[] = {4, 18, 28, 33};
// A record write covers the fields up to the third colourful switch.
constexpr int kLightingWriteBytes = 34;

std::u16string Num(long v) { return text::FromAscii(std::to_string(v)); }
std::u16string ColourText(lighting::Colour c) {
  return Num(lighting::Red(c)) + u"," + Num(lighting::Green(c)) + u"," + Num(lighting::Blue(c));
}

void CopyStrings(const std::array<keys::StringSlot, keys::kStringSlotCount>& strings,
                 const keys::AssignmentTable& table, int slot, std::map<int, std::u16string>& out) {
  for (int r = 0; r < keys::kRecordsPerTable; ++r) {
    if (!keys::KindKeepsString(table[std::size_t(r)].kind)) continue;
    const std::u16string& text = strings[std::size_t(keys::StringSlotIndex(slot, r))].text;
    if (!text.empty()) out[r] = text;
  }
}

// Fills `store` with the profile's keys, strings and macros; the marks of
// the keys are kept from what the store held.
void PutIntoStore(const JsonProfile& profile, keys::KeyMacroStore& store) {
  for (int s = 0; s < kJsonProfileSlots; ++s) {
    keys::AssignmentTable& table = store.block.tables[std::size_t(s)];
    const JsonSlot& slot = profile.slots[std::size_t(s)];
    for (int r = 0; r < keys::kRecordsPerTable; ++r) {
      keys::KeyAssignment record = slot.keys[std::size_t(r)];
      record.mark = table[std::size_t(r)].mark;
      table[std::size_t(r)] = record;
      const int index = keys::StringSlotIndex(s, r);
      const auto text = slot.strings.find(r);
      if (keys::KindKeepsString(record.kind) && text != slot.strings.end())
        store.SetString(index, text->second);
      else
        store.FreeString(index);
    }
  }
  store.macros = profile.macros;
  for (keys::MacroRecord& m : store.macros) m.isNew = 0;
}

std::optional<std::uint32_t> TrailerRate(const JsonProfile& profile) {
  const int slot = profile.active_slot.value_or(0);
  const auto rate = profile.slots[std::size_t(slot)].report_rate;
  if (!rate) return std::nullopt;
  return std::uint32_t(*rate);
}

std::string ModelOf(const KeyboardSession& session) {
  const std::uint32_t key_count = session.link.DeviceTable.KeyCount.load();
  for (const device::SupportedModel& m : device::SupportedModels) {
    if (m.key_count != key_count) continue;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04x:%04x", unsigned(m.vendor_id), unsigned(m.product_id));
    return buf;
  }
  return {};
}

// The key positions a slot's key colours and layouts carry.
const std::vector<int>& Positions() {
  static const std::vector<int> positions = JsonColourPositions();
  return positions;
}

// Writes the slot's ten layouts and the selected one into its user colour
// file, one replacement per section.
bool WriteLayouts(const lighting::LightingPaths& paths, int s, const JsonSlot& slot) {
  const std::filesystem::path file = lighting::UserColourFile(paths, s);
  bool ok = true;
  if (slot.layouts.size() == std::size_t(lighting::kLayoutCount)) {
    std::vector<std::pair<std::u16string, std::u16string>> names;
    for (int n = 0; n < lighting::kLayoutCount; ++n) names.emplace_back(Num(n), slot.layouts[std::size_t(n)].name);
    ok = ini::WriteStrings(file, u"MODENAME", names) && ok;
    for (int n = 0; n < lighting::kLayoutCount; ++n) {
      const JsonLayout& layout = slot.layouts[std::size_t(n)];
      std::vector<std::pair<std::u16string, std::u16string>> values = {
          {u"tool", Num(layout.tool)},
          {u"jcolor", ColourText(layout.base_colour)},
          {u"color", ColourText(layout.painting_colour)}};
      for (const int position : Positions()) {
        const auto it = layout.keys.find(position);
        const lighting::LayoutKey key = it != layout.keys.end() ? it->second : lighting::LayoutKey{};
        values.emplace_back(Num(position), ColourText(key.colour) + u"," + Num(key.base_flag));
      }
      ok = ini::WriteStrings(file, u"Mode" + Num(n), values) && ok;
    }
  }
  if (slot.selected_layout) ok = lighting::WriteSelectedLayout(paths, s, *slot.selected_layout) && ok;
  return ok;
}

}  // namespace

std::vector<int> JsonColourPositions() {
  std::vector<int> positions;
  for (const keys::PanelOrderKey& k : keys::PanelOrderKeys())
    if (std::find(positions.begin(), positions.end(), k.colourPosition) == positions.end())
      positions.push_back(k.colourPosition);
  positions.push_back(lighting::kFnKeyPosition);
  return positions;
}

JsonProfile ReadableFromLoaded(const LoadedProfile& loaded) {
  JsonProfile profile;
  for (int s = 0; s < kJsonProfileSlots; ++s) {
    JsonSlot& slot = profile.slots[std::size_t(s)];
    slot.keys = loaded.block.tables[std::size_t(s)];
    CopyStrings(loaded.strings, slot.keys, s, slot.strings);
  }
  profile.macros = loaded.macros;
  if (loaded.trailer && (*loaded.trailer & 0xFFFF) <= 3) profile.slots[0].report_rate = std::uint8_t(*loaded.trailer);
  return profile;
}

std::vector<std::uint8_t> KylImageOfReadable(const JsonProfile& profile) {
  keys::KeyMacroStore store;
  store.block = EmptyProfileBlock(kProfileFlag);
  PutIntoStore(profile, store);
  return BuildProfileImage(store, TrailerRate(profile));
}

JsonProfile GatherReadable(KeyboardSession& session) {
  JsonProfile profile;
  profile.model = ModelOf(session);
  if (const int active = CachedActiveSlot(session); active >= 0 && active < kJsonProfileSlots)
    profile.active_slot = active;
  {
    EditingLock lock(session);
    const keys::KeyMacroStore& store = session.stores.EditingStore;
    for (int s = 0; s < kJsonProfileSlots; ++s) {
      JsonSlot& slot = profile.slots[std::size_t(s)];
      slot.keys = store.block.tables[std::size_t(s)];
      CopyStrings(store.strings, slot.keys, s, slot.strings);
    }
    profile.macros = store.macros;
  }
  lighting::LightingSession& l = session.lighting;
  const bool layouts = lighting::SupportsCustomColours(l.ConfigBlockCopy);
  for (int s = 0; s < kJsonProfileSlots; ++s) {
    JsonSlot& slot = profile.slots[std::size_t(s)];
    const lighting::LightingRecord& record = l.LightingRecords[std::size_t(s)];
    slot.report_rate = std::min<std::uint8_t>(record[lighting::field::kReportRate], 3);
    for (const int offset : kLightingOffsets) slot.lighting[offset] = record[std::size_t(offset)];
    if (!layouts) continue;
    const lighting::ColourFileCheck check = lighting::PrepareUserColourFile(l.paths, s, false, false);
    if (!check.Usable()) continue;
    const int selected = lighting::ReadSelectedLayout(l.paths, s);
    slot.selected_layout = std::clamp(selected, 0, lighting::kLayoutCount - 1);
    const lighting::CustomColourState kept = l.CustomColours;
    for (int n = 0; n < lighting::kLayoutCount; ++n) {
      JsonLayout layout;
      layout.name = lighting::ReadLayoutName(l.paths, s, n);
      lighting::ReadLayoutTools(l, s, n);
      layout.tool = l.CustomColours.tool == 1 ? 1 : 0;
      layout.base_colour = l.CustomColours.base_colour;
      layout.painting_colour = l.CustomColours.painting_colour;
      for (const int position : Positions()) {
        const lighting::LayoutKey key = lighting::ReadLayoutKey(l.paths, s, n, position);
        layout.keys[position] = key;
        // The key colours are those of the selected layout, which the
        // keyboard shows with its per-key effect; another effect leaves
        // them as they were, unknown to the program.
        if (n == selected && record[lighting::field::kEffect] == kPerKeyEffect) slot.key_colours[position] = key.colour;
      }
      slot.layouts.push_back(std::move(layout));
    }
    l.CustomColours = kept;
  }
  return profile;
}

bool WriteReadableFile(const JsonProfile& profile, const keys::KeyWords& words, const std::filesystem::path& file,
                       std::string& reason) {
  std::string text;
  if (!FormatJsonProfile(profile, words, text, reason)) return false;
  std::error_code error;
  if (!ReplaceFile(file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), &error)) {
    reason = "could not write " + file.string() + ": " + error.message();
    return false;
  }
  return true;
}

bool FitsKeyboard(const KeyboardSession& session, const JsonProfile& profile, std::string& reason) {
  const std::uint32_t capacity = session.stores.WriteState.macroCapacity.load();
  const keys::MacroImageSize sizes = keys::MacroImageSizes(profile.macros);
  if (sizes.compact <= capacity) return true;
  reason = "the macros need " + std::to_string(sizes.compact) + " bytes of macro memory; the keyboard has " +
           std::to_string(capacity);
  return false;
}

ReadableRestore RestoreReadable(KeyboardSession& session, const JsonProfile& profile,
                                const std::function<void(const std::string&)>& step) {
  auto tell = [&](const std::string& what) {
    if (step) step(what);
  };
  ReadableRestore result;
  tell("keys and macros");
  int table = 0;
  {
    EditingLock lock(session);
    PutIntoStore(profile, session.stores.EditingStore);
    SaveWorkingProfileLocked(session);
    result.keys_written =
        keys::WriteKeysAndMacros(session.link, session.stores, session.Prompter(), true, &result.write) == 1;
    table = PanelTable(session);
  }

  lighting::LightingSession& l = session.lighting;
  const int edited = l.LightingSlot;
  for (int s = 0; s < kJsonProfileSlots; ++s) {
    const JsonSlot& slot = profile.slots[std::size_t(s)];
    l.LightingSlot = s;
    lighting::LightingRecord record = l.LightingRecords[std::size_t(s)];
    for (const auto& [offset, value] : slot.lighting) {
      // A switch the keyboard holds as any non-zero byte keeps its byte
      // when the file says the same.
      const bool is_switch = std::find(std::begin(kSwitchOffsets), std::end(kSwitchOffsets), offset) !=
                             std::end(kSwitchOffsets);
      if (is_switch && (value != 0) == (record[std::size_t(offset)] != 0)) continue;
      record[std::size_t(offset)] = value;
    }
    if (slot.report_rate) record[lighting::field::kReportRate] = *slot.report_rate;
    if (record != l.LightingRecords[std::size_t(s)]) {
      tell("lighting of slot " + std::to_string(s));
      device::KeyboardHold hold(session.link);
      device::CommandResult r = lighting::BeginLightingWrite(session.link);
      if (r == device::CommandResult::kOk)
        r = lighting::WriteLightingBytes(session.link, l, 0, record.data(), kLightingWriteBytes);
      const device::CommandResult end = lighting::EndLightingWrite(session.link);
      if (r == device::CommandResult::kOk && end == device::CommandResult::kOk)
        l.LightingRecords[std::size_t(s)] = record;
      else
        result.lighting_written = false;
    }
    const bool has_layouts = !slot.layouts.empty() || slot.selected_layout;
    if (!has_layouts && slot.key_colours.empty()) continue;
    tell("colour layouts of slot " + std::to_string(s));
    const lighting::ColourFileCheck check = lighting::PrepareUserColourFile(l.paths, s, true);
    if (has_layouts && (!check.Usable() || !WriteLayouts(l.paths, s, slot))) result.layouts_written = false;
    if (slot.key_colours.empty()) continue;
    tell("key colours of slot " + std::to_string(s));
    if (check.Usable()) {
      // The selected layout's colours, with the file's own key colours on
      // top; those go into the layout too, so that it stays what the
      // keyboard shows.
      lighting::LoadLayout(l);
      const int n = l.CustomColours.selected_layout;
      for (const auto& [position, colour] : slot.key_colours) {
        if (lighting::ReadLayoutKey(l.paths, s, n, position).colour == colour) continue;
        if (!lighting::WriteLayoutKey(l.paths, s, n, position, colour, 0)) result.layouts_written = false;
      }
    } else {
      result.layouts_written = false;
    }
    for (const auto& [position, colour] : slot.key_colours) lighting::SetKeyColourAt(l.KeyColours, s, position, colour);
    if (lighting::SendKeyColours(session.link, l) != device::CommandResult::kOk) result.lighting_written = false;
  }
  l.LightingSlot = edited;
  lighting::LoadLayout(l);
  lighting::DecodeLightingRecord(l.LightingRecords[std::size_t(edited)], l.CurrentLighting);

  if (profile.active_slot && *profile.active_slot != CachedActiveSlot(session)) {
    tell("active slot");
    SelectSlotOnKeyboard(session, *profile.active_slot);
    if (CachedActiveSlot(session) == *profile.active_slot) session.Sink().ActiveSlotChanged(*profile.active_slot);
  }
  // What did not reach the keyboard stays to be applied.
  session.windows.MainWindowHasUnappliedChanges.store(!result.keys_written);
  session.Sink().ReportRateChanged(l.CurrentLighting.report_rate);
  session.Sink().KeyMapsChanged(table);
  return result;
}

}  // namespace keyloom::profiles
