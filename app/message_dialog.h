// The program's message box: the core's text with its blanks kept, under it (when given) which
// file and why, and the framework's buttons in the user's language: OK, Yes / No, or Yes / No /
// Cancel. Enter takes the default (OK or Yes); Esc and closing the box take OK, No, or Cancel
// when the box has one.
#pragma once

#include <wx/dialog.h>

#include "common/view_port.h"

namespace vexalo::app {

class MessageDialog : public wxDialog {
 public:
  MessageDialog(wxWindow* parent, const wxString& text, const wxString& reason, const wxString& title, MessageStyle style);
  const wxString& Message() const { return m_message; }
  const wxString& Reason() const { return m_reason; }
  MessageStyle Style() const { return m_style; }
  // Ends the dialog with `answer` (the self-tests answer it this way or by clicking).
  void Answer(vexalo::Answer answer);
  vexalo::Answer Result() const;

 private:
  wxString m_message;
  wxString m_reason;
  MessageStyle m_style;
};

vexalo::Answer ShowMessage(wxWindow* parent, const wxString& text, const wxString& reason, const wxString& title,
                           MessageStyle style);

// The framework's own button and idle texts, through the toolkit's translations: "Yes", "No",
// "Cancel", "OK" and "Ready", or what the user's language calls them.
wxString FrameworkText(int stockId);
wxString IdlePromptText();

}  // namespace vexalo::app
