// The skinned window on Qt 6 Widgets. QtPanel implements, on one widget:
// - ui::Forms: the pictures (the JPEGs built in as Qt resources), control and
//   panel sizes, the window's size and state, captions, option buttons and
//   their focus, the outlets for the dialogs and the end of the program;
// - ui::WindowMover: dragging the frameless window by its background;
// - painting: what ui::PaintPanel says, with QPainter;
// - input: its pointer events and the option buttons' passed on to
//   SkinPanel, tooltips from the table.
#include "ui/forms_qt.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QRadioButton>
#include <QRawFont>
#include <QScreen>
#include <QToolTip>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "ui/dialogs_qt.h"
#include "ui/first_paint.h"
#include "ui/panel_paint.h"
#include "ui/skin_panel.h"

// Q_INIT_RESOURCE declares a function of the global namespace, so it cannot be
// used inside one. The pictures are compiled into a static library, whose
// resource object the linker drops unless something refers to it.
static void RegisterBuiltInPictures() { Q_INIT_RESOURCE(assets); }

namespace veltrask::ui {
namespace {

int Px(int twips) { return TwipsToPixels(twips); }

QRect ToQRect(const PixelBox& b) { return QRect(b.left, b.top, b.width, b.height); }

QColor ToQColor(Rgb c) { return QColor(c.r, c.g, c.b); }

// Wine installs its own Tahoma but does not register it with fontconfig, so a
// system that runs the game under Wine usually has Tahoma where Qt does not
// look. The folders are those of the distributions' packages and WineHQ's.
void AddWinesTahoma() {
  if (QFontDatabase::hasFamily(QStringLiteral("Tahoma"))) return;
  const char* const folders[] = {"/usr/share/wine/fonts", "/opt/wine-stable/share/wine/fonts",
                                 "/opt/wine-staging/share/wine/fonts",
                                 "/opt/wine-devel/share/wine/fonts"};
  for (const char* folder : folders) {
    const QString dir = QString::fromUtf8(folder) + QLatin1Char('/');
    if (!QFileInfo::exists(dir + "tahoma.ttf")) continue;
    QFontDatabase::addApplicationFont(dir + "tahoma.ttf");
    QFontDatabase::addApplicationFont(dir + "tahomabd.ttf");
    return;
  }
}

// Windows sizes fonts in points at 96 dots per inch; so the layout matches it,
// the font gets that pixel size whatever this screen's resolution. Where
// Tahoma is not installed, fontconfig substitutes and the style hint asks for a
// sans-serif face.
QFont FontFor(const Font& font) {
  const Font& f = font.face ? font : kWindowFont;
  QFont q(QString::fromUtf8(f.face));
  q.setStyleHint(QFont::SansSerif);
  q.setPixelSize(qRound(f.points * 96.0 / 72.0));
  q.setWeight(static_cast<QFont::Weight>(font.weight));
  return q;
}

// How dark `text` is in `font`: the ink of all its pixels, black on white.
double InkOf(const QFont& font, const QString& text) {
  const QFontMetrics metrics(font);
  QImage image(metrics.horizontalAdvance(text) + 8, metrics.height() + 4,
               QImage::Format_Grayscale8);
  image.fill(255);
  {
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(4, 2 + metrics.ascent()), text);
  }
  double ink = 0;
  for (int y = 0; y < image.height(); ++y) {
    const uchar* row = image.constScanLine(y);
    for (int x = 0; x < image.width(); ++x) ink += 255 - row[x];
  }
  return ink;
}

// `bold` as it looks bold. Windows' Tahoma Bold draws its stems two pixels
// wide at 13 pixels; Wine's, which is what a Linux system usually has, draws
// the same one-pixel strokes as its regular face, only spaced wider. Where the
// bold face draws `text` less than a fifth darker than the regular one, the
// regular face is taken and the font engine emboldens it (Qt does so for a
// bold weight asked of a face that is not bold), letter-spaced to the bold
// face's width, so the layout keeps Tahoma Bold's metrics.
QFont LooksBold(const QFont& bold, const QString& text) {
  QFont regular = bold;
  regular.setWeight(QFont::Normal);
  if (text.isEmpty() || InkOf(bold, text) >= 1.2 * InkOf(regular, text)) return bold;
  QFont emboldened = bold;
  emboldened.setStyleName(QStringLiteral("Regular"));
  const qreal wanted = QFontMetricsF(bold).horizontalAdvance(text);
  const qreal drawn = QFontMetricsF(emboldened).horizontalAdvance(text);
  emboldened.setLetterSpacing(QFont::AbsoluteSpacing,
                              (wanted - drawn) / static_cast<qreal>(text.size()));
  return emboldened;
}

// How much lower GDI puts a line of text than Qt. GDI puts the top of the
// character cell at the top of the box, and the baseline the cell's ascent
// below it: the font's OS/2 usWinAscent, scaled to the pixel size and rounded.
// Qt puts the baseline its own ascent below the top, which for TrueType fonts
// is usually the smaller typographic ascent (for Tahoma 3 pixels less at 13).
int GdiLineShift(const QFont& font) {
  const QRawFont raw = QRawFont::fromFont(font);
  const QByteArray os2 = raw.fontTable("OS/2"), head = raw.fontTable("head");
  if (os2.size() < 76 || head.size() < 20) return 0;
  const auto u16 = [](const QByteArray& table, int at) {
    return (static_cast<unsigned char>(table[at]) << 8) | static_cast<unsigned char>(table[at + 1]);
  };
  const int win_ascent = u16(os2, 74), units_per_em = u16(head, 18);
  if (units_per_em == 0) return 0;
  const int gdi_ascent = qRound(win_ascent * raw.pixelSize() / units_per_em);
  return gdi_ascent - QFontMetrics(font).ascent();
}

// The application's style with the option buttons' round mark and the gap
// after it zoomed: a zoomed option button keeps the layout's proportions.
class ZoomedStyle final : public QProxyStyle {
 public:
  ZoomedStyle(qreal factor, QObject* owner) : factor_(factor) { setParent(owner); }
  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    const int metric_value = QProxyStyle::pixelMetric(metric, option, widget);
    switch (metric) {
      case PM_ExclusiveIndicatorWidth:
      case PM_ExclusiveIndicatorHeight:
      case PM_RadioButtonLabelSpacing:
        return qRound(metric_value * factor_);
      default:
        return metric_value;
    }
  }

