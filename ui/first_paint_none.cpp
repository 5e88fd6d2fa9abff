#include "ui/first_paint.h"

namespace veltrask::ui {

void AfterFirstPaint() {}

}  // namespace veltrask::ui
