#include "app/vexalo_caption_view.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include <cairo.h>
#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/filedlgcustomize.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/stattext.h>

#include "app/core_calls.h"
#include "app/editor_text.h"
#include "app/key_codes.h"
#include "app/main_frame.h"
#include "app/message_dialog.h"
#include "app/resources.h"
#include "app/tag_editor_window.h"
#include "commands/command_support.h"
#include "commands/tag_editor_dialog.h"
#include "common/control_ids.h"
#include "common/inserted_text.h"
#include "common/repaint.h"
#include "common/safe_file.h"
#include "common/shared_state.h"
#include "common/text_codec.h"
#include "common/text_encoding.h"
#include "common/worker.h"
#include "form/control_layout.h"
#include "form/skin_layout.h"
#include "form/string_table.h"
#include "playback/pointing.h"
#include "playback/frequency_band.h"

namespace vexalo::app {

namespace {

constexpr int kViewTimerMillis = 50;

wxString FromChars(const std::u32string& chars);

// A text of the core for a control or a message: never left empty by a byte that is no
// character (an escape shows as its private-use character).
wxString FromCore(const std::string& text) { return FromChars(EditorCharsFromCore(text, 0)); }

std::string ToCore(const wxString& text) {
  const wxScopedCharBuffer utf8 = text.utf8_str();
  return std::string(utf8.data(), utf8.length());
}

// A name that is not UTF-8 still shows: its stray bytes as private-use characters.
wxString FromNative(const std::string& bytes) {
  const wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
  if (!text.empty() || bytes.empty()) return text;
  const std::string shown = DecodeText(bytes, EncodingChoice::Utf8).utf8;
  return wxString::FromUTF8(shown.data(), shown.size());
}

// Adds the request's drop-down list to the file dialog and keeps what was chosen in it.
class ChoiceHook : public wxFileDialogCustomizeHook {
 public:
  ChoiceHook(const FileDialogRequest& request, wxFileDialogChoice*& shown) : m_request(request), m_shown(shown) {}
  void AddCustomControls(wxFileDialogCustomize& customizer) override {
    if (!m_request.choiceLabel.empty()) customizer.AddStaticText(FromCore(m_request.choiceLabel));
    wxArrayString items;
    for (const std::string& item : m_request.choices) items.Add(FromCore(item));
    m_shown = customizer.AddChoice(items.size(), &items[0]);
    m_shown->SetSelection(m_request.choice);
    m_chosen = m_request.choice;
  }
  void TransferDataFromCustomControls() override {
    if (m_shown && m_shown->GetSelection() != wxNOT_FOUND) m_chosen = m_shown->GetSelection();
    m_shown = nullptr;
  }
  int Chosen() const { return m_chosen; }

 private:
  const FileDialogRequest& m_request;
  wxFileDialogChoice*& m_shown;
  int m_chosen = 0;
};
std::string ToNative(const wxString& text) { return std::string(text.utf8_str()); }

std::u32string ToChars(const wxString& text) {
  if constexpr (sizeof(wchar_t) == sizeof(char32_t)) {
    // wxString holds UTF-32 here: the characters are copied as they are.
    const wchar_t* units = text.wc_str();
    return std::u32string(reinterpret_cast<const char32_t*>(units), text.length());
  } else {
    std::u32string out;
    out.reserve(text.length());
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) out.push_back(static_cast<char32_t>((*it).GetValue()));
    return out;
  }
}

wxString FromChars(const std::u32string& chars) {
  if constexpr (sizeof(wchar_t) == sizeof(char32_t)) {
    return wxString(reinterpret_cast<const wchar_t*>(chars.data()), chars.size());
  } else {
    wxString out;
    out.reserve(chars.size());
    for (char32_t c : chars) out.Append(wxUniChar(static_cast<wxUint32>(c)));
    return out;
  }
}

// A native control whose theme paddings can be narrowed: CSS for its own widget.
template <class Control>
class Snug : public Control {
 public:
  using Control::Control;
  void ApplyCss(const std::string& css) { this->GTKApplyCssStyle(css.c_str()); }
};

wxColour ToWx(Colour c) { return wxColour((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }


// "Description (*.ext)|*.ext|...|" as the commands give it, without the trailing bars.
wxString Wildcard(const std::string& filter) {
  std::string f = filter;
  while (!f.empty() && f.back() == '|') f.pop_back();
  return f.empty() ? wxString("*") : FromCore(f);
}

}  // namespace

CVexaloCaptionView::CVexaloCaptionView(wxFrame* frame, wxSize clientSize, double layoutScale, int baseHeight)
    : wxWindow(frame, wxID_ANY, wxPoint(0, 0), clientSize, wxWANTS_CHARS | wxBORDER_NONE),
      m_frame(frame),
      m_deviceScale(std::max(1.0, frame->GetContentScaleFactor())),
      m_layoutScale(layoutScale),
      m_baseHeight(baseHeight),
      m_baseLayout(ComputeViewLayout(0, 0, layoutScale, baseHeight)),
      m_buffer(static_cast<int>(std::lround(clientSize.x * m_deviceScale)),
               static_cast<int>(std::lround(clientSize.y * m_deviceScale)), skin::kViewBackground),
      m_queue([] { return wxIsMainThread(); }, [this](std::function<void()> drain) { CallAfter(std::move(drain)); }),
      m_surface(m_buffer, m_queue,
                ViewSurface::Hooks{[this](const std::string& text, Colour background) { return RenderText(text, background); },
                                   [this] { SchedulePresent(); }}),
      m_timer(this) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  // Room for the buffer at the largest size the window takes on its screen, so that a resize
  // drag does not take new memory at every step.
  const wxRect screen = wxDisplay(frame).GetGeometry();
  m_buffer.Reserve(static_cast<int>(std::lround(screen.width * m_deviceScale)),
                   static_cast<int>(std::lround(screen.height * m_deviceScale)));
  m_surface.SetScale(m_layoutScale);
  // The read-outs' face at 13 pixels a line at the minimum size, drawn at the device's pixels.
  m_textFont = wxFont(wxFontInfo(wxSize(0, std::max(1, static_cast<int>(std::lround(13 * m_layoutScale))))).FaceName("NanumGothic"));
  if (!m_textFont.IsOk()) m_textFont = *wxNORMAL_FONT;
  CreateControls();

  Bind(wxEVT_PAINT, &CVexaloCaptionView::OnPaint, this);
  Bind(wxEVT_ERASE_BACKGROUND, &CVexaloCaptionView::OnEraseBackground, this);
  for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_DCLICK, wxEVT_MOTION}) {
    Bind(type, &CVexaloCaptionView::OnMouse, this);
  }
  Bind(wxEVT_TIMER, &CVexaloCaptionView::OnViewTimer, this, m_timer.GetId());
  // A mouse that left the view (for the editor, say) stands over the waveform no more.
  Bind(wxEVT_LEAVE_WINDOW, [](wxMouseEvent& event) {
    event.Skip();
    vexalo::OnMouseMove(-1, -1);
  });
  Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& event) {
    const int steps = event.GetWheelDelta() > 0 ? event.GetWheelRotation() / event.GetWheelDelta() : 0;
    const wxPoint at = ToDevice(event.GetPosition());
    if (m_shutDown || event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL ||
        !core::WaveformWheel(at.x, at.y, steps, event.ControlDown()))
      event.Skip();
  });
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    Relayout();
  });
}