 private:
  qreal factor_;
};

std::int16_t ButtonBits(Qt::MouseButtons buttons) {
  std::int16_t bits = 0;
  if (buttons & Qt::LeftButton) bits |= kLeftButton;
  if (buttons & Qt::RightButton) bits |= kRightButton;
  if (buttons & Qt::MiddleButton) bits |= kMiddleButton;
  return bits;
}

QString PicturePath(const char* file) {
  return QStringLiteral(":/assets/") + QString::fromUtf8(file);
}

// Whether the window shows `control`'s picture before the pointer moves: all
// but the hover faces.
bool ShownAtStart(ControlId control) {
  return std::find(kHoverHolders.begin(), kHoverHolders.end(), control) == kHoverHolders.end();
}

// The pictures shown at start and the window's icon, read from the built-in
// resources on a thread of their own while the window sets up its fonts
// (Tahoma's files, the font database, the heading's weight: 5 ms), as QImage,
// which unlike QPixmap any thread may make. A picture that does not read is a
// null image.
class StartPictures {
 public:
  StartPictures() : thread_([this] { Read(); }) {}
  ~StartPictures() {
    if (thread_.joinable()) thread_.join();
  }
  StartPictures(const StartPictures&) = delete;
  StartPictures& operator=(const StartPictures&) = delete;

  // Waits for the thread; call once, before Icon.
  std::array<QImage, kControlCount> Take() {
    thread_.join();
    return std::move(images_);
  }
  const QImage& Icon() const { return icon_; }

 private:
  void Read() {
    for (size_t c = 0; c < kPanelControls.size(); ++c) {
      const char* file = kPanelControls[c].picture;
      if (file && ShownAtStart(static_cast<ControlId>(c))) images_[c] = QImage(PicturePath(file));
    }
    icon_ = QImage(QStringLiteral(":/assets/veltrask.ico"));  // its one image
  }

  std::array<QImage, kControlCount> images_;
  QImage icon_;
  std::thread thread_;  // last: it starts once the rest is built
};

