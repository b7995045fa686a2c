/*
 * Builds wx controls and sizers for the dialog layouts, each control followed by the same
 * finishing steps: an optional font, a minimum size grown with the desktop's text size, and an
 * optional tooltip. Every Add and AddSpacer goes through SizerFlags, which picks border and
 * alignment flags from the kind and orientation of the receiving sizer. TextScale compares the
 * default GUI font's line with a 17-pixel design line and feeds ApplyMinSize and ScaledWidth.
 * FitWidthToItems, FitEntryHeight and ShowAllTabs only ever raise a minimum size, once a control's
 * contents are known. A layout builds its sizer tree first and calls Finish last to hand it to the
 * parent.
 */
#include "client/dialogs/LayoutKit.h"

#include <algorithm>

#include <wx/settings.h>

#include "client/dialogs/DialogIds.h"

namespace LayoutKit {

namespace {

// The line of the stock GTK font (Sans 10 at 96 dpi), for which the layouts'
// pixel sizes were chosen.
const int kDesignLineHeight = 17;
// Lists and text boxes keep most of their rows as text grows, and scroll
// beyond: at 2 the tallest dialog still fits a screen 768 pixels high.
const double kMostHeightScale = 1.5;
// What a one-line field adds to a line of its text at the default size
// (27 pixels for a line of 17): frame and padding.
const int kEntryFrame = 10;
// Room a notebook's tab takes beside its title (31 pixels in the stock
// theme, at every text size), and the notebook's frame about its tabs.
const int kTabPadding = 32;
const int kNotebookFrame = 12;

// GROW wins over RIGHT and carries no alignment at all. A wxStaticBoxSizer is a wxBoxSizer too, so
// a Group follows the box rules of its own orientation. For example, Add(column, button, 0, RIGHT)
// yields wxALL | wxALIGN_RIGHT.
int SizerFlags(wxSizer* to, int options)
{
    if (options & GROW)
        return wxALL | wxGROW;
    // dynamic_cast, not wxDynamicCast: the macro first casts statically,
    // which is undefined for a sizer of another kind.
    wxBoxSizer* box = dynamic_cast<wxBoxSizer*>(to);
    // Grid and flex-grid cells can be aligned on both axes, so the item is centred both ways, or
    // right-aligned and centred vertically.
    if (!box)
        return wxALL | ((options & RIGHT) ? (wxALIGN_RIGHT | wxALIGN_CENTRE_VERTICAL) : wxALIGN_CENTRE);
    // A vertical box can align its items only horizontally.
    if (box->GetOrientation() == wxVERTICAL)
        return wxALL | ((options & RIGHT) ? wxALIGN_RIGHT : wxALIGN_CENTRE_HORIZONTAL);
    // A horizontal box can align its items only vertically, so RIGHT has no effect here.
    return wxALL | wxALIGN_CENTRE_VERTICAL;
}

void ApplyFont(wxWindow* control, const SFont& font)
{
    // A size of 0 or less keeps the control's own theme font, which is what the default SFont
    // gives.
    if (font.points <= 0)
        return;
    control->SetFont(wxFont(font.points, font.family, wxFONTSTYLE_NORMAL, font.weight, false));
}

void ApplyTip(wxWindow* control, const char* tip)
{
    // A null tip sets nothing, so the control keeps whatever tooltip it had.
    if (tip)
        control->SetToolTip(Str(tip));
}

// Turns the layout's UTF-8 literals into the string array that choice, list and radio-box
// constructors take.
wxArrayString Items(std::initializer_list<const char*> items)
{
    wxArrayString out;
    for (const char* item : items)
        out.Add(Str(item));
    return out;
}

} // namespace

wxString Str(const char* text)
{
    // Null becomes an empty string, and decoding from UTF-8 keeps non-ASCII labels intact.
    return wxString::FromUTF8(text ? text : "");
}

SFont Font(int points, wxFontFamily family, wxFontWeight weight)
{
    SFont font;
    font.points = points;
    font.family = family;
    font.weight = weight;
    return font;
}

// Sizers are made with new and are owned by the sizer they are added to, or by the window that
// Finish gives them to.
wxBoxSizer* Column()
{
    return new wxBoxSizer(wxVERTICAL);
}

wxBoxSizer* Row()
{
    return new wxBoxSizer(wxHORIZONTAL);
}

wxStaticBoxSizer* Group(wxWindow* parent, const char* label, int orient)
{
    wxStaticBox* box = new wxStaticBox(parent, wxID_ANY, Str(label));
    return new wxStaticBoxSizer(box, orient);
}

wxGridSizer* Grid(int rows, int cols)
{
    // No gaps between cells: spacing comes only from each item's own border.
    return new wxGridSizer(rows, cols, 0, 0);
}

wxFlexGridSizer* FlexGrid(int cols, int growableCol)
{
    // A negative growableCol means no column grows. FlexGrid(3, 2) lets the third column take any
    // spare width.
    wxFlexGridSizer* grid = new wxFlexGridSizer(cols, 0, 0);
    if (growableCol >= 0)
        grid->AddGrowableCol(growableCol);
    return grid;
}

void Add(wxSizer* to, wxWindow* item, int proportion, int options, int border)
{
    // The border, kBorder by default, applies on all four sides, because SizerFlags always
    // includes wxALL.
    to->Add(item, proportion, SizerFlags(to, options), border);
}

void Add(wxSizer* to, wxSizer* item, int proportion, int options, int border)
{
    to->Add(item, proportion, SizerFlags(to, options), border);
}

void AddSpacer(wxSizer* to, int width, int height)
{
    // A spacer is aligned like a plain item and keeps kBorder on every side, so it takes width +
    // 10 by height + 10 pixels.
    to->Add(width, height, 0, SizerFlags(to, 0), kBorder);
}

void AddFound(wxSizer* to, wxWindow* parent, int id, int proportion, int options)
{
    // FindWindow can match the parent itself when the parent has the id. A window cannot go into
    // its own sizer.
    wxWindow* found = parent->FindWindow(id);
    if (found && found != parent)
        Add(to, found, proportion, options);
}

double TextScale(wxWindow* window)
{
    const wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    int width = 0, height = 0;
    // "Mg" spans the ascender and the descender, so its height is a full text line. The font is
    // passed explicitly, so the window's own font does not affect the result.
    window->GetTextExtent("Mg", &width, &height, nullptr, nullptr, &font);
    // A 21-pixel line gives 21 / 17 ≈ 1.235. A 15-pixel line would give 0.88, which is raised to
    // 1.0, so sizes never shrink.
    return std::max(1.0, double(height) / kDesignLineHeight);
}

int ScaledWidth(wxWindow* window, int pixels)
{
    // Rounds to the nearest pixel. For example, 200 at a scale of 1.235 gives 247.06, and adding
    // 0.5 truncates to 247.
    return int(pixels * TextScale(window) + 0.5);
}

void ApplyMinSize(wxWindow* control, const wxSize& wanted)
{
    // wxDefaultSize asks for nothing, so the toolkit's own size stands.
    if (wanted == wxDefaultSize)
        return;
    const double scale = TextScale(control);
    // Heights are capped at 1.5 times. At a text scale of 2, a list asked for 100 pixels high gets
    // 150 rather than 200 and scrolls for the rest.
    const double heightScale = std::min(scale, kMostHeightScale);
    wxSize best = control->GetBestSize();
    // A negative axis stays -1, which is the toolkit's default. Any scaled axis is raised to the
    // best size if that is larger.
    wxSize size(wanted.x < 0 ? -1 : std::max(int(wanted.x * scale + 0.5), best.x),
                wanted.y < 0 ? -1 : std::max(int(wanted.y * heightScale + 0.5), best.y));
    control->SetInitialSize(size);
}

void FitWidthToItems(wxWindow* control)
{
    // The best size may have been cached before the items were added, so it is recomputed.
    control->InvalidateBestSize();
    const wxSize least = control->GetMinSize();
    const int width = control->GetBestSize().x;
    // Only ever widens, and the minimum height is kept as it was.
    if (least.x < width)
        control->SetMinSize(wxSize(width, least.y));
}

void FitEntryHeight(wxTextCtrl* text)
{
    // For a 17-pixel character height, this is 27 pixels.
    const int height = text->GetCharHeight() + kEntryFrame;
    const wxSize least = text->GetMinSize();
    if (least.y < height)
        text->SetMinSize(wxSize(least.x, height));
}

void ShowAllTabs(wxNotebook* notebook)
{
    // Sums the notebook frame and, for each tab, its title width plus the tab's own padding. Two
    // titles 40 and 60 pixels wide give 12 + 72 + 92 = 176.
    int tabs = kNotebookFrame;
    for (size_t page = 0; page < notebook->GetPageCount(); ++page)
        tabs += notebook->GetTextExtent(notebook->GetPageText(page)).x + kTabPadding;
    // Its pages may be wider still.
    const wxSize least = notebook->GetMinSize();
    if (least.x < tabs)
        notebook->SetMinSize(wxSize(std::max(tabs, notebook->GetBestSize().x), least.y));
}

wxStaticText* Label(wxWindow* parent, int id, const char* text, const wxSize& size, long style,
                    const SFont& font, const char* tip)
{
    wxStaticText* label = new wxStaticText(parent, id, Str(text), wxDefaultPosition, wxDefaultSize, style);
    // The font is set before the minimum size, so the best size used there reflects that font.
    ApplyFont(label, font);
    ApplyMinSize(label, size);
    ApplyTip(label, tip);
    return label;
}

wxTextCtrl* Text(wxWindow* parent, int id, const wxSize& size, long style, const char* tip,
                 const SFont& font)
{
    wxTextCtrl* text = new wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, style);
    ApplyFont(text, font);
    ApplyMinSize(text, size);
    // Multiline boxes get their height from their rows, not from a single line.
    if (!(style & wxTE_MULTILINE))
        FitEntryHeight(text);
    ApplyTip(text, tip);
    return text;
}

