#include "ui/pictures_win32.h"

#include <objidl.h>  // IStream, which gdiplus.h needs and WIN32_LEAN_AND_MEAN leaves out
#include <gdiplus.h>
#include <wincodec.h>

#include <algorithm>

#include "base/wide_win32.h"

namespace veltrask::ui {
namespace {

template <typename T>
void Release(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// A resource's bytes, which live as long as the module: nullptr when missing.
const BYTE* ResourceBytes(HINSTANCE instance, const std::string& file, DWORD* size) {
  const std::wstring name = Wide(file.substr(0, file.rfind('.')));
  HRSRC found = FindResourceW(instance, name.c_str(), RT_RCDATA);
  if (!found) return nullptr;
  HGLOBAL loaded = LoadResource(instance, found);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  *size = SizeofResource(instance, found);
  return bytes && *size > 0 ? static_cast<const BYTE*>(bytes) : nullptr;
}

// A top-down 24-bit DIB section of `width` x `height` and its pixels, each
// row `stride` bytes. The pictures are opaque: a byte of alpha per pixel would
// make the background's bitmap a third larger.
HBITMAP MakeDib(int width, int height, void** bits) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

// The decoded picture of `bytes` in a new DIB section; nullptr where it does
// not decode. The stream reads the bytes where they are.
HBITMAP DecodeBytes(IWICImagingFactory* factory, IClassFactory* jpeg, const BYTE* bytes,
                    DWORD size, int* width, int* height) {
  IWICStream* stream = nullptr;
  IWICBitmapDecoder* decoder = nullptr;
  IWICBitmapFrameDecode* frame = nullptr;
  IWICFormatConverter* converter = nullptr;
  HBITMAP result = nullptr;
  UINT w = 0, h = 0;
  if (SUCCEEDED(factory->CreateStream(&stream)) &&
      SUCCEEDED(stream->InitializeFromMemory(const_cast<BYTE*>(bytes), size)) &&
      SUCCEEDED(jpeg->CreateInstance(nullptr, IID_PPV_ARGS(&decoder))) &&
      SUCCEEDED(decoder->Initialize(stream, WICDecodeMetadataCacheOnDemand)) &&
      SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(frame->GetSize(&w, &h)) && w > 0 &&
      h > 0 && w <= 0x4000 && h <= 0x4000 &&
      SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
      SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat24bppBGR,
                                      WICBitmapDitherTypeNone, nullptr, 0.0,
                                      WICBitmapPaletteTypeCustom))) {
    void* bits = nullptr;
    HBITMAP dib = MakeDib(static_cast<int>(w), static_cast<int>(h), &bits);
    const UINT stride = (w * 3 + 3) & ~3u;  // DIB rows are whole DWORDs
    if (dib && SUCCEEDED(converter->CopyPixels(nullptr, stride, stride * h,
                                                static_cast<BYTE*>(bits)))) {
      result = dib;
      *width = static_cast<int>(w);
      *height = static_cast<int>(h);
    } else if (dib) {
      DeleteObject(dib);
    }
  }
  Release(converter);
  Release(frame);
  Release(decoder);
  Release(stream);
  return result;
}

// Whether the window shows `control`'s picture before the pointer moves.
bool ShownAtStart(ControlId control) {
  return std::find(kHoverHolders.begin(), kHoverHolders.end(), control) == kHoverHolders.end();
}

// GDI+'s flat functions that ZoomPicture calls, from gdiplus.dll, which is
// loaded when the first picture is zoomed: the exe does not import it, so a
// window at 96 dots per inch never loads it (0.4 MiB and a millisecond of the
// start-up under Wine).
struct Gdiplus {
  using Status = int;  // Gdiplus::Status, 0 for Ok
  Status(WINAPI* startup)(ULONG_PTR*, const ::Gdiplus::GdiplusStartupInput*, void*) = nullptr;
  void(WINAPI* shutdown)(ULONG_PTR) = nullptr;
  Status(WINAPI* from_hbitmap)(HBITMAP, HPALETTE, void**) = nullptr;
  Status(WINAPI* from_scan0)(INT, INT, INT, INT, BYTE*, void**) = nullptr;
  Status(WINAPI* graphics_of)(void*, void**) = nullptr;
  Status(WINAPI* interpolation)(void*, INT) = nullptr;
  Status(WINAPI* pixel_offset)(void*, INT) = nullptr;
  Status(WINAPI* new_attributes)(void**) = nullptr;
  Status(WINAPI* wrap_mode)(void*, INT, DWORD, BOOL) = nullptr;
  Status(WINAPI* draw)(void*, void*, INT, INT, INT, INT, INT, INT, INT, INT, INT, void*, void*,
                       void*) = nullptr;
  Status(WINAPI* to_hbitmap)(void*, HBITMAP*, DWORD) = nullptr;
  Status(WINAPI* dispose_attributes)(void*) = nullptr;
  Status(WINAPI* delete_graphics)(void*) = nullptr;
  Status(WINAPI* dispose_image)(void*) = nullptr;
  ULONG_PTR token = 0;  // started
  bool tried = false;
};
Gdiplus gdiplus;

template <typename F>
bool Find(HMODULE module, const char* name, F* function) {
  *function = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return *function != nullptr;
}

}  // namespace

