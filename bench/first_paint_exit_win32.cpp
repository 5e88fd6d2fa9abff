// The start-up measurement's variant of the tool ends once its first frame is
// complete (ui/first_paint.h).
#include <windows.h>

#include "ui/first_paint.h"

namespace veltrask::ui {

void AfterFirstPaint() { ExitProcess(0); }

}  // namespace veltrask::ui
