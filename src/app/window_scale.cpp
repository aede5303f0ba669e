#include "app/window_scale.h"

#include <algorithm>

namespace keyloom::app {

double FittingScaleFactor(PixelSize window, PixelSize available, double asked, double ratio) {
  if (window.width <= 0 || window.height <= 0 || available.width <= 0 || available.height <= 0) return 0;
  if (asked <= 0 || ratio <= 0) return 0;
  // The ratio the window may have to fit, in device pixels.
  const double fits = std::min(double(available.width) / window.width, double(available.height) / window.height);
  if (ratio <= fits) return 0;
  // The same part of the asked factor that the fitting ratio is of the
  // ratio it gave, so that the screen's own density stays counted once.
  return asked * fits / ratio;
}

}  // namespace keyloom::app