CVexaloCaptionView::~CVexaloCaptionView() {
  m_timer.Stop();
  ViewPort* self = this;
  ActiveView.compare_exchange_strong(self, nullptr);
}

void CVexaloCaptionView::CreateControls() {
  auto place = [this](int id) {
    const skin::ControlPlacement* p = m_baseLayout.Control(id);
    return p ? ToLogical(p->rect) : wxRect();
  };
  const wxRect editor = place(kIdcEditor);
  // Long lines wrap (at a blank, or inside a word too long for a row): the editor never scrolls
  // sideways. Line numbers still count the text's lines, not the rows they take.
  m_editor = new wxTextCtrl(this, kIdcEditor, wxEmptyString, editor.GetPosition(), editor.GetSize(),
                            wxTE_MULTILINE | wxTE_BESTWRAP | wxVSCROLL | wxBORDER_SUNKEN);
  // The small controls sit in slots of the skin: the theme's spacing around them is narrowed,
  // and where the layout is shrunk (a doubled small screen) their boxes and paddings shrink too,
  // as their fonts do.
  const double shrink = std::min(1.0, m_layoutScale / m_deviceScale);
  auto px = [shrink](double size) { return std::to_string(std::max(1L, std::lround(size * shrink))) + "px"; };
  const std::string boxCss = "radiobutton, checkbutton { padding: 0; min-height: 0; } radio, check { margin: 0; min-width: " +
                             px(14) + "; min-height: " + px(14) + "; }";
  const wxRect slider = place(kIdcSlider);
  auto* snugSlider = new Snug<wxSlider>(this, kIdcSlider, 0, 0, 65535, slider.GetPosition(), slider.GetSize(), wxSL_HORIZONTAL);
  m_slider = snugSlider;
  const wxRect check = place(kIdcAutoAdvance);
  auto* snugCheck = new Snug<wxCheckBox>(this, kIdcAutoAdvance, wxEmptyString, check.GetPosition(), check.GetSize());
  snugCheck->ApplyCss(boxCss);
  m_autoAdvance = snugCheck;
  const wxRect seconds = place(kIdcAdjustSeconds);
  auto* snugSeconds = new Snug<wxTextCtrl>(this, kIdcAdjustSeconds, "0", seconds.GetPosition(), seconds.GetSize());
  m_adjustSeconds = snugSeconds;
  const wxRect tenths = place(kIdcAdjustTenths);
  auto* snugTenths = new Snug<wxTextCtrl>(this, kIdcAdjustTenths, "0", tenths.GetPosition(), tenths.GetSize());
  m_adjustTenths = snugTenths;
  const wxRect plus = place(kIdcAdjustPlus);
  auto* snugPlus = new Snug<wxRadioButton>(this, kIdcAdjustPlus, wxEmptyString, plus.GetPosition(), plus.GetSize(), wxRB_GROUP);
  snugPlus->ApplyCss(boxCss);
  m_adjustPlus = snugPlus;
  const wxRect minus = place(kIdcAdjustMinus);
  auto* snugMinus = new Snug<wxRadioButton>(this, kIdcAdjustMinus, wxEmptyString, minus.GetPosition(), minus.GetSize());
  snugMinus->ApplyCss(boxCss);
  m_adjustMinus = snugMinus;
  if (shrink < 1.0) {
    const std::string entryCss = "entry { min-height: 0; padding: 0 " + px(6) + "; }";
    snugSeconds->ApplyCss(entryCss);
    snugTenths->ApplyCss(entryCss);
    snugSlider->ApplyCss("scale { padding: " + px(6) + "; min-height: 0; } scale slider { min-width: " + px(20) +
                         "; min-height: " + px(20) + "; margin: -" + px(9) + "; }");
  }
  std::vector<wxStaticText*> labels;
  wxStaticText* point = nullptr;  // the "." between the seconds and the tenths
  for (const skin::ControlPlacement& p : m_baseLayout.controls) {
    if (p.id != 0 || !p.label) {
      m_placed.push_back(ControlWindow(p.id));
      continue;
    }
    const wxRect at = ToLogical(p.rect);
    auto* label = new wxStaticText(this, wxID_ANY, wxString::FromUTF8(p.label), at.GetPosition(), at.GetSize(),
                                   wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    label->SetBackgroundColour(ToWx(skin::kViewBackground));
    labels.push_back(label);
    m_placed.push_back(label);
    if (std::string_view(p.label) == ".") point = label;
  }
  // Where the minimum layout does not fit the screen at its scale, the controls' texts shrink
  // with it.
  if (m_layoutScale < m_deviceScale) {
    const float shrink = static_cast<float>(m_layoutScale / m_deviceScale);
    for (wxWindow* w : GetChildren()) w->SetFont(w->GetFont().Scaled(shrink));
  }
  // Small check and radio boxes keep their place but take the size the theme needs; a label
  // that the grown box would cover moves to its right.
  for (wxWindow* w : std::initializer_list<wxWindow*>{m_autoAdvance, m_adjustPlus, m_adjustMinus}) {
    const wxSize best = w->GetBestSize();
    const wxSize now = w->GetSize();
    w->SetSize(std::max(now.x, best.x), std::max(now.y, best.y));
    for (wxStaticText* label : labels)
      if (label->GetRect().Intersects(w->GetRect())) {
        const int width = std::min(label->GetSize().x, label->GetTextExtent(label->GetLabel()).x + 4);
        label->SetSize(w->GetRect().GetRight() + 1, label->GetPosition().y, width, label->GetSize().y);
        m_adjustLeftEnd = std::max(m_adjustLeftEnd, label->GetRect().GetRight() + 1);
        m_adjustSideLabels.push_back(label);
      }
  }
  m_adjustPoint = point;
  // The theme's padding is known once the fields are on screen; the places at the minimum
  // layout are taken after that, and the layout of the size then applied.
  CallAfter([this] {
    FitAdjustFields();
    m_baseRects.clear();
    for (wxWindow* w : m_placed) m_baseRects.push_back(w ? w->GetRect() : wxRect());
    PlaceControls();
  });
  // Hidden controls whose texts the logic keeps: group frame, side-time field, adjust preview.
  for (int id : {kIdcGroupFrame, kIdcSideTime, kIdcAdjustPreview}) m_hiddenTexts[id];

  m_editor->Bind(wxEVT_TEXT, &CVexaloCaptionView::OnEditorText, this);
  // Ctrl+V, Shift+Insert and the context menu's Paste: the clipboard's text goes in normalised,
  // in place of the toolkit's own paste.
  m_editor->Bind(wxEVT_TEXT_PASTE, [this](wxClipboardTextEvent&) {
    wxString text;
    if (wxTheClipboard->Open()) {
      wxTextDataObject data;
      if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(data)) text = data.GetText();
      wxTheClipboard->Close();
    }
    if (!text.empty()) InsertIntoEditor(text);
  });
  m_editor->Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) {
    e.Skip();
    CallAfter([] { core::EditorDoubleClicked(); });
  });
  m_editor->Bind(wxEVT_SET_FOCUS, [](wxFocusEvent& e) {
    core::EditorFocusChanged(true);
    e.Skip();
  });
  m_editor->Bind(wxEVT_KILL_FOCUS, [](wxFocusEvent& e) {
    core::EditorFocusChanged(false);
    e.Skip();
  });
  m_slider->Bind(wxEVT_SLIDER, [](wxCommandEvent& e) {
    OnSliderCustomDraw();
    e.Skip();
  });
  // A press on the slider: until its release the players leave the knob where the user puts it.
  m_slider->Bind(wxEVT_LEFT_DOWN, [](wxMouseEvent& e) {
    OnSliderPressed();
    e.Skip();
  });
  // The slider's released-capture: a click or a drag ended on it.
  m_slider->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
    e.Skip();
    CallAfter([] { OnSliderReleased(); });
  });
  m_autoAdvance->Bind(wxEVT_CHECKBOX, [](wxCommandEvent&) { core::AutoAdvanceClicked(); });
  m_adjustPlus->Bind(wxEVT_RADIOBUTTON, [](wxCommandEvent&) { core::AdjustPlusClicked(); });
  m_adjustMinus->Bind(wxEVT_RADIOBUTTON, [](wxCommandEvent&) { core::AdjustMinusClicked(); });
  m_adjustSeconds->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
    if (!m_settingEditor) core::AdjustSecondsChanged();
  });
  m_adjustTenths->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
    if (!m_settingEditor) core::AdjustTenthsChanged();
  });
}