int Flags(Align align, bool one_line) {
  const Qt::Alignment horizontal = align == Align::kCenter ? Qt::AlignHCenter : Qt::AlignLeft;
  return static_cast<int>(horizontal | Qt::AlignTop) |
         (one_line ? Qt::TextSingleLine : Qt::TextWordWrap);
}

}  // namespace

class QtPanel final : public QWidget, public OutletForms, public WindowMover {
 public:
  // `shown_at_start`: the pictures shown at start, read; the hover faces are
  // read when a button first shows them.
  QtPanel(QWidget* window, locate::LocatorSources& sources, SkinWindow::Outlets outlets,
          StartPictures& shown_at_start);

  void Start() { skin_.Start(); }
  std::string PictureShown(ControlId control) const;

  Picture PictureOf(ControlId control) override { return shown_[control]; }
  void SetPicture(ControlId control, Picture picture) override;
  std::optional<PixelSize> PictureSize(ControlId control) override;
  void SetPanelWidth(int twips) override;
  void SetPanelHeight(int twips) override;
  int PanelExtentWidth() override { return panel_.width * kTwipsPerPixel; }
  int PanelExtentHeight() override { return panel_.height * kTwipsPerPixel; }
  void SetPanelLeft(int twips) override;
  void SetPanelTop(int twips) override;
  void SetWindowWidth(int twips) override;
  void SetWindowHeight(int twips) override;
  void MinimizeWindow() override { window()->showMinimized(); }
  std::string Caption(ControlId control) override { return captions_[control]; }
  void SetCaption(ControlId control, const std::string& text) override;
  bool OptionSelected(ControlId control) override;
  std::optional<ControlId> FocusedControl() override;
  // The focus frame as Qt's styles draw it: only in a window with
  // Qt::WA_KeyboardFocusChange set, which a move by the keyboard sets and
  // nothing clears.
  void FocusControl(ControlId control, FocusBy by) override;
  void SelectOption(ControlId control) override;
  // QApplication's override cursor, Qt::WaitCursor; sent to the X server at
  // once, as Apply does not return to the event loop until its first box.
  void SetBusy(bool busy) override;

  void ReleaseCapture() override { releaseMouse(); }
  void MoveWithPointer() override;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // Keys that reach the panel itself: SkinPanel::OnKey says what they do.
  void keyPressEvent(QKeyEvent* event) override;
  // Tab and Shift+Tab, should Qt ask the panel to move the focus: as
  // SkinPanel::OnKey moves it (Qt's own chain gives a group of exclusive
  // radio buttons one stop).
  bool focusNextPrevChild(bool next) override;

 private:
  class Painter;
  struct Held {
    QPixmap pixmap;    // null until read, and when it does not read
    const char* file;
    bool read;         // the file has been read into pixmap
  };

  const Held* Shown(Picture picture) const;
  // `held`'s picture drawn into a box of `box` layout pixels on a screen of
  // `scale` screen pixels per layout pixel: scaled smoothly to the box's
  // screen size (a stretched picture first stretched to the box by nearest
  // pixel), made once per size.
  const QPixmap& Scaled(const Held& held, QSize box, bool stretch, qreal scale) const;
  void AddOptionButtons();
  // A key pressed on the panel or an option button, passed to SkinPanel::OnKey
  // (Enter and A only when not repeated); true when the panel kept it.
  bool PassKey(const QKeyEvent& event);
  // A mouse event at `at` (the panel's own pixels) as the panel's pointer input.
  void Pointer(const QMouseEvent& event, QPoint at);
  // A layout box on the panel, at zoom_.
  QRect Zoomed(const PixelBox& box) const { return ToQRect(zoom_.Box(box)); }
  // A layout box's area to repaint: a pixel more each way for text and
  // pictures that a fractional zoom puts between pixels.
  void UpdateBox(const PixelBox& box) { update(Zoomed(box).adjusted(-1, -1, 1, 1)); }
  void UpdateControl(ControlId control) { UpdateBox(DrawnBox(control, PictureSize(control))); }
  void PlacePanel() { setGeometry(Zoomed(panel_)); }
  void SizeWindow() {
    window()->resize(zoom_.Length(window_size_.width), zoom_.Length(window_size_.height));
  }