PictureCodec::PictureCodec() {
  // The classes straight from the system's windowscodecs.dll, which stays
  // loaded: COM would first be started and read their registration (4 ms
  // under Wine). Where the system folder cannot be named (Windows 7 without
  // KB2533623), or the DLL gives no classes, COM finds them.
  using GetClassObjectFn = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
  HMODULE codecs = LoadLibraryExW(L"windowscodecs.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  const auto get_class = codecs ? reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(
                                      GetProcAddress(codecs, "DllGetClassObject")))
                                : nullptr;
  IClassFactory* imaging = nullptr;
  if (get_class && SUCCEEDED(get_class(CLSID_WICImagingFactory, IID_PPV_ARGS(&imaging)))) {
    if (FAILED(imaging->CreateInstance(nullptr, IID_PPV_ARGS(&factory_)))) factory_ = nullptr;
    Release(imaging);
    if (FAILED(get_class(CLSID_WICJpegDecoder, IID_PPV_ARGS(&jpeg_)))) jpeg_ = nullptr;
    if (factory_ && jpeg_) return;
  }
  StartCom();
}

void PictureCodec::StartCom() {
  Release(jpeg_);
  Release(factory_);
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  com_ = SUCCEEDED(com);
  // Another kind of apartment (RPC_E_CHANGED_MODE) is COM started too.
  if (!com_ && com != RPC_E_CHANGED_MODE) return;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                              IID_PPV_ARGS(&factory_)))) {
    factory_ = nullptr;
  }
  if (FAILED(CoGetClassObject(CLSID_WICJpegDecoder, CLSCTX_INPROC_SERVER, nullptr,
                              IID_PPV_ARGS(&jpeg_)))) {
    jpeg_ = nullptr;
  }
}

PictureCodec::~PictureCodec() {
  Release(jpeg_);
  Release(factory_);
  if (com_) CoUninitialize();
}

void PictureCodec::Decode(HINSTANCE instance, Win32Bitmap& bitmap) {
  if (bitmap.decoded) return;
  bitmap.decoded = true;
  DWORD size = 0;
  const BYTE* bytes = ResourceBytes(instance, bitmap.file, &size);
  if (!bytes) return;
  if (factory_ && jpeg_) {
    bitmap.handle = DecodeBytes(factory_, jpeg_, bytes, size, &bitmap.width, &bitmap.height);
  }
  // The classes taken from the DLL may want COM started for their work, as
  // COM's own would have it: then they are taken through COM, once.
  if (!bitmap.handle && !com_tried_) {
    com_tried_ = true;
    if (!com_) StartCom();
    if (factory_ && jpeg_) {
      bitmap.handle = DecodeBytes(factory_, jpeg_, bytes, size, &bitmap.width, &bitmap.height);
    }
  }
}

std::unique_ptr<Win32Bitmap> DecodePicture(HINSTANCE instance, const std::string& file) {
  auto bitmap = std::make_unique<Win32Bitmap>(file);
  PictureCodec().Decode(instance, *bitmap);
  if (!bitmap->handle) return nullptr;
  return bitmap;
}

