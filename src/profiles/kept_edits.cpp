#include "profiles/kept_edits.h"

#include "keys/text_source.h"
#include "platform/host.h"
#include "profiles/active_slot.h"
#include "profiles/data_folder.h"
#include "profiles/editing_lock.h"
#include "profiles/keyboard_profile.h"

namespace keyloom::profiles {

namespace {

void CopyStore(const keys::KeyMacroStore& store, LoadedProfile& out) {
  out.block = store.block;
  out.macros = store.macros;
  out.strings = store.strings;
  out.totalStringSize = store.totalStringSize;
}

void RestoreStore(const LoadedProfile& from, keys::KeyMacroStore& store) {
  store.block = from.block;
  store.macros = from.macros;
  store.strings = from.strings;
  store.totalStringSize = from.totalStringSize;
}

}  // namespace

std::unique_ptr<KeptEdits> TakeUnappliedEdits(KeyboardSession& session) {
  if (!session.windows.MainWindowHasUnappliedChanges.load()) return nullptr;
  auto edits = std::make_unique<KeptEdits>();
  {
    EditingLock lock(session);
    CopyStore(session.stores.EditingStore, edits->edited);
  }
  const std::filesystem::path working = WorkingProfilePath();
  edits->has_baseline = !working.empty() && ReadProfileFile(working, edits->baseline);
  return edits;
}

void MergeKeptEdits(const KeptEdits& edits, keys::KeyMacroStore& store) {
  const LoadedProfile& e = edits.edited;
  const LoadedProfile& b = edits.baseline;
  for (int t = 0; t < keys::kProfileTableCount; ++t) {
    for (int r = 0; r < keys::kRecordsPerTable; ++r) {
      const keys::KeyAssignment& record = e.block.tables[std::size_t(t)][std::size_t(r)];
      const int slot = keys::StringSlotIndex(t, r);
      const std::u16string& text = e.strings[std::size_t(slot)].text;
      if (edits.has_baseline && record == b.block.tables[std::size_t(t)][std::size_t(r)] &&
          text == b.strings[std::size_t(slot)].text)
        continue;
      store.block.tables[std::size_t(t)][std::size_t(r)] = record;
      if (text.empty())
        store.FreeString(slot);
      else
        store.SetString(slot, text);
    }
  }
  if (!edits.has_baseline || e.macros != b.macros) store.macros = e.macros;
}

KeptEditsResult OfferKeptEdits(KeyboardSession& session, const KeptEdits& edits, std::string_view question_key) {
  KeptEditsResult result;
  if (!LastReloadReadKeyboard(session)) {
    // Nothing was read to put them over: they wait, unasked.
    {
      EditingLock lock(session);
      RestoreStore(edits.edited, session.stores.EditingStore);
    }
    session.windows.MainWindowHasUnappliedChanges.store(true);
    session.Sink().KeyMapsChanged(PanelTable(session));
    result.outcome = KeptEditsResult::Outcome::kKeptUnread;
    return result;
  }
  host::MessageBoxRequest request;
  request.text = keys::LookUpText(question_key);
  request.buttons = host::Buttons::YesNo;
  request.default_button = host::Answer::Yes;
  if (session.Prompter().Ask(request) != host::Answer::Yes) {
    result.outcome = KeptEditsResult::Outcome::kDropped;
    return result;
  }
  {
    EditingLock lock(session);
    MergeKeptEdits(edits, session.stores.EditingStore);
  }
  session.windows.MainWindowHasUnappliedChanges.store(true);
  result.apply = ApplyPendingEdits(session);
  result.outcome = result.apply.Ok() ? KeptEditsResult::Outcome::kApplied : KeptEditsResult::Outcome::kApplyFailed;
  session.Sink().KeyMapsChanged(PanelTable(session));
  return result;
}

bool ConfirmDropEdits(KeyboardSession& session) {
  if (session.windows.MainWindowHasUnappliedChanges.load()) {
    host::MessageBoxRequest request;
    request.text = keys::LookUpText("MAIN_CANCEL_PROMPT");
    request.buttons = host::Buttons::YesNo;
    request.default_button = host::Answer::No;
    if (session.Prompter().Ask(request) != host::Answer::Yes) return false;
  }
  session.windows.MainWindowHasUnappliedChanges.store(false);
  return true;
}

bool SameKeyboardReturned(const KeyboardSession& session) { return session.profiles.SameKeyboardBack.load(); }

}  // namespace keyloom::profiles
