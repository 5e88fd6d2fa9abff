// The start-up baselines for the Linux window: a bare frameless QWidget the
// size of the skinned window and, built with VELTRASK_BENCH_OPTION_BUTTONS, the
// same widget holding only the six option buttons, where the layout table puts
// them. Each ends the process after its first paint the way the tool's bench
// variant does (ui/first_paint.h, bench/first_paint_exit_qt.cpp).
#include <QApplication>
#include <QRadioButton>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

#include "ui/layout.h"

namespace {

class EmptyWindow : public QWidget {
 public:
  EmptyWindow() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
    resize(464, 525);
#ifdef VELTRASK_BENCH_OPTION_BUTTONS
    using namespace veltrask::ui;
    for (const ControlEntry& c : kPanelControls) {
      if (c.kind != ControlKind::kOption) continue;
      auto* button = new QRadioButton(QString::fromUtf8(c.text), this);
      button->setGeometry(c.left / kTwipsPerPixel, c.top / kTwipsPerPixel,
                          c.width / kTwipsPerPixel, c.height / kTwipsPerPixel);
    }
#endif
  }

 protected:
  // Qt fills a top-level widget's background itself before this runs.
  void paintEvent(QPaintEvent*) override {
    QMetaObject::invokeMethod(
        this, [] { std::fflush(nullptr); std::_Exit(0); }, Qt::QueuedConnection);
  }
};

}  // namespace

int main(int, char** argv) {
  int qt_argc = 1;
  char* qt_argv[] = {argv[0], nullptr};
  QApplication app(qt_argc, qt_argv);
  EmptyWindow window;
  window.show();
  return app.exec();
}
