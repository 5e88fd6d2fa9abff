// The start-up measurement's variant of the tool ends once its first frame is
// complete (ui/first_paint.h). It is called inside a paint event: a queued call
// runs once that repaint, the option buttons' and the flush to the display
// included, is over.
#include <QCoreApplication>
#include <QMetaObject>

#include <cstdio>
#include <cstdlib>

#include "ui/first_paint.h"

namespace veltrask::ui {

void AfterFirstPaint() {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [] { std::fflush(nullptr); std::_Exit(0); },
      Qt::QueuedConnection);
}

}  // namespace veltrask::ui