  std::vector<Held> pictures_;               // Picture p is pictures_[p - 1]
  // Scaled's pictures, by picture, box size and stretch, at scaled_scale_.
  mutable std::map<std::tuple<Picture, int, int, bool>, QPixmap> scaled_;
  mutable qreal scaled_scale_ = 0;
  // The layout at the window's size, or smaller where the window would not
  // fit its screen's free area (FitZoom); Qt adds the screen's own scaling.
  Zoom zoom_;
  PixelBox panel_ = {};           // layout pixels, as Resize and Load set them
  PixelSize window_size_ = {};    // likewise
  std::array<Picture, kControlCount> shown_{};
  std::array<std::string, kControlCount> captions_;
  std::array<QFont, kControlCount> fonts_;
  std::array<int, kControlCount> line_shifts_{};  // labels: GdiLineShift of their font
  std::array<QRadioButton*, kControlCount> options_{};
  SkinPanel skin_;

  QPoint last_global_;     // the pointer at the last move that reached the panel
  bool moving_ = false;    // the window follows the pointer by hand
  bool system_moved_ = false;  // the window system took a drag since the last press
  bool painted_ = false;   // the first paint event has run
  bool busy_ = false;      // the override cursor is set
  QPoint grab_offset_;     // pointer minus window position when that began
};

// Draws with QPainter; captions one line of GDI's height lower than Qt puts
// them (GdiLineShift), so that both builds' text lies at the same height.
class QtPanel::Painter final : public PanelPainter {
 public:
  Painter(const QtPanel& panel, QPainter& painter) : panel_(panel), painter_(painter) {}

  void DrawPicture(Picture picture, const PixelBox& box, bool stretch) override {
    const Held* held = panel_.Shown(picture);
    if (!held || held->pixmap.isNull()) return;
    // The box has the pixmap's own size unless it stretches: nearest pixel.
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const qreal scale = panel_.zoom_.Factor() * painter_.device()->devicePixelRatioF();
    if (scale == 1.0) {
      painter_.drawPixmap(ToQRect(box), held->pixmap);
    } else {
      painter_.drawPixmap(ToQRect(box),
                          panel_.Scaled(*held, QSize(box.width, box.height), stretch, scale));
    }
  }

  void FillBox(const PixelBox& box, Rgb color) override {
    painter_.fillRect(ToQRect(box), ToQColor(color));
  }

  int WrappedHeight(ControlId control, const std::string& text, const PixelBox& box,
                    Align align) override {
    painter_.setFont(panel_.fonts_[control]);
    return painter_.boundingRect(ToQRect(box), Flags(align, false), QString::fromStdString(text))
        .height();
  }

  void DrawCaption(ControlId control, const std::string& text, const PixelBox& box, Align align,
                   Rgb color, bool one_line) override {
    const QRect r = ToQRect(box);
    painter_.setPen(ToQColor(color));
    painter_.setFont(panel_.fonts_[control]);
    painter_.save();
    painter_.setClipRect(r);
    painter_.drawText(r.translated(0, panel_.line_shifts_[control]), Flags(align, one_line),
                      QString::fromStdString(text));
    painter_.restore();
  }

 private:
  const QtPanel& panel_;
  QPainter& painter_;
};

