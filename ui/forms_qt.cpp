// The skinned window on Qt 6 Widgets. QtPanel implements, on one widget:
// - ui::Forms: the pictures (the JPEGs built in as Qt resources), control and
//   panel sizes, the window's size and state, captions, option buttons, the
//   dialogs (ui/dialogs_qt.h) and the end of the program;
// - ui::WindowMover: dragging the frameless window by its background;
// - painting: pictures and labels back to front in table order, bg first;
// - input: pointer moves and clicks through ui::ControlAt, tooltips from the
//   table.
#include "ui/forms_qt.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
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
#include <optional>
#include <vector>

#include "ui/dialogs_qt.h"
#include "ui/first_paint.h"
#include "ui/skin_panel.h"

// Q_INIT_RESOURCE declares a function of the global namespace, so it cannot be
// used inside one. The pictures are compiled into a static library, whose
// resource object the linker drops unless something refers to it.
static void RegisterBuiltInPictures() { Q_INIT_RESOURCE(assets); }

namespace veltrask::ui {
namespace {

int Px(int twips) { return TwipsToPixels(twips); }

QRect ToQRect(const PixelBox& b) { return QRect(b.left, b.top, b.width, b.height); }
QRect TableBox(ControlId control) { return ToQRect(StoredBox(control)); }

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

std::int16_t ButtonBits(Qt::MouseButtons buttons) {
  std::int16_t bits = 0;
  if (buttons & Qt::LeftButton) bits |= kLeftButton;
  if (buttons & Qt::RightButton) bits |= kRightButton;
  if (buttons & Qt::MiddleButton) bits |= kMiddleButton;
  return bits;
}

}  // namespace

class QtPanel final : public QWidget, public Forms, public WindowMover {
 public:
  QtPanel(QWidget* window, locate::LocatorSources& sources, SkinWindow::Outlets outlets);

  // The start-up notifications, in the order Forms documents.
  void Start();
  std::string PictureShown(ControlId control) const;

  Picture PictureOf(ControlId control) override { return shown_[control]; }
  void SetPicture(ControlId control, Picture picture) override;
  int ControlWidth(ControlId control) override { return Box(control).width() * kTwipsPerPixel; }
  int ControlHeight(ControlId control) override { return Box(control).height() * kTwipsPerPixel; }
  void SetPanelWidth(int twips) override;
  void SetPanelHeight(int twips) override;
  int PanelExtentWidth() override { return width() * kTwipsPerPixel; }
  int PanelExtentHeight() override { return height() * kTwipsPerPixel; }
  void SetPanelLeft(int twips) override { move(Px(twips), y()); }
  void SetPanelTop(int twips) override { move(x(), Px(twips)); }
  void SetWindowWidth(int twips) override { window()->resize(Px(twips), window()->height()); }
  void SetWindowHeight(int twips) override { window()->resize(window()->width(), Px(twips)); }
  void MinimizeWindow() override { window()->showMinimized(); }
  std::string Caption(ControlId control) override { return captions_[control]; }
  void SetCaption(ControlId control, const std::string& text) override;
  bool OptionSelected(ControlId control) override;
  void ShowMessage(const std::string& text) override;
  bool AskYesNo(const std::string& text) override;
  std::optional<std::string> PickFolder(const std::string& start) override;
  std::optional<int> ChooseLine(const std::string& text,
                                const std::vector<std::string>& lines) override;
  void EndProgram() override;

  void ReleaseCapture() override { releaseMouse(); }
  void MoveWithPointer() override;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // Tab and Shift+Tab: the option buttons are the focus stops, each one, in
  // tab order, wrapping at both ends (Qt's own chain gives a group of
  // exclusive radio buttons one stop).
  bool focusNextPrevChild(bool next) override;

 private:
  struct Held {
    QPixmap pixmap;
    const char* file;
  };

  // Where a control is drawn: a picture control that does not stretch takes
  // its picture's size.
  QRect Box(ControlId control) const;
  std::optional<PixelSize> PictureSize(ControlId control) const;
  int HitTest(QPoint p) const;  // panel pixels: ControlAt with the shown pictures
  const Held* Shown(ControlId control) const;
  void AddOptionButtons();
  void PaintPicture(QPainter& painter, ControlId control);
  void PaintLabel(QPainter& painter, ControlId control);