void CVexaloCaptionView::FitAdjustFields() {
  // The Adjust fields widen to the room the theme's padding leaves for two digits (the seconds)
  // and one (the tenths), from the end of the "+" and "-" labels on (or their own place), the
  // "." between them as wide as its text. Their text starts at the left: the toolkit measures
  // that padding only there, and a centred text too wide for its field loses its first digit.
  auto roomFor = [](wxTextCtrl* field, std::initializer_list<const char*> texts) {
    int widest = 0;
    for (const char* text : texts) widest = std::max(widest, field->GetTextExtent(text).x);
    return std::max(field->GetSize().x, field->GetSizeFromTextSize(widest).x);
  };
  const int secondsWidth = roomFor(m_adjustSeconds, {"00", "59", "99"});
  const int tenthsWidth = roomFor(m_adjustTenths, {"0", "9"});
  const int pointWidth =
      m_adjustPoint ? std::min(m_adjustPoint->GetSize().x, m_adjustPoint->GetTextExtent(".").x + 4) : 0;
  int left = m_adjustLeftEnd > 0 ? m_adjustLeftEnd : m_adjustSeconds->GetPosition().x;
  // The fields end before the "Sec" caption painted right of them. Where the theme's widths would
  // reach it, the radios, their labels and the fields move left together, into the free margin of
  // the group (the radios stand well inside its frame).
  constexpr int kSecCaption = 252, kMostShift = 16;
  for (const PlacedPiece& p : m_baseLayout.framework) {
    if (p.slice.id != kSecCaption) continue;
    const int shift = std::clamp(left + secondsWidth + pointWidth + tenthsWidth - ToLogical(p.dest).x, 0, kMostShift);
    for (wxWindow* w : std::initializer_list<wxWindow*>{m_adjustPlus, m_adjustMinus}) w->Move(w->GetPosition().x - shift, w->GetPosition().y);
    for (wxStaticText* label : m_adjustSideLabels) label->Move(label->GetPosition().x - shift, label->GetPosition().y);
    left -= shift;
  }
  m_adjustSeconds->SetSize(left, m_adjustSeconds->GetPosition().y, secondsWidth, m_adjustSeconds->GetSize().y);
  left += secondsWidth;
  if (m_adjustPoint) {
    m_adjustPoint->SetSize(left, m_adjustPoint->GetPosition().y, pointWidth, m_adjustPoint->GetSize().y);
    left += pointWidth;
  }
  m_adjustTenths->SetSize(left, m_adjustTenths->GetPosition().y, tenthsWidth, m_adjustTenths->GetSize().y);
}

