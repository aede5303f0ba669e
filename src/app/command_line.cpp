#include "app/command_line.h"

#include "platform/text.h"

namespace keyloom::app {

Switch MatchSwitch(std::string_view argument) {
  if (text::EqualsIgnoreCase(argument, std::string_view("/Kill"))) return Switch::Kill;
  if (text::EqualsIgnoreCase(argument, std::string_view("/Start"))) return Switch::Start;
  return Switch::None;
}

}  // namespace keyloom::app

namespace keyloom::app {

std::string_view UsageText() {
  return "Usage: keyloom [/Start | /Kill] [--virtual-keyboard[=SOCKET]]\n"
         "The configuration utility of the Tarn-60 keyboard. It lives in the notification\n"
         "area and opens its window when the keyboard is first connected.\n"
         "\n"
         "  (no switch)     start, or show the window of the program already running\n"
         "  /Start          start with the window hidden (as at login)\n"
         "  /Kill           end the program that is running\n"
         "  --virtual-keyboard[=SOCKET]\n"
         "                  use the virtual keyboard of keyloom-vkbd instead of a real one\n"
         "  --version       print the version and end\n"
         "  --help          print this text and end\n"
         "\n"
         "Without a notification area, start keyloom again to bring its window back.\n"
         "keyloomctl does the same work from the command line.\n";
}

}  // namespace keyloom::app
