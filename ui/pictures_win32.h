// The window's pictures on Win32: the JPEGs built into the exe as RCDATA
// resources named after their files' stems ("bg.jpg" -> "bg"; resource names
// compare without regard to case), decoded by the Windows Imaging Component
// straight from the resource's bytes into one 24-bit DIB section each.
//
// GDI+ is used only to zoom a picture for a screen of other dots per inch
// than the layout's; it is started then (StartGdiplus), so a window at 96 dots
// per inch never loads it.
#pragma once

#include <windows.h>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/forms.h"
#include "ui/layout.h"

struct IClassFactory;
struct IWICImagingFactory;

namespace veltrask::ui {

// A picture built into the exe, which owns its DIB sections. As a ui::Picture
// it is the value of its address. It may be made before it is decoded
// (PictureCodec::Decode): until then, and when it does not decode, it has no
// handle and no size, and is drawn as nothing.
struct Win32Bitmap {
  explicit Win32Bitmap(std::string f) : file(std::move(f)) {}
  ~Win32Bitmap() {
    if (handle) DeleteObject(handle);
    if (zoomed) DeleteObject(zoomed);
  }
  Win32Bitmap(const Win32Bitmap&) = delete;
  Win32Bitmap& operator=(const Win32Bitmap&) = delete;

  // What the window draws: the zoomed picture where there is one.
  HBITMAP shown() const { return zoomed ? zoomed : handle; }
  int shown_width() const { return zoomed ? zoomed_width : width; }
  int shown_height() const { return zoomed ? zoomed_height : height; }

  std::string file;  // as the layout table names it
  bool decoded = false;  // Decode has run: handle is the picture, or nullptr
  HBITMAP handle = nullptr;
  int width = 0, height = 0;  // pixels, as decoded: the layout's
  // The picture at the window's zoom (ZoomPicture), or nullptr at 1.
  HBITMAP zoomed = nullptr;
  int zoomed_width = 0, zoomed_height = 0;
};

// `picture` as the bitmap it is; nullptr for 0.
inline const Win32Bitmap* BitmapOf(Picture picture) {
  return reinterpret_cast<const Win32Bitmap*>(picture);
}

// The Windows Imaging Component for the thread that makes it, a thread with
// windows: the imaging factory and the class of its JPEG decoder, which makes
// each picture's decoder (the pictures are JPEGs: asking the factory to find
// the decoder for a stream reads every decoder's registration, five times the
// time of the decodes under Wine), taken from windowscodecs.dll itself; or,
// where that cannot be done or the first decode fails, through COM, started
// on the thread for it (a single-threaded apartment, as the dialogs start
// it). All undone by the destructor, on the same thread. Without them
// nothing decodes.
class PictureCodec {
 public:
  PictureCodec();
  ~PictureCodec();
  PictureCodec(const PictureCodec&) = delete;
  PictureCodec& operator=(const PictureCodec&) = delete;

  // Decodes `bitmap`'s picture, built into `instance`, once: its handle and
  // size, or none when the resource is missing or does not decode. A bitmap
  // decoded already is left as it is.
  void Decode(HINSTANCE instance, Win32Bitmap& bitmap);

 private:
  void StartCom();  // COM on this thread, and the classes through it

  bool com_ = false;  // CoInitializeEx succeeded: CoUninitialize undoes it
  bool com_tried_ = false;  // a failed decode has had its second try through COM
  IWICImagingFactory* factory_ = nullptr;
  IClassFactory* jpeg_ = nullptr;
};

// The picture `file` of the table, built into `instance`, decoded on this
// thread; nullptr when it is missing or does not decode.
std::unique_ptr<Win32Bitmap> DecodePicture(HINSTANCE instance, const std::string& file);

// Starts GDI+ once for the process (ZoomPicture starts it itself); false where
// it cannot be started. StopGdiplus ends it, where it was started; call it
// once, when no picture is zoomed any more.
bool StartGdiplus();
void StopGdiplus();

// Makes `bitmap`'s zoomed picture for `zoom` (none at 1): scaled smoothly
// (GDI+'s high-quality bicubic, the edges' pixels repeated outwards, not
// blended with black), each side to its zoomed length; a picture that a
// control stretches (`stretched`) keeps its width, which the stretch to the
// zoomed box then repeats by nearest pixel. Where it cannot be made (no GDI+,
// a picture not decoded), the picture is drawn from the decoded one,
// stretched by nearest pixel.
void ZoomPicture(Win32Bitmap& bitmap, const Zoom& zoom, bool stretched);

// A bitmap for every picture the layout table names, each once, in
// `bitmaps`, and the picture each control holds in `pictures`. Those the
// window shows at start are decoded by `codec`, and a control whose picture
// does not decode holds none; the hover faces (kHoverHolders), shown only
// under the pointer, are left for later.
struct DecodedPictures {
  std::vector<std::unique_ptr<Win32Bitmap>> bitmaps;
  std::array<Picture, kControlCount> pictures{};
};
DecodedPictures DecodeStartPictures(HINSTANCE instance, PictureCodec& codec);

}  // namespace veltrask::ui