void CVexaloCaptionView::OnInitialUpdate() {
  std::map<int, Picture> pictures;
  for (const skin::BitmapSpec& entry : skin::Bitmaps()) {
    Picture picture = LoadSkinPicture(entry.id);
    if (!picture.Empty()) pictures.emplace(entry.id, std::move(picture));
  }
  m_surface.SetPictures(std::move(pictures));
  if (m_layoutScale > 1.0) {
    std::map<int, Picture> doubles;
    for (const skin::BitmapSpec& entry : skin::Bitmaps()) {
      Picture picture = LoadSkinPicture(entry.id, 2);
      if (!picture.Empty()) doubles.emplace(entry.id, std::move(picture));
    }
    m_surface.SetDoublePictures(std::move(doubles));
  }
  for (const skin::CursorSpec& entry : skin::Cursors()) m_cursors.emplace(entry.id, LoadSkinCursor(entry.id));
  ActiveView.store(this);
  m_form = std::make_unique<FormView>(*this);
  m_form->OnInitialUpdate();
  // The tag editor exists, hidden, for the program's whole run.
  m_tagEditor = new CTagEditorDlg(m_frame);
  SetTagEditorDialog(&m_tagEditor->Logic());
  SetRewriteNotice(&ShowRewriteNotice);
  m_timer.Start(kViewTimerMillis);
  Relayout();
}

wxRect CVexaloCaptionView::ToLogical(const Rect& d) const {
  auto at = [this](int v) { return static_cast<int>(std::lround(v / m_deviceScale)); };
  return wxRect(at(d.left), at(d.top), at(d.right) - at(d.left), at(d.bottom) - at(d.top));
}

wxPoint CVexaloCaptionView::ToDevice(wxPoint p) const {
  return wxPoint(static_cast<int>(std::lround(p.x * m_deviceScale)), static_cast<int>(std::lround(p.y * m_deviceScale)));
}

void CVexaloCaptionView::Relayout() {
  if (m_shutDown) return;
  const wxSize client = GetClientSize();
  const wxPoint device = ToDevice(wxPoint(client.x, client.y));
  const ViewLayout layout = ComputeViewLayout(device.x, device.y, m_layoutScale, m_baseHeight);
  const ViewLayout before = CurrentViewLayout();
  const bool sameSize = before.width == layout.width && before.height == layout.height && before.scale == layout.scale &&
                        m_buffer.Width() == layout.width && m_buffer.Height() == layout.height;
  ApplyViewLayout(layout);
  if (sameSize && m_form) return;
  if (m_buffer.Width() != layout.width || m_buffer.Height() != layout.height) {
    m_buffer.Resize(layout.width, layout.height, skin::kViewBackground);
  }
  PlaceControls();
  if (m_form) RepaintView();
  m_buffer.MarkAllDirty();
  SchedulePresent();
}

wxWindow* CVexaloCaptionView::PlacementWindow(std::size_t index) {
  return index < m_placed.size() ? m_placed[index] : nullptr;
}

void CVexaloCaptionView::PlaceControls() {
  if (m_baseRects.size() != m_placed.size()) return;
  const ViewLayout layout = CurrentViewLayout();
  const std::size_t n = std::min(layout.controls.size(), m_baseLayout.controls.size());
  for (std::size_t i = 0; i < n; ++i) {
    wxWindow* w = PlacementWindow(i);
    if (!w) continue;
    const Rect now = layout.controls[i].rect, base = m_baseLayout.controls[i].rect;
    auto logical = [this](int device) { return static_cast<int>(std::lround(device / m_deviceScale)); };
    const wxRect from = m_baseRects[i];
    const int left = from.x + logical(now.left - base.left), top = from.y + logical(now.top - base.top);
    const int width = from.width + logical(now.right - base.right) - logical(now.left - base.left);
    const int height = from.height + logical(now.bottom - base.bottom) - logical(now.top - base.top);
    wxRect to(left, top, std::max(1, width), std::max(1, height));
    // A slider drawn smaller than the theme allows is not drawn at all: it keeps its height,
    // centred on its place.
    if (w == m_slider) {
      const int best = w->GetBestSize().y;
      if (to.height < best) {
        to.y -= (best - to.height) / 2;
        to.height = best;
      }
    }
    if (w->GetRect() != to) w->SetSize(to);
  }
}

bool CVexaloCaptionView::Shutdown(ShutdownKind kind) {
  if (m_shutDown) return true;
  // The question comes first, while everything still runs: Cancel leaves the program as it was.
  const bool settled = kind != ShutdownKind::Silent && core::PromptSaveOnExit();
  if (!settled && kind == ShutdownKind::MayCancel) return false;
  if (m_shutDown) return true;
  // Lyrics neither saved nor given up stay in the recovery file for the next start.
  core::EndRecovery(!settled);
  m_shutDown = true;
  if (WorkerBusy.load() != 0) TransportCommand.store(kCmdStop);
  m_timer.Stop();
  // The worker may still be drawing or waiting for an answer from this thread: keep serving it.
  WaitForWorker([] {
    if (wxTheApp) wxTheApp->ProcessPendingEvents();
  });
  SetTagEditorDialog(nullptr);
  SetRewriteNotice(nullptr);
  if (m_tagEditor) m_tagEditor->Hide();
  m_surface.ClearPictures();
  ViewPort* self = this;
  ActiveView.compare_exchange_strong(self, nullptr);
  return true;
}