QtPanel::QtPanel(QWidget* window, locate::LocatorSources& sources, SkinWindow::Outlets outlets,
                 StartPictures& shown_at_start)
    : QWidget(window),
      OutletForms(std::move(outlets),
                  {[this](const std::string& text) { ShowMessageBox(this->window(), text); },
                   [this](const std::string& text) { return AskYesNoBox(this->window(), text); },
                   [this](const std::string& start, const std::vector<std::string>& places) {
                     return PickFolderDialog(this->window(), start, places);
                   },
                   [this](const std::string& text, const std::vector<messages::ChoiceLine>& lines) {
                     return ChooseLineDialog(this->window(), text, lines);
                   },
                   // The program ends inside a click handler. QCoreApplication::exit
                   // would return into it and run the rest of the event loop;
                   // std::exit would run static destructors and atexit handlers
                   // while the QApplication on main's stack is still alive.
                   // std::_Exit ends the process where it stands; it need not
                   // flush stdio, so that is done first. The swap's files are
                   // complete by now: each copy was flushed and renamed into
                   // place before its message was shown.
                   [] {
                     std::fflush(nullptr);
                     std::_Exit(0);
                   }}),
      skin_(*this, *this, sources) {
  setMouseTracking(true);
  for (size_t c = 0; c < kPanelControls.size(); ++c) {
    const ControlEntry& entry = kPanelControls[c];
    if (entry.text) captions_[c] = entry.text;
    fonts_[c] = FontFor(entry.font);
    if (entry.text && entry.font.weight >= QFont::Bold) {
      fonts_[c] = LooksBold(fonts_[c], QString::fromUtf8(entry.text));
    }
    if (entry.kind == ControlKind::kLabel) line_shifts_[c] = GdiLineShift(fonts_[c]);
  }
  std::array<QImage, kControlCount> images = shown_at_start.Take();
  for (size_t c = 0; c < kPanelControls.size(); ++c) {
    const char* file = kPanelControls[c].picture;
    if (!file) continue;
    if (!ShownAtStart(static_cast<ControlId>(c))) {
      pictures_.push_back({QPixmap(), file, false});
    } else if (!images[c].isNull()) {
      pictures_.push_back({QPixmap::fromImage(std::move(images[c])), file, true});
    } else {
      continue;  // a picture that does not load: the control holds none
    }
    shown_[c] = pictures_.size();
  }
  // The window's size is bg's (Resize and Load): it fits the free area of the
  // screen it opens on, in the screen's logical pixels.
  const PixelBox stored = StoredBox(kBg);
  const std::optional<PixelSize> bg = PictureSize(kBg);
  const QScreen* screen = window->screen();
  const QSize area = screen ? screen->availableGeometry().size() : QSize();
  zoom_ = FitZoom({1, 1}, bg ? *bg : PixelSize{stored.width, stored.height},
                  {area.width(), area.height()});
  panel_ = StoredPanelBox();  // Resize and Load set the real size and place
  window_size_ = {panel_.width, panel_.top + panel_.height};
  PlacePanel();
  AddOptionButtons();
  for (const AccessibleFace& f : AccessibleFaces()) {
    auto* face = new QWidget(this);
    face->setGeometry(Zoomed(f.box));
    face->setAccessibleName(QString::fromUtf8(f.name));
    face->setAttribute(Qt::WA_TransparentForMouseEvents);
    face->setFocusPolicy(Qt::NoFocus);
  }
}

// Created in tab order, which Qt's focus chain follows.
void QtPanel::AddOptionButtons() {
  auto* group = new QButtonGroup(this);
  group->setExclusive(true);
  for (ControlId c : FocusStops()) {
    const ControlEntry& entry = kPanelControls[c];
    auto* button = new QRadioButton(QString::fromUtf8(entry.text), this);
    button->setGeometry(Zoomed(StoredBox(c)));
    if (!zoom_.IsOne()) {
      // The caption's font and the round mark zoomed with the box.
      QFont font = fonts_[c];
      font.setPointSizeF(font.pixelSize() * zoom_.Factor() * 72.0 /
                         button->logicalDpiY());
      button->setFont(font);
      button->setStyle(new ZoomedStyle(zoom_.Factor(), button));
    } else {
      button->setFont(fonts_[c]);
    }
    if (entry.has_back_color) {
      button->setAutoFillBackground(true);
      QPalette palette = button->palette();
      palette.setColor(button->backgroundRole(), ToQColor(entry.back_color));
      button->setPalette(palette);
    }
    button->setVisible(entry.visible);
    button->setMouseTracking(true);
    button->installEventFilter(this);
    group->addButton(button);
    options_[c] = button;
  }
}

bool QtPanel::focusNextPrevChild(bool next) {
  KeyModifiers modifiers;
  modifiers.shift = !next;
  return skin_.OnKey(Key::kTab, modifiers);
}

std::string QtPanel::PictureShown(ControlId control) const {
  const Held* held = Shown(shown_[control]);
  return held ? held->file : "";
}

const QtPanel::Held* QtPanel::Shown(Picture picture) const {
  return picture > 0 && picture <= pictures_.size() ? &pictures_[picture - 1] : nullptr;
}