  std::vector<Held> pictures_;               // Picture p is pictures_[p - 1]
  std::array<Picture, kControlCount> shown_{};
  std::array<std::string, kControlCount> captions_;
  std::array<QFont, kControlCount> fonts_;
  std::array<int, kControlCount> line_shifts_{};  // labels: GdiLineShift of their font
  std::array<QRadioButton*, kControlCount> options_{};
  SkinWindow::Outlets outlets_;
  SkinPanel skin_;

  int pressed_ = -1;       // the control the first held button went down on, or -1
  QPoint last_global_;     // the pointer at the last move that reached the panel
  bool moving_ = false;    // the window follows the pointer by hand
  bool painted_ = false;   // the first paint event has run
  QPoint grab_offset_;     // pointer minus window position when that began
};

QtPanel::QtPanel(QWidget* window, locate::LocatorSources& sources, SkinWindow::Outlets outlets)
    : QWidget(window), outlets_(std::move(outlets)), skin_(*this, *this, sources) {
  setGeometry(ToQRect(StoredPanelBox()));  // Resize and Load set the real size and place
  setMouseTracking(true);
  for (size_t c = 0; c < kPanelControls.size(); ++c) {
    const ControlSpec& entry = kPanelControls[c];
    if (entry.text) captions_[c] = entry.text;
    fonts_[c] = FontFor(entry.font);
    if (entry.kind == ControlKind::kLabel) line_shifts_[c] = GdiLineShift(fonts_[c]);
    if (!entry.picture) continue;
    QPixmap pixmap(QStringLiteral(":/assets/") + QString::fromUtf8(entry.picture));
    if (pixmap.isNull()) continue;  // a picture that does not load: the control holds none
    pictures_.push_back({pixmap, entry.picture});
    shown_[c] = pictures_.size();
  }
  AddOptionButtons();
  // A widget over each picture button, only to carry its name for assistive
  // technology: it paints nothing, takes no pointer input and no focus.
  for (int c = 0; c < kControlCount; ++c) {
    const char* name = AccessibleName(static_cast<ControlId>(c));
    if (!name) continue;
    auto* face = new QWidget(this);
    face->setGeometry(TableBox(static_cast<ControlId>(c)));
    face->setAccessibleName(QString::fromUtf8(name));
    face->setAttribute(Qt::WA_TransparentForMouseEvents);
    face->setFocusPolicy(Qt::NoFocus);
  }
}

// Created in tab order, which Qt's focus chain follows.
void QtPanel::AddOptionButtons() {
  auto* group = new QButtonGroup(this);
  group->setExclusive(true);
  for (ControlId c : FocusStops()) {
    const ControlSpec& entry = kPanelControls[c];
    auto* button = new QRadioButton(QString::fromUtf8(entry.text), this);
    button->setGeometry(TableBox(c));
    button->setFont(fonts_[c]);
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

void QtPanel::Start() {
  skin_.OnInitialize();
  skin_.OnResize();
  WndMainLoad(*this);
  // The first focus stop has the focus once the window is active; focusing an
  // option button does not select it.
  if (QRadioButton* first = options_[FocusStops().front()]) first->setFocus(Qt::OtherFocusReason);
}

bool QtPanel::focusNextPrevChild(bool next) {
  const std::vector<ControlId> stops = FocusStops();
  const size_t count = stops.size();
  size_t at = count;  // none has the focus
  for (size_t i = 0; i < count; ++i) {
    if (options_[stops[i]] && options_[stops[i]]->hasFocus()) at = i;
  }
  const size_t to = at == count ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
  QRadioButton* button = options_[stops[to]];
  if (!button) return false;
  button->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

std::string QtPanel::PictureShown(ControlId control) const {
  const Held* held = Shown(control);
  return held ? held->file : "";
}

const QtPanel::Held* QtPanel::Shown(ControlId control) const {
  const Picture p = shown_[control];
  return p > 0 && p <= pictures_.size() ? &pictures_[p - 1] : nullptr;
}

std::optional<PixelSize> QtPanel::PictureSize(ControlId control) const {
  const Held* held = Shown(control);
  if (!held) return std::nullopt;
  return PixelSize{held->pixmap.width(), held->pixmap.height()};
}

QRect QtPanel::Box(ControlId control) const { return ToQRect(DrawnBox(control, PictureSize(control))); }

int QtPanel::HitTest(QPoint p) const {
  return ControlAt(p.x(), p.y(), [this](ControlId c) { return PictureSize(c); });
}

void QtPanel::SetPicture(ControlId control, Picture picture) {
  update(Box(control));
  shown_[control] = picture;
  update(Box(control));
}

void QtPanel::SetPanelWidth(int twips) {
  if (Px(twips) == width()) return;
  resize(Px(twips), height());
  skin_.OnResize();
}

void QtPanel::SetPanelHeight(int twips) {
  if (Px(twips) == height()) return;
  resize(width(), Px(twips));
  skin_.OnResize();
}

void QtPanel::SetCaption(ControlId control, const std::string& text) {
  captions_[control] = text;
  if (options_[control]) options_[control]->setText(QString::fromStdString(text));
  update(TableBox(control));
}

bool QtPanel::OptionSelected(ControlId control) {
  return options_[control] && options_[control]->isChecked();
}

void QtPanel::ShowMessage(const std::string& text) {
  if (outlets_.show_message) return outlets_.show_message(text);
  ShowMessageBox(window(), text);
}

bool QtPanel::AskYesNo(const std::string& text) {
  if (outlets_.ask_yes_no) return outlets_.ask_yes_no(text);
  return AskYesNoBox(window(), text);
}

std::optional<std::string> QtPanel::PickFolder(const std::string& start) {
  if (outlets_.pick_folder) return outlets_.pick_folder(start);
  return PickFolderDialog(window(), start);
}

std::optional<int> QtPanel::ChooseLine(const std::string& text,
                                       const std::vector<std::string>& lines) {
  if (outlets_.choose_line) return outlets_.choose_line(text, lines);
  return ChooseLineDialog(window(), text, lines);
}

// The program ends inside a click handler. QCoreApplication::exit would return
// into it and run the rest of the event loop; std::exit would run static
// destructors and atexit handlers while the QApplication on main's stack is
// still alive. std::_Exit ends the process where it stands; it need not flush
// stdio, so that is done first. The swap's files are complete by now: each
// copy was flushed and renamed into place before its message was shown.
void QtPanel::EndProgram() {
  if (outlets_.end_program) return outlets_.end_program();
  std::fflush(nullptr);
  std::_Exit(0);
}

// QWindow::startSystemMove hands the drag to the window system and returns at
// once (X11 with a window manager that supports _NET_WM_MOVERESIZE, Wayland).
// It returns false where the platform cannot (X11 without a window manager,
// the offscreen platform); the window then follows the pointer by hand, from
// the panel's move events, until the left button is released. The press that
// started it is no longer a click.
void QtPanel::MoveWithPointer() {
  pressed_ = -1;
  QWindow* handle = window()->windowHandle();
  if (handle && handle->startSystemMove()) return;
  moving_ = true;
  grab_offset_ = last_global_ - window()->pos();
}

bool QtPanel::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QWidget::event(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  const int control = HitTest(help->pos());
  const char* tooltip = control >= 0 ? Spec(static_cast<ControlId>(control)).tooltip : nullptr;
  if (tooltip) {
    QToolTip::showText(help->globalPos(), QString::fromUtf8(tooltip),
                       this, TableBox(static_cast<ControlId>(control)));
  } else {
    QToolTip::hideText();
    event->ignore();
  }
  return true;
}

// The option buttons are child widgets and get their own pointer moves; the
// panel passes them on as moves over those controls. A press on one is
// recorded as the panel's own are: a move that the button ignores reaches the
// panel too, and while a button is held it still belongs to the option button.
bool QtPanel::eventFilter(QObject* watched, QEvent* event) {
  const auto it = std::find(options_.begin(), options_.end(), watched);
  if (it == options_.end()) return QWidget::eventFilter(watched, event);
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress &&
      type != QEvent::MouseButtonRelease) {
    return QWidget::eventFilter(watched, event);
  }
  const auto control = static_cast<ControlId>(it - options_.begin());
  const auto* mouse = static_cast<QMouseEvent*>(event);
  if (type == QEvent::MouseMove) skin_.OnMouseMove(control, ButtonBits(mouse->buttons()));
  if (type == QEvent::MouseButtonPress && mouse->buttons() == mouse->button()) pressed_ = control;
  if (type == QEvent::MouseButtonRelease &&
      !(mouse->buttons() & (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton))) {
    pressed_ = -1;
  }
  return QWidget::eventFilter(watched, event);
}

void QtPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  for (size_t c = kPanelControls.size(); c-- > 0;) {
    const ControlSpec& entry = kPanelControls[c];
    if (!entry.visible) continue;
    if (entry.kind == ControlKind::kPicture) PaintPicture(painter, static_cast<ControlId>(c));
    if (entry.kind == ControlKind::kLabel) PaintLabel(painter, static_cast<ControlId>(c));
  }
  if (!painted_) {
    painted_ = true;
    AfterFirstPaint();
  }
}

// A stretched picture is scaled by nearest pixel, as Windows stretches an
// image control: bilinear filtering would blend its outermost pixels with
// what lies beyond them and blur the edges of the box.
void QtPanel::PaintPicture(QPainter& painter, ControlId control) {
  const Held* held = Shown(control);
  if (!held) return;
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawPixmap(Box(control), held->pixmap);
}

void QtPanel::PaintLabel(QPainter& painter, ControlId control) {
  const ControlSpec& entry = kPanelControls[control];
  const QRect box = TableBox(control);
  if (const std::optional<Rgb> fill = LabelFillOf(entry)) painter.fillRect(box, ToQColor(*fill));
  painter.setPen(ToQColor(TextColorOf(entry)));
  painter.setFont(fonts_[control]);
  // As on Windows: the caption wraps at word boundaries inside its box, and one
  // that would then run below the box is drawn on one line; either way it is
  // clipped to its box and placed as GDI places text.
  const QString text = QString::fromStdString(captions_[control]);
  const int align = static_cast<int>(
      (entry.align == Align::kCenter ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
  int flags = align | Qt::TextWordWrap;
  if (painter.boundingRect(box, flags, text).height() > box.height()) flags = align | Qt::TextSingleLine;
  painter.save();
  painter.setClipRect(box);
  painter.drawText(box.translated(0, line_shifts_[control]), flags, text);
  painter.restore();
}

// While a button is held, the moves go to the control it went down on, as
// windowless controls keep the pointer: a drag that starts on a label never
// reaches bg. (Qt sends them to this widget, which holds the pointer while a
// button pressed on it is down, wherever the pointer is.)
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
  if (!(event->buttons() & (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton))) pressed_ = -1;
  const int control = pressed_ >= 0 ? pressed_ : HitTest(event->position().toPoint());
  if (control < 0) return;
  skin_.OnMouseMove(static_cast<ControlId>(control), ButtonBits(event->buttons()));
}

void QtPanel::mousePressEvent(QMouseEvent* event) {
  if (event->buttons() == event->button()) pressed_ = HitTest(event->position().toPoint());
}

// A click is a left-button release over the control the press began on.
void QtPanel::mouseReleaseEvent(QMouseEvent* event) {
  const int pressed = pressed_;
  if (!(event->buttons() & (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton))) pressed_ = -1;
  if (event->button() != Qt::LeftButton) return;
  if (moving_) {
    moving_ = false;
    pressed_ = -1;
    return;
  }
  if (pressed >= 0 && HitTest(event->position().toPoint()) == pressed) {
    skin_.OnClick(static_cast<ControlId>(pressed));
  }
}

SkinWindow::SkinWindow(locate::LocatorSources& sources, Outlets outlets)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
  RegisterBuiltInPictures();
  AddWinesTahoma();
  setWindowTitle(QString::fromUtf8(kWindowTitle));
  setWindowIcon(QIcon(QStringLiteral(":/assets/veltrask.ico")));
  setFont(FontFor(kWindowFont));
  panel_ = new QtPanel(this, sources, std::move(outlets));
  panel_->Start();
  // Fixed at the background's size: the window manager offers no resizing or
  // maximising.
  setFixedSize(size());
  // Centred on the whole screen, as the Windows tool is.
  const QRect area = screen()->geometry();
  move(area.center() - rect().center());
}

// Qt gives a frameless window Motif hints that allow every function. On X11
// the hints are set again before the window is first mapped (a QShowEvent
// comes between the native window's creation and its mapping): no
// decorations; moving, minimising and closing allowed, resizing and
// maximising not.
void SkinWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return;
  xcb_connection_t* connection = x11->connection();
  static const char kName[] = "_MOTIF_WM_HINTS";
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, sizeof kName - 1, kName), nullptr);
  if (!atom) return;
  enum : std::uint32_t { kFunctions = 1, kDecorations = 2 };
  enum : std::uint32_t { kMove = 0x4, kMinimize = 0x8, kClose = 0x20 };
  const std::uint32_t hints[5] = {kFunctions | kDecorations, kMove | kMinimize | kClose, 0, 0, 0};
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(winId()),
                      atom->atom, atom->atom, 32, 5, hints);
  xcb_flush(connection);
  std::free(atom);
}

QWidget* SkinWindow::panel() const { return panel_; }

std::string SkinWindow::PictureShown(ControlId control) const {
  return panel_->PictureShown(control);
}

}  // namespace veltrask::ui
