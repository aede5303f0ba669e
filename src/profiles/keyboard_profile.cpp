#include "profiles/keyboard_profile.h"

#include <array>
#include <memory>
#include <new>
#include <vector>

#include "device/commands.h"
#include "device/device_table.h"
#include "keys/byte_order.h"
#include "keys/keymap_image.h"
#include "keys/macro_image.h"
#include "profiles/active_slot.h"
#include "profiles/data_folder.h"
#include "profiles/editing_lock.h"
#include "profiles/profile_file.h"
#include "profiles/unfinished_write.h"

namespace keyloom::profiles {

namespace {

constexpr std::size_t kKeyMapBuffer = 512;

enum class MacroRead { kRead, kFailed, kInconsistent };

// The macros of the keyboard's macro area. An area without the image magic
// holds no macros; one that is no whole image gives none either, and says so.
MacroRead ReadKeyboardMacros(device::DeviceLink& link, std::vector<keys::MacroRecord>& macros) {
  macros.clear();
  std::array<std::uint8_t, keys::kMacroImageHeaderBytes> head{};
  if (device::ReadMacroArea(link, head.data(), static_cast<std::uint32_t>(head.size())) != device::CommandResult::kOk)
    return MacroRead::kFailed;
  if (keys::GetU16(head.data()) != keys::kMacroImageMagic) return MacroRead::kRead;
  const std::uint16_t length = keys::GetU16(head.data() + 2);
  std::vector<std::uint8_t> area(length, 0);
  if (length != 0 && device::ReadMacroArea(link, area.data(), length) != device::CommandResult::kOk)
    return MacroRead::kFailed;
  if (!keys::DecodeMacroImage(area, macros)) {
    macros.clear();
    return MacroRead::kInconsistent;
  }
  return MacroRead::kRead;
}

// A key map can name a macro place the macro area does not hold (a write
// that stopped between the macros and the key maps, a macro area that does
// not decode). The keyboard plays nothing for such a key; read as a macro
// it would dangle, and the next write would give it the first macro.
void DisableMissingMacros(keys::AssignmentTable& table, std::size_t macroCount) {
  for (keys::KeyAssignment& record : table) {
    if (record.kind == static_cast<std::uint16_t>(keys::KeyKind::Macro) && record.value > macroCount) {
      record.kind = static_cast<std::uint16_t>(keys::KeyKind::Disabled);
      record.value = 0;
    }
  }
}

// Copies the assigned G-key records of every table, with their texts, from
// `previous` into `store`; a G key playing a macro the store does not hold
// is disabled, as the keys are. True when any was copied.
bool CarryGKeys(const LoadedProfile& previous, keys::KeyMacroStore& store) {
  bool any = false;
  for (int t = 0; t < keys::kProfileTableCount; ++t) {
    for (int r = keys::kFirstGRecord; r <= keys::kLastGRecord; ++r) {
      keys::KeyAssignment record = previous.block.tables[std::size_t(t)][std::size_t(r)];
      if (record.kind == 0) continue;  // nothing assigned: as read
      if (record.kind == static_cast<std::uint16_t>(keys::KeyKind::Macro) && record.value > store.macros.size()) {
        record.kind = static_cast<std::uint16_t>(keys::KeyKind::Disabled);
        record.value = 0;
      }
      store.block.tables[std::size_t(t)][std::size_t(r)] = record;
      const int slot = keys::StringSlotIndex(t, r);
      const std::u16string& text = previous.strings[std::size_t(slot)].text;
      if (text.empty())
        store.FreeString(slot);
      else
        store.SetString(slot, text);
      any = true;
    }
  }
  return any;
}

}  // namespace

namespace {

// The keyboard's key maps and macros as a profile image (no pool, no
// trailer); false when the active slot is unknown or a read fails.
bool ReadKeyboardImage(KeyboardSession& session, std::vector<std::uint8_t>& image, bool& inconsistent) {
  inconsistent = false;
  device::DeviceLink& link = session.link;
  if (GetActiveSlot(session) == kUnknownSlot) return false;
  // The key maps and macros are read as one: no other program writes
  // between them.
  device::KeyboardHold hold(link);
  try {
    const std::uint32_t layerBytes =
        std::min<std::uint32_t>(link.DeviceTable.LayerBytes.load(), static_cast<std::uint32_t>(kKeyMapBuffer));
    std::array<std::array<std::uint8_t, kKeyMapBuffer>, kProfileSlotCount> maps{};
    for (int slot = 0; slot < kProfileSlotCount; ++slot) {
      if (device::ReadKeyLayer(link, maps[slot].data(), slot) != device::CommandResult::kOk) return false;
    }
    std::vector<keys::MacroRecord> macros;
    const MacroRead read = ReadKeyboardMacros(link, macros);
    if (read == MacroRead::kFailed) return false;
    inconsistent = read == MacroRead::kInconsistent;
    if (macros.size() > kMaxProfileMacros) macros.resize(kMaxProfileMacros);

    keys::KeyTableBlock block;
    BuildProfileHeader(block, static_cast<std::uint16_t>(macros.size()), 0, kProfileFlag);
    WriteKeyTableHeader(block);
    const device::KeyMap factory = link.DefaultKeyMap();
    const std::uint32_t keyCount = link.DeviceTable.KeyCount.load();
    for (int slot = 0; slot < kProfileSlotCount; ++slot) {
      keys::DecodeKeyMap(std::span<const std::uint8_t>(maps[slot].data(), layerBytes), factory, keyCount,
                         block.tables[slot]);
      DisableMissingMacros(block.tables[slot], macros.size());
    }
    block.tables[3].fill(keys::KeyAssignment{});

    image = block.ToBytes();
    for (const keys::MacroRecord& macro : macros) {
      const std::vector<std::uint8_t> record = keys::MacroRecordBytes(macro);
      image.insert(image.end(), record.begin(), record.end());
    }
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// A parsed profile image becomes the store's contents.
bool LoadImageIntoStore(keys::KeyMacroStore& store, std::span<const std::uint8_t> image) {
  try {
    auto loaded = std::make_unique<LoadedProfile>();
    if (!ParseProfileImage(image, *loaded)) return false;
    auto lock = store.Lock();
    store.block = loaded->block;
    store.macros = std::move(loaded->macros);
    store.strings = std::move(loaded->strings);
    store.totalStringSize = loaded->totalStringSize;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

int ReadProfileFromKeyboard(KeyboardSession& session, const std::filesystem::path& path, ReloadFailure* failure,
                            bool* macroMemoryInconsistent) {
  ReloadFailure local;
  ReloadFailure& failed = failure ? *failure : local;
  failed = {ReloadStep::kKeyboard, {}};
  std::vector<std::uint8_t> image;
  bool inconsistent = false;
  const bool read = ReadKeyboardImage(session, image, inconsistent);
  if (macroMemoryInconsistent) *macroMemoryInconsistent = inconsistent;
  if (!read) return 0;
  if (!ReplaceFile(path, image, &failed.error)) {
    failed.step = ReloadStep::kFileWrite;
    return 0;
  }
  failed = {};
  return 1;
}

ReloadFailure LastReloadFailure(const KeyboardSession& session) {
  ReloadFailure f;
  f.step = static_cast<ReloadStep>(session.profiles.LastReloadFailedStep.load());
  if (const int e = session.profiles.LastReloadErrno.load()) f.error = std::error_code(e, std::generic_category());
  return f;
}

bool LastReloadReadKeyboard(const KeyboardSession& session) { return session.profiles.LastReloadReadKeyboard.load(); }

ReloadReport LastReloadReport(const KeyboardSession& session) {
  const ProfileState& p = session.profiles;
  ReloadReport r;
  r.filled = p.LastReloadReadKeyboard.load();
  r.failure = LastReloadFailure(session);
  r.workingFileNotUpdated = r.filled && r.failure.step == ReloadStep::kFileWrite;
  r.writeBack = static_cast<WriteBackReason>(p.LastReloadWriteBackReason.load());
  r.writtenBack = p.LastReloadWriteBack.load() == 1;
  r.macroMemoryInconsistent = p.LastReloadMacroMemoryInconsistent.load();
  return r;
}

int ReloadFromKeyboard(KeyboardSession& session) {
  ProfileState& p = session.profiles;
  p.LastReloadReadKeyboard.store(false);
  EnsureDataFolder();
  const int slot = GetActiveSlot(session);
  const std::filesystem::path path = WorkingProfilePath();
  keys::KeyMacroStore& store = session.stores.EditingStore;
  bool loaded = false;
  bool inconsistent = false;
  WriteBackReason writeBack = WriteBackReason::kNone;
  int writtenBack = -1;
  ReloadFailure failure{ReloadStep::kKeyboard, {}};
  if (path.empty()) {
    failure.step = ReloadStep::kNoFile;
  } else if (slot != kUnknownSlot) {
    const auto loadWorkingProfile = [&] {
      EditingLock lock(store);
      return LoadProfileFile(store, session.lighting.CurrentLighting, path) == 1;
    };
    // The keyboard may hold a half-written image: the working profile
    // holds what was being written.
    if (UnfinishedWriteMarked() && loadWorkingProfile()) {
      writeBack = WriteBackReason::kUnfinishedWrite;
    } else {
      std::vector<std::uint8_t> image;
      if (ReadKeyboardImage(session, image, inconsistent)) {
        if (inconsistent && loadWorkingProfile()) {
          writeBack = WriteBackReason::kInconsistentMacroMemory;
        } else {
          // The G keys are not in the keyboard's key map: their records come
          // from the working profile the read replaces.
          auto previous = std::make_unique<LoadedProfile>();
          const bool had_previous = ReadProfileFile(path, *previous);
          const bool written = ReplaceFile(path, image, &failure.error);
          // Loaded from what was read, so that a working file that cannot be
          // written (a read-only folder, a full disk) still leaves the
          // keyboard's keys and macros to show and back up.
          EditingLock lock(store);
          loaded = LoadImageIntoStore(store, image);
          failure.step = !loaded ? ReloadStep::kFileRead : written ? ReloadStep::kNone : ReloadStep::kFileWrite;
          if (failure.step == ReloadStep::kNone) failure.error.clear();
          if (loaded && had_previous && CarryGKeys(*previous, store) && written) (void)SaveWorkingProfileLocked(session);
        }
      }
    }
    if (writeBack != WriteBackReason::kNone) {
      EditingLock lock(store);
      writtenBack = WriteKeysAndMacrosMarked(session, true, true);
      loaded = true;
      failure = {};
    }
  }
  p.LastReloadFailedStep.store(static_cast<int>(failure.step));
  p.LastReloadErrno.store(failure.error.value());
  p.LastReloadWriteBackReason.store(static_cast<int>(writeBack));
  p.LastReloadWriteBack.store(writtenBack);
  p.LastReloadMacroMemoryInconsistent.store(inconsistent);
  int table = 0;
  {
    EditingLock lock(store);
    if (!loaded) {
      store.Clear();
      SetEmptyProfile(store, kProfileFlag);
    }
    table = PanelTable(session);
  }
  p.LastReloadReadKeyboard.store(loaded);
  session.windows.MainWindowHasUnappliedChanges.store(false);
  session.Sink().KeyMapsChanged(table);
  return 1;
}

}  // namespace keyloom::profiles
