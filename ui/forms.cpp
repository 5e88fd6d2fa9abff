/*
 * Derives control sizes in twips from their drawn pixel boxes, and fills the gaps in a window's
 * chosen outlets from the toolkit's.
 */
#include "ui/forms.h"

#include <utility>

namespace veltrask::ui {

int Forms::ControlWidth(ControlId control) {
  return DrawnBox(control, PictureSize(control)).width * kTwipsPerPixel;
}

int Forms::ControlHeight(ControlId control) {
  return DrawnBox(control, PictureSize(control)).height * kTwipsPerPixel;
}

// The toolkit must supply whatever `chosen` lacks: calling an empty std::function throws
// std::bad_function_call.
OutletForms::OutletForms(Outlets chosen, Outlets toolkit) : outlets_(std::move(chosen)) {
  if (!outlets_.show_message) outlets_.show_message = std::move(toolkit.show_message);
  if (!outlets_.ask_yes_no) outlets_.ask_yes_no = std::move(toolkit.ask_yes_no);
  if (!outlets_.pick_folder) outlets_.pick_folder = std::move(toolkit.pick_folder);
  if (!outlets_.choose_line) outlets_.choose_line = std::move(toolkit.choose_line);
  if (!outlets_.end_program) outlets_.end_program = std::move(toolkit.end_program);
}

}  // namespace veltrask::ui
