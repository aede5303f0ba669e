#pragma once
// The scale the main window is drawn at. Its skin is drawn for a fixed size;
// at the scale the desktop asks for (QT_SCALE_FACTOR, a high-density
// screen) the window may be larger than the screen, with controls out of
// reach. It is then drawn at the largest scale that fits.

namespace keyloom::app {

struct PixelSize {
  int width = 0;
  int height = 0;
};

// The scale factor to start the window system with so that a window of
// `window` pixels at scale 1 fits `available` device pixels, given the
// factor the desktop asked for (`asked`, 1 when none) and the device pixel
// ratio that gave (`ratio`). 0 when the window fits as asked (or a size is
// unknown): nothing is to change. Never more than asked.
double FittingScaleFactor(PixelSize window, PixelSize available, double asked, double ratio);

}  // namespace keyloom::app