std::optional<PixelSize> QtPanel::PictureSize(ControlId control) {
  const Held* held = Shown(shown_[control]);
  if (!held || held->pixmap.isNull()) return std::nullopt;
  return PixelSize{held->pixmap.width(), held->pixmap.height()};
}

void QtPanel::SetPicture(ControlId control, Picture picture) {
  // A hover face is read when a button first shows it.
  if (picture > 0 && picture <= pictures_.size() && !pictures_[picture - 1].read) {
    Held& held = pictures_[picture - 1];
    held.pixmap = QPixmap(PicturePath(held.file));
    held.read = true;
  }
  UpdateControl(control);
  shown_[control] = picture;
  UpdateControl(control);
}

void QtPanel::SetPanelWidth(int twips) {
  if (Px(twips) == panel_.width) return;
  panel_.width = Px(twips);
  PlacePanel();
  skin_.OnResize();
}

void QtPanel::SetPanelHeight(int twips) {
  if (Px(twips) == panel_.height) return;
  panel_.height = Px(twips);
  PlacePanel();
  skin_.OnResize();
}

void QtPanel::SetPanelLeft(int twips) {
  panel_.left = Px(twips);
  PlacePanel();
}

void QtPanel::SetPanelTop(int twips) {
  panel_.top = Px(twips);
  PlacePanel();
}

void QtPanel::SetWindowWidth(int twips) {
  window_size_.width = Px(twips);
  SizeWindow();
}

void QtPanel::SetWindowHeight(int twips) {
  window_size_.height = Px(twips);
  SizeWindow();
}

const QPixmap& QtPanel::Scaled(const Held& held, QSize box, bool stretch, qreal scale) const {
  if (scale != scaled_scale_) {
    scaled_.clear();
    scaled_scale_ = scale;
  }
  const Picture key = static_cast<Picture>(&held - pictures_.data()) + 1;
  QPixmap& pixmap = scaled_[{key, box.width(), box.height(), stretch}];
  if (pixmap.isNull()) {
    const QImage source = stretch ? held.pixmap.toImage().scaled(box, Qt::IgnoreAspectRatio,
                                                                  Qt::FastTransformation)
                                  : held.pixmap.toImage();
    const QSize screen(qRound(source.width() * scale), qRound(source.height() * scale));
    pixmap = QPixmap::fromImage(
        source.scaled(screen, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(scale);
  }
  return pixmap;
}

void QtPanel::SetCaption(ControlId control, const std::string& text) {
  captions_[control] = text;
  if (options_[control]) options_[control]->setText(QString::fromStdString(text));
  UpdateBox(StoredBox(control));
}

bool QtPanel::OptionSelected(ControlId control) {
  return options_[control] && options_[control]->isChecked();
}

std::optional<ControlId> QtPanel::FocusedControl() {
  for (ControlId c : FocusStops()) {
    if (options_[c] && options_[c]->hasFocus()) return c;
  }
  return std::nullopt;
}

// The focus shows once the window is active.
void QtPanel::FocusControl(ControlId control, FocusBy by) {
  QRadioButton* button = options_[control];
  if (!button) return;
  if (by == FocusBy::kKeyboard) {
    window()->setAttribute(Qt::WA_KeyboardFocusChange);
    button->setFocus(Qt::TabFocusReason);
  } else {
    button->setFocus(Qt::OtherFocusReason);
  }
}

// The group is exclusive: checking one clears the one checked before.
void QtPanel::SelectOption(ControlId control) {
  if (QRadioButton* button = options_[control]) button->setChecked(true);
}

void QtPanel::SetBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 && x11->connection()) xcb_flush(x11->connection());
}