void CVexaloCaptionView::SchedulePresent() {
  if (m_presentPosted) return;
  m_presentPosted = true;
  CallAfter([this] {
    m_presentPosted = false;
    Present();
  });
}

void CVexaloCaptionView::Present() {
  // The region taken from the buffer is always invalidated whole: a paint the toolkit starts for
  // some other part (a control's strip, a closed menu) must not use it up unseen.
  const int align = static_cast<int>(std::lround(m_deviceScale));
  const Rect d = m_buffer.TakeDirtyRegion(align);
  if (d.Width() <= 0 || d.Height() <= 0) return;
  RefreshRect(ToLogical(d), false);
}

void CVexaloCaptionView::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  auto* cr = static_cast<cairo_t*>(dc.GetImpl()->GetCairoContext());
  if (!cr) return;
  // What was drawn and not yet presented is shown by this paint when it lies inside it (a resize
  // paints the whole view): the present then has nothing left to do. Otherwise it is asked for.
  const Rect pending = m_buffer.TakeDirtyRegion(static_cast<int>(std::lround(m_deviceScale)));
  if (pending.Width() > 0 && pending.Height() > 0) {
    const wxRect logical = ToLogical(pending);
    if (GetUpdateRegion().Contains(logical) != wxInRegion) RefreshRect(logical, false);
  }
  // The buffer's rows are the screen's picture as they are (0x00RRGGBB is cairo's RGB24): the
  // parts to paint are copied from them straight, a device pixel for a device pixel.
  m_buffer.ReadPixels([&](const Colour* pixels, int width, int height) {
    if (width <= 0 || height <= 0) return;
    cairo_surface_t* source = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<Colour*>(pixels)), CAIRO_FORMAT_RGB24, width, height,
        width * static_cast<int>(sizeof(Colour)));
    cairo_surface_set_device_scale(source, m_deviceScale, m_deviceScale);
    cairo_save(cr);
    for (wxRegionIterator it(GetUpdateRegion()); it; ++it) {
      const wxRect r = it.GetRect();
      cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    }
    cairo_clip(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
    // Nothing may hold on to the rows once the lock is given back.
    cairo_surface_finish(source);
    cairo_surface_destroy(source);
  });
}

void CVexaloCaptionView::OnMouse(wxMouseEvent& event) {
  event.Skip();
  if (m_shutDown || !m_form) return;
  const wxPoint at = ToDevice(event.GetPosition());
  const int x = at.x, y = at.y;
  const wxEventType type = event.GetEventType();
  if (type == wxEVT_LEFT_DOWN) {
    m_form->OnLButtonDown(x, y);
  } else if (type == wxEVT_LEFT_UP) {
    m_form->OnLButtonUp(x, y);
  } else if (type == wxEVT_LEFT_DCLICK) {
    vexalo::OnLButtonDblClk(x, y);
  } else if (type == wxEVT_RIGHT_DOWN) {
    vexalo::OnRButtonDown(x, y);
  } else if (type == wxEVT_RIGHT_DCLICK) {
    vexalo::OnRButtonDblClk(x, y);
  } else if (type == wxEVT_MOTION) {
    // As with a window class cursor, the arrow comes back wherever no button asks for another.
    m_wantedCursor = 0;
    m_inMouseMove = true;
    m_form->OnMouseMove(x, y);
    m_inMouseMove = false;
    if (m_wantedCursor != m_shownCursor) {
      m_shownCursor = m_wantedCursor;
      auto it = m_cursors.find(m_shownCursor);
      SetCursor(it != m_cursors.end() ? it->second : wxCursor(wxCURSOR_ARROW));
    }
  }
}

void CVexaloCaptionView::OnViewTimer(wxTimerEvent&) {
  if (m_shutDown) return;
  vexalo::OnTimer(0);
  core::TimingTick();
  core::RecoveryTick();
  core::ShowAudioNotice();
  SpectrogramTick();
}

bool CVexaloCaptionView::PreTranslateKey(const wxKeyEvent& event, bool down) {
  if (m_shutDown) return false;
  const int vk = VirtualKeyOf(event.GetKeyCode());
  if (vk == 0) return false;
  if (down) return core::KeyDown(vk, ModifiersOf(event));
  core::KeyUp(vk);
  return false;
}

void CVexaloCaptionView::PreTranslateLeftDown() {
  if (!m_shutDown) core::LeftButtonDown();
}

std::u32string CVexaloCaptionView::EditorChars() { return ToChars(m_editor->GetValue()); }

const CVexaloCaptionView::EditorSnapshot& CVexaloCaptionView::Snapshot() {
  // The line read-out asks three times every 50 ms: the control's text is read again only after
  // it changed (every change of the control raises wxEVT_TEXT, and the program's own ChangeValue
  // calls mark it), since reading a megabyte of lyrics out of the control takes milliseconds.
  if (m_snapshot && !m_editorChanged) return *m_snapshot;
  const wxString value = m_editor->GetValue();
  if (!m_snapshot || m_snapshot->value != value) StoreSnapshot(value, ToChars(value));
  m_editorChanged = false;
  return *m_snapshot;
}

void CVexaloCaptionView::StoreSnapshot(wxString value, const std::u32string& chars, const std::string* core) {
  EditorOffsets offsets(chars, m_escapeBase);
  std::string text = core ? *core : CoreFromEditorChars(chars, m_escapeBase);
  m_snapshot.reset();
  m_snapshot.emplace(EditorSnapshot{std::move(value), std::move(offsets), std::move(text)});
  m_editorChanged = false;
}