wxButton* Button(wxWindow* parent, int id, const char* label, const char* tip, bool isDefault,
                 const wxSize& size, long style)
{
    wxButton* button = new wxButton(parent, id, Str(label), wxDefaultPosition, wxDefaultSize, style);
    ApplyMinSize(button, size);
    if (isDefault)
        button->SetDefault();
    ApplyTip(button, tip);
    return button;
}

wxBitmapButton* BitmapButton(wxWindow* parent, int id, const wxBitmap& bitmap, const wxSize& size,
                             const char* tip)
{
    wxBitmapButton* button = new wxBitmapButton(parent, id, bitmap);
    ApplyMinSize(button, size);
    ApplyTip(button, tip);
    return button;
}

wxCheckBox* Check(wxWindow* parent, int id, const char* label, const char* tip, bool checked)
{
    wxCheckBox* box = new wxCheckBox(parent, id, Str(label));
    // A new checkbox starts unticked, so only a ticked start needs a call.
    if (checked)
        box->SetValue(true);
    ApplyTip(box, tip);
    return box;
}

wxRadioButton* Radio(wxWindow* parent, int id, const char* label, const char* tip, bool startsGroup)
{
    // wxRB_GROUP starts a new group of mutually exclusive buttons. Each button without it joins
    // the group before it.
    wxRadioButton* radio = new wxRadioButton(parent, id, Str(label), wxDefaultPosition, wxDefaultSize,
                                             startsGroup ? wxRB_GROUP : 0);
    ApplyTip(radio, tip);
    return radio;
}