bool QtPanel::PassKey(const QKeyEvent& event) {
  Key key = Key::kOther;
  switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: key = Key::kEnter; break;
    case Qt::Key_A: key = Key::kLetterA; break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: key = Key::kTab; break;
    case Qt::Key_Up: key = Key::kUp; break;
    case Qt::Key_Down: key = Key::kDown; break;
    case Qt::Key_Left: key = Key::kLeft; break;
    case Qt::Key_Right: key = Key::kRight; break;
    default: return false;
  }
  if ((key == Key::kEnter || key == Key::kLetterA) && event.isAutoRepeat()) return false;
  KeyModifiers modifiers;
  modifiers.alt = event.modifiers() & Qt::AltModifier;
  modifiers.ctrl = event.modifiers() & Qt::ControlModifier;
  // X11 sends Shift+Tab as Backtab, with Shift or without.
  modifiers.shift = (event.modifiers() & Qt::ShiftModifier) || event.key() == Qt::Key_Backtab;
  return skin_.OnKey(key, modifiers);
}

void QtPanel::keyPressEvent(QKeyEvent* event) {
  if (PassKey(*event)) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// QWindow::startSystemMove hands the drag to the window system and returns at
// once (X11 with a window manager that supports _NET_WM_MOVERESIZE, Wayland).
// Moves that were on their way before the manager took the pointer still
// come, with the left button held: a second request would start a move that
// no button ends (Openbox, KWin, Xfwm then move the window with the pointer
// after the release), so one press hands over one drag. It returns false
// where the platform cannot (X11 without a window manager, the offscreen
// platform); the window then follows the pointer by hand, from the panel's
// move events, until the left button is released.
void QtPanel::MoveWithPointer() {
  if (system_moved_) return;
  QWindow* handle = window()->windowHandle();
  if (handle && handle->startSystemMove()) {
    system_moved_ = true;
    return;
  }
  moving_ = true;
  grab_offset_ = last_global_ - window()->pos();
}

bool QtPanel::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QWidget::event(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  const int control =
      skin_.HitTest(zoom_.ToLayout(help->pos().x()), zoom_.ToLayout(help->pos().y()));
  const std::vector<ToolTip> tips = ToolTips();
  const auto tip = std::find_if(tips.begin(), tips.end(),
                                [&](const ToolTip& t) { return t.control == control; });
  if (tip != tips.end()) {
    QToolTip::showText(help->globalPos(), QString::fromUtf8(tip->text), this, Zoomed(tip->box));
  } else {
    QToolTip::hideText();
    event->ignore();
  }
  return true;
}

// The option buttons are child widgets and get their own pointer events; the
// panel passes them on as its own, before the button sees them. A move that the
// button ignores reaches the panel a second time, as a move over the same
// control. Their keys go to the panel first, so that Qt's own handling of Tab
// (QWidget::event) and of the arrow keys (QAbstractButton) never runs.
bool QtPanel::eventFilter(QObject* watched, QEvent* event) {
  const auto it = std::find(options_.begin(), options_.end(), watched);
  if (it != options_.end()) {
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress && PassKey(*static_cast<QKeyEvent*>(event))) return true;
    if (type == QEvent::MouseMove || type == QEvent::MouseButtonPress ||
        type == QEvent::MouseButtonRelease) {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      Pointer(*mouse, (*it)->mapTo(this, mouse->position().toPoint()));
    }
  }
  return QWidget::eventFilter(watched, event);
}

void QtPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The panel paints in layout pixels.
  if (!zoom_.IsOne()) painter.scale(zoom_.Factor(), zoom_.Factor());
  Painter drawn(*this, painter);
  PaintPanel(*this, drawn);
  if (!painted_) {
    painted_ = true;
    AfterFirstPaint();
  }
}

// Qt sends the moves to this widget while a button pressed on it is down,
// wherever the pointer is.
void QtPanel::mouseMoveEvent(QMouseEvent* event) {
  const QPoint global = event->globalPosition().toPoint();
  if (moving_) {
    if (event->buttons() & Qt::LeftButton) {
      window()->move(global - grab_offset_);
      return;
    }
    moving_ = false;  // the release went elsewhere
  }
  last_global_ = global;
  Pointer(*event, event->position().toPoint());
}

void QtPanel::mousePressEvent(QMouseEvent* event) { Pointer(*event, event->position().toPoint()); }

// The release of the left button ends a drag by hand, as the system's move
// loop takes it: the panel does not see it.
void QtPanel::mouseReleaseEvent(QMouseEvent* event) {
  if (moving_ && event->button() == Qt::LeftButton) {
    moving_ = false;
    return;
  }
  Pointer(*event, event->position().toPoint());
}