bool CVexaloCaptionView::EditorTextFits(const std::u32string& text, wxString* why) {
  if (m_editorLimit <= 0) return true;
  std::size_t bytes = 0;
  for (char32_t c : text) bytes += static_cast<std::size_t>(CharByteLength(c, m_escapeBase));
  if (bytes <= static_cast<std::size_t>(m_editorLimit)) return true;
  *why = wxString::Format(" The lyrics are limited to %d bytes ", m_editorLimit);
  return false;
}

// Characters set or replaced at once beyond which the control is frozen for the change.
constexpr std::size_t kLargeEditorChange = 64 * 1024;

void CVexaloCaptionView::OnEditorText(wxCommandEvent&) {
  m_editorChanged = true;
  if (m_settingEditor) return;
  wxString value = m_editor->GetValue();
  std::u32string chars = ToChars(value);
  if (NeedsNormalizing(chars)) {
    // The toolkit is still inside its own insertion (a drop): changing the text now would leave
    // it working on places that are gone, so the change waits until it is over.
    if (!m_normalizePending) {
      m_normalizePending = true;
      CallAfter(&CVexaloCaptionView::NormalizeEditorText);
    }
    return;
  }
  wxString why;
  if (!EditorTextFits(chars, &why)) {
    // Refuse the edit whole rather than drop or cut characters behind the user's back.
    const long caret = m_editor->GetInsertionPoint();
    m_settingEditor = true;
    m_editor->ChangeValue(m_acceptedText);
    m_editor->SetInsertionPoint(std::min<long>(caret, static_cast<long>(m_acceptedText.length())));
    m_settingEditor = false;
    wxBell();
    m_frame->SetStatusText(why, kPanePrompt);
    return;
  }
  m_acceptedText = value;
  StoreSnapshot(value, chars);
  core::EditorChanged();
}

void CVexaloCaptionView::NormalizeEditorText() {
  m_normalizePending = false;
  if (m_shutDown) return;
  const wxString value = m_editor->GetValue();
  const std::u32string chars = ToChars(value);
  if (!NeedsNormalizing(chars)) return;
  const long caret = m_editor->GetInsertionPoint();
  // The caret keeps its place among the characters: a CR LF before it becomes one "\n".
  const long caretAfter = static_cast<long>(
      NormalizeInsertedText(std::u32string_view(chars).substr(0, std::min<std::size_t>(caret, chars.size()))).size());
  const std::u32string normal = NormalizeInsertedText(chars);
  wxString why;
  const bool fits = EditorTextFits(normal, &why);
  const wxString shown = fits ? FromChars(normal) : m_acceptedText;
  m_settingEditor = true;
  m_editor->ChangeValue(shown);
  m_editor->SetInsertionPoint(std::min<long>(fits ? caretAfter : caret, static_cast<long>(shown.length())));
  m_settingEditor = false;
  m_editorChanged = true;
  if (!fits) {
    wxBell();
    m_frame->SetStatusText(why, kPanePrompt);
    return;
  }
  m_acceptedText = shown;
  StoreSnapshot(shown, normal);
  core::EditorChanged();
}

void CVexaloCaptionView::InsertIntoEditor(const wxString& text) {
  const std::u32string pasted = NormalizeInsertedText(ToChars(text));
  long from = 0, to = 0;
  m_editor->GetSelection(&from, &to);
  std::u32string after = ToChars(m_editor->GetValue());
  from = std::clamp<long>(std::min(from, to), 0, static_cast<long>(after.size()));
  to = std::clamp<long>(std::max(from, to), from, static_cast<long>(after.size()));
  after.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from), pasted);
  wxString why;
  if (!EditorTextFits(after, &why)) {
    wxBell();
    m_frame->SetStatusText(why, kPanePrompt);
    return;
  }
  // An ordinary edit at the caret over the selection, which notifies the logic.
  m_editor->WriteText(FromChars(pasted));
}

// ---- ViewPort
Answer CVexaloCaptionView::MessageBox(const std::string& text, const std::string& title, MessageStyle style) {
  return MessageBoxWhy(text, std::string(), title, style);
}

Answer CVexaloCaptionView::MessageBoxWhy(const std::string& text, const std::string& reason, const std::string& title,
                                         MessageStyle style) {
  return m_queue.Run([&] { return ShowMessage(m_frame, FromCore(text), FromNative(reason), FromCore(title), style); });
}