wxRadioBox* RadioBox(wxWindow* parent, int id, const char* label,
                     std::initializer_list<const char*> items, int majorDim, bool inRows,
                     const char* tip)
{
    // wxRA_SPECIFY_ROWS or wxRA_SPECIFY_COLS chooses whether majorDim counts rows or columns.
    wxRadioBox* box = new wxRadioBox(parent, id, Str(label), wxDefaultPosition, wxDefaultSize,
                                     Items(items), majorDim, inRows ? wxRA_SPECIFY_ROWS : wxRA_SPECIFY_COLS);
    ApplyTip(box, tip);
    return box;
}

wxListBox* List(wxWindow* parent, int id, const wxSize& size, bool sorted, const char* tip,
                std::initializer_list<const char*> items)
{
    wxListBox* list = new wxListBox(parent, id, wxDefaultPosition, wxDefaultSize, Items(items),
                                    wxLB_SINGLE | (sorted ? wxLB_SORT : 0));
    ApplyMinSize(list, size);
    ApplyTip(list, tip);
    return list;
}

wxChoice* Choice(wxWindow* parent, int id, std::initializer_list<const char*> items,
                 const wxSize& size, const char* tip)
{
    wxChoice* choice = new wxChoice(parent, id, wxDefaultPosition, wxDefaultSize, Items(items));
    ApplyMinSize(choice, size);
    ApplyTip(choice, tip);
    return choice;
}

wxSpinCtrl* Spin(wxWindow* parent, int id, const char* text, int low, int high, int initial,
                 const wxSize& size, const char* tip)
{
    // The initial value is passed both as text and as a number.
    wxSpinCtrl* spin = new wxSpinCtrl(parent, id, Str(text), wxDefaultPosition, wxDefaultSize,
                                      wxSP_ARROW_KEYS, low, high, initial);
    ApplyMinSize(spin, size);
    ApplyTip(spin, tip);
    return spin;
}

wxSlider* Slider(wxWindow* parent, int id, int value, int low, int high, const wxSize& size,
                 bool ticks, const char* tip)
{
    wxSlider* slider = new wxSlider(parent, id, value, low, high, wxDefaultPosition, wxDefaultSize,
                                    wxSL_HORIZONTAL | (ticks ? wxSL_AUTOTICKS : 0));
    ApplyMinSize(slider, size);
    ApplyTip(slider, tip);
    return slider;
}

wxGauge* Gauge(wxWindow* parent, int id, int range)
{
    return new wxGauge(parent, id, range, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL | wxGA_SMOOTH);
}

wxStaticLine* Line(wxWindow* parent, const wxSize& size, bool vertical)
{
    // Every line shares ID_LINE, so lines are never looked up by id.
    wxStaticLine* line = new wxStaticLine(parent, ID_LINE, wxDefaultPosition, wxDefaultSize,
                                          vertical ? wxLI_VERTICAL : wxLI_HORIZONTAL);
    ApplyMinSize(line, size);
    return line;
}

wxSizer* Finish(wxWindow* parent, wxSizer* top, bool callFit, bool setSizer)
{
    // Without setSizer, the sizer is returned unattached and callFit is ignored.
    if (setSizer) {
        parent->SetSizer(top);
        if (callFit)
            top->SetSizeHints(parent);
    }
    return top;
}

} // namespace LayoutKit