bool StartGdiplus() {
  Gdiplus& g = gdiplus;
  if (g.tried) return g.token != 0;
  g.tried = true;
  HMODULE module = LoadLibraryExW(L"gdiplus.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module) module = LoadLibraryW(L"gdiplus.dll");  // Windows 7 without KB2533623
  if (!module || !Find(module, "GdiplusStartup", &g.startup) ||
      !Find(module, "GdiplusShutdown", &g.shutdown) ||
      !Find(module, "GdipCreateBitmapFromHBITMAP", &g.from_hbitmap) ||
      !Find(module, "GdipCreateBitmapFromScan0", &g.from_scan0) ||
      !Find(module, "GdipGetImageGraphicsContext", &g.graphics_of) ||
      !Find(module, "GdipSetInterpolationMode", &g.interpolation) ||
      !Find(module, "GdipSetPixelOffsetMode", &g.pixel_offset) ||
      !Find(module, "GdipCreateImageAttributes", &g.new_attributes) ||
      !Find(module, "GdipSetImageAttributesWrapMode", &g.wrap_mode) ||
      !Find(module, "GdipDrawImageRectRectI", &g.draw) ||
      !Find(module, "GdipCreateHBITMAPFromBitmap", &g.to_hbitmap) ||
      !Find(module, "GdipDisposeImageAttributes", &g.dispose_attributes) ||
      !Find(module, "GdipDeleteGraphics", &g.delete_graphics) ||
      !Find(module, "GdipDisposeImage", &g.dispose_image)) {
    return false;
  }
  const ::Gdiplus::GdiplusStartupInput input;
  if (g.startup(&g.token, &input, nullptr) != ::Gdiplus::Ok) g.token = 0;
  return g.token != 0;
}

void StopGdiplus() {
  if (gdiplus.token) gdiplus.shutdown(gdiplus.token);
  gdiplus.token = 0;
}

void ZoomPicture(Win32Bitmap& bitmap, const Zoom& zoom, bool stretched) {
  if (bitmap.zoomed) DeleteObject(bitmap.zoomed);
  bitmap.zoomed = nullptr;
  if (zoom.IsOne() || !bitmap.handle || !StartGdiplus()) return;
  const int width = stretched ? bitmap.width : zoom.Length(bitmap.width);
  const int height = zoom.Length(bitmap.height);
  if (width <= 0 || height <= 0) return;
  const Gdiplus& g = gdiplus;
  constexpr auto kOk = ::Gdiplus::Ok;
  void* source = nullptr;
  void* target = nullptr;
  void* graphics = nullptr;
  void* edges = nullptr;
  HBITMAP handle = nullptr;
  if (g.from_hbitmap(bitmap.handle, nullptr, &source) == kOk &&
      g.from_scan0(width, height, 0, PixelFormat32bppRGB, nullptr, &target) == kOk &&
      g.graphics_of(target, &graphics) == kOk && g.new_attributes(&edges) == kOk &&
      g.wrap_mode(edges, ::Gdiplus::WrapModeTileFlipXY, 0xFF000000, FALSE) == kOk &&
      g.interpolation(graphics, ::Gdiplus::InterpolationModeHighQualityBicubic) == kOk &&
      g.pixel_offset(graphics, ::Gdiplus::PixelOffsetModeHalf) == kOk &&
      g.draw(graphics, source, 0, 0, width, height, 0, 0, bitmap.width, bitmap.height,
             ::Gdiplus::UnitPixel, edges, nullptr, nullptr) == kOk &&
      g.to_hbitmap(target, &handle, 0xFFFFFFFF) == kOk && handle) {
    bitmap.zoomed = handle;
    bitmap.zoomed_width = width;
    bitmap.zoomed_height = height;
  }
  if (edges) g.dispose_attributes(edges);
  if (graphics) g.delete_graphics(graphics);
  if (target) g.dispose_image(target);
  if (source) g.dispose_image(source);
}

DecodedPictures DecodeStartPictures(HINSTANCE instance, PictureCodec& codec) {
  DecodedPictures decoded;
  for (size_t c = 0; c < kPanelControls.size(); ++c) {
    if (!kPanelControls[c].picture) continue;
    auto bitmap = std::make_unique<Win32Bitmap>(kPanelControls[c].picture);
    if (ShownAtStart(static_cast<ControlId>(c))) {
      codec.Decode(instance, *bitmap);
      if (!bitmap->handle) continue;
    }
    decoded.pictures[c] = reinterpret_cast<Picture>(bitmap.get());
    decoded.bitmaps.push_back(std::move(bitmap));
  }
  return decoded;
}

}  // namespace veltrask::ui
