#include "ui/pictures_win32.h"

#include <objidl.h>  // IStream, which gdiplus.h needs and WIN32_LEAN_AND_MEAN leaves out
#include <gdiplus.h>
#include <shlwapi.h>

#include "base/wide_win32.h"

namespace veltrask::ui {
namespace {

DecodedPictures DecodeAllPictures(HINSTANCE instance) {
  DecodedPictures decoded;
  for (size_t c = 0; c < kPanelControls.size(); ++c) {
    if (!kPanelControls[c].picture) continue;
    std::unique_ptr<Win32Bitmap> bitmap = DecodePicture(instance, kPanelControls[c].picture);
    if (!bitmap) continue;
    decoded.pictures[c] = reinterpret_cast<Picture>(bitmap.get());
    decoded.bitmaps.push_back(std::move(bitmap));
  }
  return decoded;
}

}  // namespace

std::unique_ptr<Win32Bitmap> DecodePicture(HINSTANCE instance, const std::string& file) {
  const std::wstring name = Wide(file.substr(0, file.rfind('.')));
  HRSRC found = FindResourceW(instance, name.c_str(), RT_RCDATA);
  if (!found) return nullptr;
  HGLOBAL loaded = LoadResource(instance, found);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  const DWORD size = SizeofResource(instance, found);
  if (!bytes || size == 0) return nullptr;

  // SHCreateMemStream copies the bytes; GDI+ reads from the stream for as long
  // as the image lives, so the stream is released after the image.
  IStream* stream = SHCreateMemStream(static_cast<const BYTE*>(bytes), size);
  if (!stream) return nullptr;
  std::unique_ptr<Win32Bitmap> result;
  {
    Gdiplus::Bitmap image(stream, FALSE);
    HBITMAP handle = nullptr;
    if (image.GetLastStatus() == Gdiplus::Ok &&
        image.GetHBITMAP(Gdiplus::Color(255, 255, 255), &handle) == Gdiplus::Ok && handle) {
      result = std::make_unique<Win32Bitmap>(handle, static_cast<int>(image.GetWidth()),
                                             static_cast<int>(image.GetHeight()), file);
    }
  }
  stream->Release();
  return result;
}

void ZoomPicture(Win32Bitmap& bitmap, const Zoom& zoom, bool stretched) {
  if (bitmap.zoomed) DeleteObject(bitmap.zoomed);
  bitmap.zoomed = nullptr;
  if (zoom.IsOne()) return;
  const int width = stretched ? bitmap.width : zoom.Length(bitmap.width);
  const int height = zoom.Length(bitmap.height);
  if (width <= 0 || height <= 0) return;
  Gdiplus::Bitmap* source = Gdiplus::Bitmap::FromHBITMAP(bitmap.handle, nullptr);
  if (!source || source->GetLastStatus() != Gdiplus::Ok) {
    delete source;
    return;
  }
  {
    Gdiplus::Bitmap target(width, height, PixelFormat32bppRGB);
    Gdiplus::Graphics graphics(&target);
    Gdiplus::ImageAttributes edges;
    edges.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    HBITMAP handle = nullptr;
    if (target.GetLastStatus() == Gdiplus::Ok && graphics.GetLastStatus() == Gdiplus::Ok &&
        graphics.DrawImage(source, Gdiplus::Rect(0, 0, width, height), 0, 0, bitmap.width,
                           bitmap.height, Gdiplus::UnitPixel, &edges) == Gdiplus::Ok &&
        target.GetHBITMAP(Gdiplus::Color(255, 255, 255), &handle) == Gdiplus::Ok && handle) {
      bitmap.zoomed = handle;
      bitmap.zoomed_width = width;
      bitmap.zoomed_height = height;
    }
  }
  delete source;
}

PictureDecoder::PictureDecoder(HINSTANCE instance)
    : instance_(instance), thread_(CreateThread(nullptr, 0, Run, this, 0, nullptr)) {}

PictureDecoder::~PictureDecoder() { Join(); }

DecodedPictures PictureDecoder::Take() {
  if (thread_) {
    Join();
  } else {
    decoded_ = DecodeAllPictures(instance_);
  }
  return std::move(decoded_);
}

DWORD WINAPI PictureDecoder::Run(void* self) {
  auto* decoder = static_cast<PictureDecoder*>(self);
  decoder->decoded_ = DecodeAllPictures(decoder->instance_);
  return 0;
}

// The wait also makes the thread's writes visible to this one.
void PictureDecoder::Join() {
  if (!thread_) return;
  WaitForSingleObject(thread_, INFINITE);
  CloseHandle(thread_);
  thread_ = nullptr;
}

}  // namespace veltrask::ui
