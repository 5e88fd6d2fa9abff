// The skinned panel's controls: one table, front to back, with everything the
// toolkit needs to build them. Positions and sizes are twips (15 per pixel at
// 96 dots per inch) from the panel's top-left corner.
#pragma once

#include <array>
#include <cstdint>

namespace veltrask::ui {

enum class ControlKind { kOption, kLabel, kPicture };
enum class Align { kLeft, kCenter };

struct Rgb {
  std::uint8_t r, g, b;
};

struct Font {
  const char* face;  // nullptr: the toolkit's default control font
  double points;
  int weight;        // 400 regular, 700 bold
};

struct ControlSpec {
  const char* name;
  ControlKind kind;
  int left, top, width, height;  // twips
  const char* text;              // caption; nullptr for pictures
  Font font;
  bool has_back_color;
  Rgb back_color;
  bool has_fore_color;
  Rgb fore_color;
  Align align;
  bool transparent;     // labels: the background shows through
  bool visible;
  int tab_index;        // -1: pictures have none
  const char* tooltip;  // nullptr: none
  const char* picture;  // the built-in picture it stores (file name in assets/), or nullptr
  bool stretch;         // the picture is scaled to the control's box
};

// The controls, by their place in the table (front to back).
enum ControlId : int {
  kOption6, kOption5, kOption4, kOption3, kOption2, kOption1,
  kBufferLbl, kLabel8, kLabel9, kImage1, kLabel2, kLabel1,
  kCloseOn, kMinimizeOn, kMinimize, kCloseb, kMinimizeDef, kCloseDef,
  kApplyDef, kApplyOn, kApply, kImage4, kImage3, kImage2, kBg,
  kControlCount
};

extern const std::array<ControlSpec, kControlCount> kPanelControls;

constexpr int kTwipsPerPixel = 15;

// The window's own settings.
constexpr const char* kWindowTitle = "Veltrask";
constexpr Font kWindowFont = {"Tahoma", 8.25, 400};
// The web address shown by Label9 and carried by the exe's version record.
constexpr const char* kWebAddress = "http://www.veltrask.example/";

// The option button of scene entry `index` (0 for Option1).
constexpr ControlId OptionControl(int index) { return static_cast<ControlId>(kOption1 - index); }

// The topmost shown control whose box holds the point (twips), or -1. Hidden
// controls take no pointer input.
int ControlAt(int x_twips, int y_twips);

}  // namespace veltrask::ui
