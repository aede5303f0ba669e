#include "app/shell_actions.h"

#include <system_error>

#include "app/settings_paths.h"
#include "i18n/texts.h"
#include "platform/text.h"

namespace keyloom::app {

bool StartCompanion(const std::filesystem::path& daemon_path, const ShellOpener& open) {
  std::error_code ec;
  if (daemon_path.empty() || !std::filesystem::exists(daemon_path, ec)) return false;
  shell::OpenRequest request;
  request.file = daemon_path;
  request.show = shell::Show::Hidden;
  open(request);
  return true;
}

shell::OpenRequest HelpRequest(const std::filesystem::path& help_dir) {
  shell::OpenRequest request;
  request.file = "index.html";
  request.parameters = u"NULL";
  request.directory = help_dir;
  request.show = shell::Show::Normal;
  return request;
}

bool OpenHelp() { return shell::Open(HelpRequest(Paths().HelpDir)); }

std::filesystem::path HelpPage() { return Paths().HelpDir / "index.html"; }

}  // namespace keyloom::app

namespace keyloom::app {
namespace {
void Tell(host::Prompter& prompter, const char* key, const std::string& what) {
  host::MessageBoxRequest request;
  request.text = text::Format(i18n::Text(key), {text::FromUtf8(what)});
  request.buttons = host::Buttons::Ok;
  request.default_button = host::Answer::Ok;
  prompter.Ask(request);
}
}  // namespace

bool OpenHelpOrTell(host::Prompter& prompter) {
  if (OpenHelp()) return true;
  Tell(prompter, "HELP_OPEN_FAILED", HelpPage().string());
  return false;
}

bool OpenAddressOrTell(const std::string& address, host::Prompter& prompter) {
  shell::OpenRequest request;
  request.file = address;
  if (shell::Open(request)) return true;
  Tell(prompter, "LINK_OPEN_FAILED", address);
  return false;
}

}  // namespace keyloom::app