std::optional<FileChoice> CVexaloCaptionView::FileDialog(const FileDialogRequest& request) {
  return m_queue.Run([&]() -> std::optional<FileChoice> {
    if (!m_presetChoices.empty()) {
      FileChoice preset = m_presetChoices.front();
      m_presetChoices.pop_front();
      return preset;
    }
    const long style = request.save ? wxFD_SAVE : (wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    wxFileDialog dialog(m_frame, FromCore(request.title), FromNative(request.folder), FromNative(request.proposedName),
                        Wildcard(request.filter), style);
    dialog.SetFilterIndex(request.filterIndex);
    ChoiceHook hook(request, m_fileDialogChoice);
    if (!request.choices.empty()) dialog.SetCustomizeHook(hook);
    m_fileDialog = &dialog;
    const int answer = dialog.ShowModal();
    m_fileDialog = nullptr;
    m_fileDialogChoice = nullptr;
    if (answer != wxID_OK) return std::nullopt;
    wxString path = dialog.GetPath();
    wxString name = dialog.GetFilename();
    if (request.save && !request.defaultExt.empty() && name.Find('.') == wxNOT_FOUND) {
      const wxString ext = "." + FromNative(request.defaultExt);
      path += ext;
      name += ext;
    }
    return FileChoice{ToNative(path), ToNative(name), dialog.GetFilterIndex(), request.choices.empty() ? 0 : hook.Chosen()};
  });
}

std::string CVexaloCaptionView::GetEditorText() {
  return m_queue.Run([&] { return Snapshot().text; });
}

void CVexaloCaptionView::SetEditorText(const std::string& text) {
  m_queue.Run([&] {
    m_escapeBase = EscapeBaseFor(text);
    bool same = false;
    std::u32string chars = EditorCharsFromCore(text, m_escapeBase, &same);
    wxString value = FromChars(chars);
    m_settingEditor = true;
    if (m_snapshot && !m_editorChanged) {
      // Only the characters that differ are replaced: a stamp in a megabyte of lyrics changes one
      // line, and setting the whole text would have the control lay out every line again. The
      // caret and the view end where ChangeValue leaves them: at the start (nothing changes when
      // the text is the same).
      const std::wstring_view before(m_snapshot->value.wc_str(), m_snapshot->value.length());
      const std::wstring_view after(value.wc_str(), value.length());
      if (before != after) {
        const std::size_t most = std::min(before.size(), after.size());
        const std::size_t head = static_cast<std::size_t>(
            std::mismatch(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(most), after.begin()).first -
            before.begin());
        const std::size_t tail = static_cast<std::size_t>(
            std::mismatch(before.rbegin(), before.rbegin() + static_cast<std::ptrdiff_t>(most - head), after.rbegin())
                .first -
            before.rbegin());
        // A large change is made with the buffer taken off the view (Freeze), which spares the
        // view's work for every inserted line; the view lays the text out afterwards.
        const bool large = before.size() + after.size() - 2 * (head + tail) > kLargeEditorChange;
        if (large) m_editor->Freeze();
        m_editor->Replace(static_cast<long>(head), static_cast<long>(before.size() - tail),
                          value.substr(head, after.size() - tail - head));
        m_editor->SetInsertionPoint(0);
        if (large) m_editor->Thaw();
      }
    } else {
      const bool large = value.length() > kLargeEditorChange;
      if (large) m_editor->Freeze();
      m_editor->ChangeValue(value);
      if (large) m_editor->Thaw();
    }
    m_settingEditor = false;
    m_acceptedText = value;
    // The control holds what it was given: the snapshot is made from it rather than read back.
    StoreSnapshot(std::move(value), chars, same ? &text : nullptr);
  });
}

int CVexaloCaptionView::EditorCaretLine() {
  return m_queue.Run([&] {
    long from = 0, to = 0;
    m_editor->GetSelection(&from, &to);
    return Snapshot().offsets.LineOfChar(std::min(from, to));
  });
}

int CVexaloCaptionView::EditorLineIndex(int line) {
  return m_queue.Run([&] { return Snapshot().offsets.LineIndex(line); });
}

void CVexaloCaptionView::EditorSelect(int from, int to) {
  m_queue.Run([&] {
    const EditorOffsets& offsets = Snapshot().offsets;
    const long last = static_cast<long>(offsets.CharCount());
    if (from < 0) {
      // Removes the selection and leaves the caret where it is.
      m_editor->SetInsertionPoint(m_editor->GetInsertionPoint());
      return;
    }
    const long a = offsets.CharOfByte(from);
    const long b = to < 0 ? last : offsets.CharOfByte(to);
    m_editor->SetSelection(a, b);
  });
}

void CVexaloCaptionView::EditorScroll(int lines) {
  m_queue.Run([&] {
    if (lines != 0) m_editor->ScrollLines(lines);
  });
}

int CVexaloCaptionView::EditorFirstVisibleLine() {
  return m_queue.Run([&] {
    long pos = 0;
    if (m_editor->HitTest(wxPoint(2, 2), &pos) == wxTE_HT_UNKNOWN) return 0;
    return Snapshot().offsets.LineOfChar(pos);
  });
}

void CVexaloCaptionView::EditorPaste() {
  m_queue.Run([&] {
    wxString text = FromCore(m_clipboardText);
    if (wxTheClipboard->Open()) {
      wxTextDataObject data;
      if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(data)) text = data.GetText();
      wxTheClipboard->Close();
    }
    InsertIntoEditor(text);
  });
}

void CVexaloCaptionView::EditorGetSelection(int& from, int& to) {
  m_queue.Run([&] {
    long a = 0, b = 0;
    m_editor->GetSelection(&a, &b);
    const EditorOffsets& offsets = Snapshot().offsets;
    from = offsets.ByteOfChar(std::min(a, b));
    to = offsets.ByteOfChar(std::max(a, b));
  });
}

void CVexaloCaptionView::EditorSetLimit(int bytes) {
  m_queue.Run([&] { m_editorLimit = bytes; });
}

wxWindow* CVexaloCaptionView::ControlWindow(int id) {
  switch (id) {
    case kIdcEditor: return m_editor;
    case kIdcSlider: return m_slider;
    case kIdcAutoAdvance: return m_autoAdvance;
    case kIdcAdjustSeconds: return m_adjustSeconds;
    case kIdcAdjustTenths: return m_adjustTenths;
    case kIdcAdjustPlus: return m_adjustPlus;
    case kIdcAdjustMinus: return m_adjustMinus;
    default: return nullptr;
  }
}

void CVexaloCaptionView::SetControlText(int id, const std::string& text) {
  m_queue.Run([&] {
    if (id == kIdcEditor) {
      SetEditorText(text);
    } else if (auto* field = dynamic_cast<wxTextCtrl*>(ControlWindow(id))) {
      m_settingEditor = true;  // a text set by the program raises no change notification
      field->ChangeValue(FromCore(text));
      m_settingEditor = false;
    } else {
      m_hiddenTexts[id] = text;
    }
  });
}

void CVexaloCaptionView::SetControlNameText(int id, const std::string& utf8) {
  m_queue.Run([&] {
    if (auto* field = dynamic_cast<wxTextCtrl*>(ControlWindow(id))) {
      m_settingEditor = true;
      field->ChangeValue(FromNative(utf8));
      m_settingEditor = false;
    } else {
      m_hiddenTexts[id].clear();
      m_hiddenNames[id] = utf8;
    }
  });
}

