#include "app/ui/keyloom_app.h"

#include <QApplication>
#include <QEventLoop>
#include <QImageReader>
#include <QScreen>
#include <optional>
#include <string>
#include <vector>

#include "app/request_relay.h"
#include "app/settings_paths.h"
#include "app/single_instance.h"
#include "app/window_scale.h"
#include "app/startup.h"
#include "device/backend_choice.h"
#include "mainwnd/main_window.h"
#include "profiles/keyboard_session.h"
#include "skin/base_dialog.h"

namespace keyloom::app {
namespace {

// The scale factor at which the main window fits the screen it opens on,
// when the one the desktop asked for makes it larger; 0 when it fits.
double ScaleThatFits() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return 0;
  const SettingsPaths& paths = Paths();
  const QSize window =
      QImageReader(QString::fromStdString(skin::CBaseDialog::BackgroundPath(paths.MainIniPath, paths.MainSkinDir).string()))
          .size();
  const double ratio = screen->devicePixelRatio();
  const QRect available = screen->availableGeometry();
  bool ok = false;
  double asked = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
  if (!ok || asked <= 0) asked = 1;
  return FittingScaleFactor({window.width(), window.height()},
                            {int(available.width() * ratio), int(available.height() * ratio)}, asked, ratio);
}

}  // namespace

int CKeyloomApp::Run(int argc, char** argv) {
  // The keyboard: --virtual-keyboard[=SOCKET] or KEYLOOM_HID, else hidraw.
  const std::vector<std::string> args = device::InstallBackendFromCommandLine(argc, argv);

  // The instance check and the switches come before any window system is
  // contacted, so "/Kill" and a second start also work without a display.
  // Requests may come as soon as start-up serves the instance socket: they
  // wait in the relay until the window is there to carry them out.
  RequestRelay relay;
  StartupEnvironment env = DefaultStartupEnvironment(argc, argv);
  if (!args.empty()) env.arguments.assign(args.begin() + 1, args.end());
  env.on_request = [&relay](const instance::Request& request) { return relay.Handle(request); };
  const StartupResult started = StartUp(env);
  if (started.action == StartupAction::Exit) {
    ReleaseInstanceLock();
    return started.exit_code;
  }
  // The window's first pictures are decoded while the rest sets itself up.
  mainwnd::CKeyloomDlg::PrefetchPictures();

  // The program's one keyboard session; "/Start" has taken the first-show
  // decision already.
  profiles::KeyboardSession session;
  session.windows.StartupShowHandled.store(started.show_handled);

  std::optional<QApplication> application(std::in_place, argc, argv);
  if (const double factor = ScaleThatFits(); factor > 0) {
    // The scale is fixed when the window system starts: start it again.
    application.reset();
    qputenv("QT_SCALE_FACTOR", QByteArray::number(factor, 'g', 6));
    application.emplace(argc, argv);
  }
  QApplication::setQuitOnLastWindowClosed(false);
  {
    mainwnd::CKeyloomDlg window(session);
    QEventLoop modal;
    QObject::connect(&window, &mainwnd::CKeyloomDlg::Finished, &modal, &QEventLoop::quit);
    if (!window.Initialise()) {
      ReleaseInstanceLock();
      return 1;
    }
    relay.Attach(window.Bridge());
    modal.exec();
    // The window has let go of the lock already; this covers every other
    // way out of the loop.
    ReleaseInstanceLock();
    relay.Detach();
  }
  return 0;
}

}  // namespace keyloom::app
