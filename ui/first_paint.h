// A hook for the moment the window's first frame is complete: on Win32 when
// UpdateWindow has returned after the window was shown (the window and all its
// children have painted, and under Wine each EndPaint has handed its frame to
// the X server); on Qt at the end of the panel's first paint event (the option
// buttons paint after the panel, and the frame reaches the display, in the same
// repaint). The program links first_paint_none.cpp, which does nothing; the
// start-up measurement (bench/) links one that ends the process there.
#pragma once

namespace veltrask::ui {

void AfterFirstPaint();

}  // namespace veltrask::ui