std::string CVexaloCaptionView::GetControlText(int id) {
  return m_queue.Run([&]() -> std::string {
    if (id == kIdcEditor) return Snapshot().text;
    if (auto* field = dynamic_cast<wxTextCtrl*>(ControlWindow(id))) return ToCore(field->GetValue());
    auto it = m_hiddenTexts.find(id);
    return it == m_hiddenTexts.end() ? std::string() : it->second;
  });
}

bool CVexaloCaptionView::IsChecked(int id) {
  return m_queue.Run([&] {
    if (id == kIdcAutoAdvance) return m_autoAdvance->GetValue();
    if (id == kIdcAdjustPlus) return m_adjustPlus->GetValue();
    if (id == kIdcAdjustMinus) return m_adjustMinus->GetValue();
    return false;
  });
}

void CVexaloCaptionView::SetChecked(int id, bool checked) {
  m_queue.Run([&] {
    if (id == kIdcAutoAdvance) m_autoAdvance->SetValue(checked);
    // A radio is only ever set, never cleared; its partner clears itself.
    if (id == kIdcAdjustPlus && checked) m_adjustPlus->SetValue(true);
    if (id == kIdcAdjustMinus && checked) m_adjustMinus->SetValue(true);
  });
}

Rect CVexaloCaptionView::ControlRect(int id) { return CurrentViewLayout().ControlRect(id); }

wxRect CVexaloCaptionView::ControlWxRect(int id) {
  if (wxWindow* w = ControlWindow(id)) return w->GetRect();
  return ToLogical(ControlRect(id));
}

void CVexaloCaptionView::SetFocus(int id) {
  m_queue.Run([&] {
    if (wxWindow* w = ControlWindow(id)) {
      w->SetFocus();
      // A click on the painted buttons takes the focus to the view once its handler is done;
      // the control asked for has it in the end.
      CallAfter([this, id] {
        wxWindow* again = ControlWindow(id);
        if (again && !m_shutDown && wxWindow::FindFocus() != again) again->SetFocus();
      });
    } else {
      // Hidden controls (the waveform area, the side-time field) take the focus away from the
      // editor; the view itself stands in for them.
      wxWindow::SetFocus();
    }
  });
}

void CVexaloCaptionView::SetSliderRange(int min, int max) {
  m_queue.Post([this, min, max] { m_slider->SetRange(min, max); });
}

void CVexaloCaptionView::SetSliderPos(int pos) {
  m_queue.Post([this, pos] { m_slider->SetValue(pos); });
}

int CVexaloCaptionView::GetSliderPos() {
  return m_queue.Run([&] { return m_slider->GetValue(); });
}

void CVexaloCaptionView::EnableSlider(bool enabled) {
  m_queue.Post([this, enabled] { m_slider->Enable(enabled); });
}

void CVexaloCaptionView::SetStatusText(int pane, const std::string& text) {
  m_queue.Post([this, pane, text] {
    if (!m_frame->GetStatusBar() || pane >= m_frame->GetStatusBar()->GetFieldsCount()) return;
    // An emptied prompt pane shows the idle prompt again, as after a menu.
    m_frame->SetStatusText(pane == kPanePrompt && text.empty() ? IdlePromptText() : FromCore(text), pane);
    if (auto* main = dynamic_cast<CMainFrame*>(m_frame); main && pane == kPanePrompt) main->NoteCommandPrompt();
  });
}

void CVexaloCaptionView::SetStatusNameText(int pane, const std::string& utf8) {
  m_queue.Post([this, pane, text = utf8] {
    if (m_frame->GetStatusBar() && pane < m_frame->GetStatusBar()->GetFieldsCount())
      m_frame->SetStatusText(FromNative(text), pane);
    if (auto* main = dynamic_cast<CMainFrame*>(m_frame); main && pane == kPanePrompt) main->NoteCommandPrompt();
  });
}

void CVexaloCaptionView::SetTitle(const std::string& utf8) {
  m_queue.Post([this, text = utf8] { m_frame->SetTitle(FromNative(text)); });
}

void CVexaloCaptionView::SetClipboardText(const std::string& text) {
  m_queue.Run([&] {
    m_clipboardText = text;
    if (wxTheClipboard->Open()) {
      wxTheClipboard->SetData(new wxTextDataObject(FromCore(text)));
      wxTheClipboard->Close();
    }
  });
}

void CVexaloCaptionView::SetMouseCursor(int cursorId) {
  m_queue.Post([this, cursorId] {
    m_wantedCursor = cursorId;
    if (m_inMouseMove) return;  // applied when the move handler ends
    m_shownCursor = cursorId;
    auto it = m_cursors.find(cursorId);
    SetCursor(it != m_cursors.end() ? it->second : wxCursor(wxCURSOR_ARROW));
  });
}

Canvas& CVexaloCaptionView::AcquireCanvas() {
  m_surface.Acquire();
  return m_surface;
}

void CVexaloCaptionView::ReleaseCanvas(Canvas&) { m_surface.Release(); }

Picture CVexaloCaptionView::RenderText(const std::string& shownText, Colour background) {
  Picture picture;
  const wxString text = FromCore(shownText);
  wxBitmap measure(1, 1, 24);
  wxMemoryDC dc(measure);
  dc.SetFont(m_textFont);
  wxCoord w = 0, h = 0;
  dc.GetTextExtent(text, &w, &h);
  dc.SelectObject(wxNullBitmap);
  if (w <= 0 || h <= 0) return picture;
  wxBitmap bitmap(w, h, 24);
  dc.SelectObject(bitmap);
  dc.SetFont(m_textFont);
  dc.SetBackground(wxBrush(ToWx(background)));
  dc.Clear();
  dc.SetTextForeground(*wxBLACK);
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc.DrawText(text, 0, 0);
  dc.SelectObject(wxNullBitmap);
  const wxImage image = bitmap.ConvertToImage();
  picture.width = w;
  picture.height = h;
  picture.pixels.resize(static_cast<std::size_t>(w) * h);
  const unsigned char* rgb = image.GetData();
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = RGB(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
  return picture;
}

}  // namespace vexalo::app
