// FrmDrag: moving the borderless window by its background.
#pragma once

#include <cstdint>

namespace veltrask::ui {

// The two platform steps of a drag. On Windows: ReleaseCapture, then
// WM_NCLBUTTONDOWN with HTCAPTION sent to the window, which runs the system's
// move loop until the left button is released.
class WindowMover {
 public:
  virtual ~WindowMover() = default;
  // The panel stops holding the pointer (Windows: ReleaseCapture). The panel
  // also calls it when the last held button is released.
  virtual void ReleaseCapture() = 0;
  // Hands the window to the system's move loop; returns when the drag ends.
  virtual void MoveWithPointer() = 0;
};

// Mouse-button bits of a pointer move.
constexpr std::int16_t kLeftButton = 1;
constexpr std::int16_t kRightButton = 2;
constexpr std::int16_t kMiddleButton = 4;

// Starts a drag of the window when `buttons` is exactly the left button alone;
// does nothing otherwise.
void StartWindowDrag(std::int16_t buttons, WindowMover& window);

}  // namespace veltrask::ui
