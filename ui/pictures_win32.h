// The window's pictures on Win32: the JPEGs built into the exe as RCDATA
// resources named after their files' stems ("bg.jpg" -> "bg"; resource names
// compare without regard to case), decoded by GDI+ into 32-bit DIB sections.
//
// Needs GDI+ started (GdiplusStartup) before the first decode.
#pragma once

#include <windows.h>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/forms.h"
#include "ui/layout.h"

namespace veltrask::ui {

// A decoded picture, which owns its DIB sections. As a ui::Picture it is the
// value of its address.
struct Win32Bitmap {
  Win32Bitmap(HBITMAP h, int w, int ht, std::string f)
      : handle(h), width(w), height(ht), file(std::move(f)) {}
  ~Win32Bitmap() {
    DeleteObject(handle);
    if (zoomed) DeleteObject(zoomed);
  }
  Win32Bitmap(const Win32Bitmap&) = delete;
  Win32Bitmap& operator=(const Win32Bitmap&) = delete;

  // What the window draws: the zoomed picture where there is one.
  HBITMAP shown() const { return zoomed ? zoomed : handle; }
  int shown_width() const { return zoomed ? zoomed_width : width; }
  int shown_height() const { return zoomed ? zoomed_height : height; }

  HBITMAP handle;
  int width, height;  // pixels, as decoded: the layout's
  std::string file;   // as the layout table names it
  // The picture at the window's zoom (ZoomPicture), or nullptr at 1.
  HBITMAP zoomed = nullptr;
  int zoomed_width = 0, zoomed_height = 0;
};

// `picture` as the bitmap it is; nullptr for 0.
inline const Win32Bitmap* BitmapOf(Picture picture) {
  return reinterpret_cast<const Win32Bitmap*>(picture);
}

// The picture `file` of the table, built into `instance`, decoded; nullptr
// when it is missing or does not decode.
std::unique_ptr<Win32Bitmap> DecodePicture(HINSTANCE instance, const std::string& file);

// Makes `bitmap`'s zoomed picture for `zoom` (none at 1): scaled smoothly
// (GDI+'s high-quality bicubic, the edges' pixels repeated outwards, not
// blended with black), each side to its zoomed length; a picture that a
// control stretches (`stretched`) keeps its width, which the stretch to the
// zoomed box then repeats by nearest pixel. Where it cannot be made, the
// picture is drawn from the decoded one, stretched by nearest pixel.
void ZoomPicture(Win32Bitmap& bitmap, const Zoom& zoom, bool stretched);

// Every picture the layout table names, decoded; a control whose picture does
// not decode holds none.
struct DecodedPictures {
  std::vector<std::unique_ptr<Win32Bitmap>> bitmaps;
  std::array<Picture, kControlCount> pictures{};
};

// DecodedPictures on a thread of its own, from construction until Take. GDI+
// decodes on any thread once started, and a GDI bitmap may be used by every
// thread of the process. Where no thread can be started, Take decodes itself.
class PictureDecoder {
 public:
  explicit PictureDecoder(HINSTANCE instance);
  ~PictureDecoder();  // waits for the thread
  PictureDecoder(const PictureDecoder&) = delete;
  PictureDecoder& operator=(const PictureDecoder&) = delete;

  // Waits for the thread; call once.
  DecodedPictures Take();

 private:
  static DWORD WINAPI Run(void* self);
  void Join();

  HINSTANCE instance_;
  DecodedPictures decoded_;
  HANDLE thread_;  // last: the thread starts once the rest is built
};

}  // namespace veltrask::ui