void QtPanel::Pointer(const QMouseEvent& event, QPoint screen) {
  const QPoint at(zoom_.ToLayout(screen.x()), zoom_.ToLayout(screen.y()));
  const std::int16_t held = ButtonBits(event.buttons());
  switch (event.type()) {
    case QEvent::MouseMove:
      skin_.OnPointerMove(at.x(), at.y(), held);
      break;
    case QEvent::MouseButtonPress:
      system_moved_ = false;
      skin_.OnPointerDown(at.x(), at.y(), ButtonBits(event.button()), held);
      break;
    case QEvent::MouseButtonRelease:
      skin_.OnPointerUp(at.x(), at.y(), ButtonBits(event.button()), held);
      break;
    default:
      break;
  }
}

SkinWindow::SkinWindow(locate::LocatorSources& sources, Outlets outlets)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
  RegisterBuiltInPictures();
  StartPictures pictures;
  AddWinesTahoma();
  setWindowTitle(QString::fromUtf8(kWindowTitle));
  setFont(FontFor(kWindowFont));
  panel_ = new QtPanel(this, sources, std::move(outlets), pictures);
  setWindowIcon(pictures.Icon().isNull() ? QIcon(QStringLiteral(":/assets/veltrask.ico"))
                                         : QIcon(QPixmap::fromImage(pictures.Icon())));
  panel_->Start();
  // Fixed at the background's size: the window manager offers no resizing or
  // maximising.
  setFixedSize(size());
  // Centred on the whole screen, as the Windows tool is, within the screen's
  // free area: a panel does not cover a window that fits beside it.
  const QRect whole = screen()->geometry(), free = screen()->availableGeometry();
  QPoint at = whole.center() - rect().center();
  at.setX(std::max(free.left(), std::min(at.x(), free.right() + 1 - width())));
  at.setY(std::max(free.top(), std::min(at.y(), free.bottom() + 1 - height())));
  move(at);
}

// What an X11 window manager reads of the window, set again before the window
// is first mapped (a QShowEvent comes between the native window's creation
// and its mapping):
// - the Motif hints: Qt gives a frameless window hints that allow every
//   function; here no decorations, moving, minimising and closing allowed,
//   resizing and maximising not;
// - the window type: Qt puts _KDE_NET_WM_WINDOW_TYPE_OVERRIDE before NORMAL
//   for a frameless window, which Openbox takes as "no functions at all" (no
//   _NET_WM_ACTION_MOVE, so it refuses the drag); a normal window it is. The
//   Motif hints already ask every manager for no decorations.
void SkinWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return;
  xcb_connection_t* connection = x11->connection();
  // The three atoms asked for at once: one round trip to the X server, not three.
  const char* const names[] = {"_MOTIF_WM_HINTS", "_NET_WM_WINDOW_TYPE",
                               "_NET_WM_WINDOW_TYPE_NORMAL"};
  xcb_intern_atom_cookie_t cookies[std::size(names)];
  for (size_t i = 0; i < std::size(names); ++i) {
    cookies[i] = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(names[i])),
                                 names[i]);
  }
  xcb_atom_t atoms[std::size(names)];
  for (size_t i = 0; i < std::size(names); ++i) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookies[i], nullptr);
    atoms[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
  }
  const auto window = static_cast<xcb_window_t>(winId());
  if (const xcb_atom_t motif = atoms[0]) {
    enum : std::uint32_t { kFunctions = 1, kDecorations = 2 };
    enum : std::uint32_t { kMove = 0x4, kMinimize = 0x8, kClose = 0x20 };
    const std::uint32_t hints[5] = {kFunctions | kDecorations, kMove | kMinimize | kClose, 0, 0,
                                    0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, motif, motif, 32, 5, hints);
  }
  const xcb_atom_t type = atoms[1];
  const xcb_atom_t normal = atoms[2];
  if (type && normal) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, type, XCB_ATOM_ATOM, 32, 1,
                        &normal);
  }
  xcb_flush(connection);
}

QWidget* SkinWindow::panel() const { return panel_; }

std::string SkinWindow::PictureShown(ControlId control) const {
  return panel_->PictureShown(control);
}

}  // namespace veltrask::ui
