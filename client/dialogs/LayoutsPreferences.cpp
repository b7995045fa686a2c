// Layouts of the Preferences notebook, its pages and the voice chooser.

#include <wx/notebook.h>
#include <wx/panel.h>

#include "client/core/DownloadThread.h"
#include "client/core/WxText.h"
#include "client/dialogs/DialogIds.h"
#include "client/dialogs/DialogLayouts.h"
#include "client/dialogs/LayoutKit.h"

using namespace LayoutKit;

// Builds the sizer trees for the Preferences notebook, its six pages and the voice chooser. Each
// public function takes the parent window plus callFit and setSizer and passes them on to
// LayoutKit's Finish. PreferencesLayout creates a notebook and gives each page its own panel
// through AddPage, then adds Help, OK and Cancel beneath it. Controls are known only by their
// DialogIds constants, which the dialogs later look up with FindWindow to load and save values, so
// an id changed here must change in that dialog too. kMoreEnginesAddress is opened by the new-game
// dialog's more-engines button.
const char* const kMoreVoicesAddress = "https://www.pemberlode.example/rookwell/voices/";
const char* const kMoreEnginesAddress = "https://www.pemberlode.example/rookwell/engines/";

namespace {

// Signature shared by every page layout here, so AddPage can take any of them as a plain function
// pointer.
typedef wxSizer* (*PageLayout)(wxWindow*, bool, bool);

// Each page is a fresh panel owned by the notebook. Its layout runs with fitting and sizer setting
// both on, so the panel sizes itself to its controls before the notebook adds it as a tab. Tabs
// appear in call order.
void AddPage(wxNotebook* notebook, const char* title, PageLayout layout)
{
    wxPanel* page = new wxPanel(notebook, wxID_ANY);
    layout(page, true, true);
    notebook->AddPage(page, Str(title));
}

// One titled box holding a read-only text of width 120 that stretches, with a button at its right.
// The preferences dialog writes the chosen voice name into the text, and the button opens the
// voice chooser.
wxStaticBoxSizer* VoiceGroup(wxWindow* parent, const char* title, int textId, int buttonId,
                             const char* buttonLabel, const char* tip)
{
    wxStaticBoxSizer* group = Group(parent, title, wxVERTICAL);
    wxBoxSizer* row = Row();
    Add(row, Text(parent, textId, wxSize(120, -1), wxTE_READONLY, nullptr), 1);
    Add(row, Button(parent, buttonId, buttonLabel, tip));
    Add(group, row, 1);
    return group;
}

// Reads labels and tips as alternating pairs and makes one check box per pair, numbering ids
// upward from firstId. Eight entries give four boxes with ids firstId to firstId+3, so the id
// constants of one column must run consecutively in label order. A trailing unpaired entry fails
// the p + 1 < end test and is skipped.
wxStaticBoxSizer* BrowserColumn(wxWindow* parent, const char* title, int firstId,
                                std::initializer_list<const char*> labelsAndTips)
{
    wxStaticBoxSizer* group = Group(parent, title, wxVERTICAL);
    wxBoxSizer* column = Column();
    int id = firstId;
    for (const char* const* p = labelsAndTips.begin(); p + 1 < labelsAndTips.end(); p += 2)
        Add(column, Check(parent, id++, p[0], p[1]), 1);
    Add(group, column, 1);
    return group;
}

} // namespace

wxSizer* PreferencesLayout(wxWindow* parent, bool callFit, bool setSizer)
{
    wxBoxSizer* top = Column();
    wxNotebook* notebook = new wxNotebook(parent, ID_PREFS_NOTEBOOK, wxDefaultPosition, wxDefaultSize, 0, "notebook");
    // Tab order follows these calls: Voice is first and Performance last.
    AddPage(notebook, "Voice", VoicePageLayout);
    AddPage(notebook, "Board", BoardPageLayout);
    AddPage(notebook, "Music", MusicPageLayout);
    AddPage(notebook, "Browser", BrowserPageLayout);
    AddPage(notebook, "Updates", UpdatesPageLayout);
    AddPage(notebook, "Performance", PerformancePageLayout);
    ShowAllTabs(notebook);
    Add(top, notebook, 1, GROW);
    wxBoxSizer* buttons = Row();
    Add(buttons, Button(parent, ID_PREFS_HELP, "&Help", "Help on the preferences"));
    Add(buttons, Button(parent, ID_PREFS_OK, "&OK", "Keep the changes", true));
    Add(buttons, Button(parent, ID_PREFS_CANCEL, "&Cancel", "Forget the changes"));
    // The button row is right-aligned and does not stretch with the dialog.
    Add(top, buttons, 0, RIGHT);
    return Finish(parent, top, callFit, setSizer);
}

wxSizer* VoicePageLayout(wxWindow* parent, bool callFit, bool setSizer)
{
    wxBoxSizer* top = Column();
    wxBoxSizer* row = Row();
    wxBoxSizer* column = Column();
    // The two voice boxes share the column height equally, each with proportion 1.
    Add(column, VoiceGroup(parent, "Your Voice", ID_PREFS_WHITE_VOICE, ID_PREFS_WHITE_VOICE_CHANGE, "Ch&ange",
                           "Change your voice"),
        1, GROW);
    Add(column, VoiceGroup(parent, "Opponent's Voice", ID_PREFS_BLACK_VOICE, ID_PREFS_BLACK_VOICE_CHANGE, "Cha&nge",
                           "Change opponent's voice"),
        1, GROW);
    Add(row, column, 1, GROW);
    Add(top, row, 1, GROW);
    Add(top, Check(parent, ID_PREFS_SAY_CHECK, "&Say 'check'"), 0, 0, 10);
    return Finish(parent, top, callFit, setSizer);
}

wxSizer* BoardPageLayout(wxWindow* parent, bool callFit, bool setSizer)
{
    wxBoxSizer* top = Column();
    wxBoxSizer* row = Row();
    wxStaticBoxSizer* group = Group(parent, "Installed Boards", wxHORIZONTAL);
    wxBoxSizer* list = Column();
    // Sized like the other lists: an unsized list that gets entries while its
    // page is hidden leaves GTK no room for its scroll bar.
    Add(list, List(parent, ID_PREFS_BOARDS, wxSize(140, 100), true, nullptr), 1);
    Add(group, list, 0, GROW);
    wxBoxSizer* about = Row();
    // Read-only rich multiline box that takes the rest of the group's width. The dialog fills it
    // with the about text of the selected board.
    Add(about, Text(parent, ID_PREFS_BOARD_ABOUT, wxSize(220, -1), wxTE_READONLY | wxTE_MULTILINE | wxTE_RICH,
                    nullptr),
        1, GROW);
    Add(group, about, 1, GROW);
    Add(row, group, 1, GROW);
    Add(top, row, 1, GROW);
    // The dialog acts on this box as soon as it is toggled, not only on OK.
    Add(top, Check(parent, ID_PREFS_HIDE_LINKS, "&Hide board links", "Hides the links drawn around the board"));
    return Finish(parent, top, callFit, setSizer);
}

wxSizer* MusicPageLayout(wxWindow* parent, bool callFit, bool setSizer)
{
    wxBoxSizer* top = Column();
    wxStaticBoxSizer* group = Group(parent, "Music", wxVERTICAL);
    Add(group, Check(parent, ID_PREFS_MUSIC_ENABLE, "&Play music", "Plays music in the background"));
    wxBoxSizer* row = Row();
    Add(row, Label(parent, ID_LABEL, "Volume"));
    // Starts at 255 within a 0 to 255 range. The dialog then sets the saved volume, and each
    // scroll sets the music and jingle channels to the slider position.
    Add(row, Slider(parent, ID_PREFS_MUSIC_VOLUME, 255, 0, 255, wxSize(160, -1), false,
                    "Move the slider to change the volume of the music"),
        1, GROW);
    Add(group, row, 0, GROW);
    Add(top, group, 0, GROW);
    return Finish(parent, top, callFit, setSizer);
}

wxSizer* BrowserPageLayout(wxWindow* parent, bool callFit, bool setSizer)
{
    wxBoxSizer* top = Column();
    wxBoxSizer* row = Row();
    // Only the first id of each column is passed; the other three follow it, and the dialog maps
    // all eight ids to their own setting keys.
    Add(row, BrowserColumn(parent, "Left Column", ID_PREFS_BROWSER_ACTIVE_GAMES,
                           {"Active Games", "Displays a list of currently active games",
                            "Tip of the day", "Displays a useful tip",
                            "News", "Displays informative news items",
                            "Played Games", "Displays the games in your played games folder"}),
        1, GROW);
    Add(row, BrowserColumn(parent, "Right Column", ID_PREFS_BROWSER_LAUNCHPAD,
                           {"Launchpad", "Quick links to Rookwell features",
                            "Profile", "Displays your profile information",
                            "Statistics", "Displays statistics on the games you have played",
                            "Links", "Displays useful links"}),
        1, GROW);
    Add(top, row, 1, GROW);
    wxBoxSizer* apply = Column();
    // Apply saves the browser choices and rebuilds the browser without closing the dialog.
    Add(apply, Button(parent, ID_PREFS_BROWSER_APPLY, "&Apply", "Applies the changes and refreshes the browser"));
    Add(top, apply);
    return Finish(parent, top, callFit, setSizer);
}

wxSizer* UpdatesPageLayout(wxWindow* parent, bool callFit, bool setSizer)
{
    wxBoxSizer* top = Column();
    wxStaticBoxSizer* program = Group(parent, "Program", wxVERTICAL);
    Add(program, Check(parent, ID_PREFS_UPDATES_APP, "Check for new version",
                       "Looks once a week for a newer version of Rookwell"));
    wxBoxSizer* checkRow = Row();
    Add(checkRow, Button(parent, ID_PREFS_CHECK_NOW, "&Check now", "Checks for a newer version of Rookwell now"));
    Add(checkRow, Label(parent, ID_LABEL, "Checks for a newer version of Rookwell"));
    Add(program, checkRow);
    Add(top, program, 0, GROW);
    wxStaticBoxSizer* browser = Group(parent, "Browser", wxVERTICAL);
    Add(browser, Check(parent, ID_PREFS_UPDATES_BROWSER, "Update browser",
                       "Downloads news and links for the browser once a week"));
    Add(browser, Button(parent, ID_PREFS_UPDATE_NOW, "&Update now", "Downloads news and links now"));
    Add(top, browser, 0, GROW);
    wxBoxSizer* note = Column();
    // Centred multiline note. The folder path goes on its own label just below it.
    Add(note, Label(parent, ID_LABEL,
                    "Updates are done once a week.\n(No personal information is sent.)\n"
                    "Downloaded files are stored in",
                    wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL),
        0, 0, 0);
    // The folder the client writes live content to: the program folder's,
    // or the data folder's of an install for every account.
    wxStaticText* folder = Label(parent, ID_PREFS_LIVE_CONTENT_FOLDER, "", wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
    // The path is wrapped in quotes and set with SetLabelText, which shows an ampersand in the
    // path literally instead of treating it as a mnemonic.
    folder->SetLabelText("\"" + ToWx(ProgramFolderPath("live content").c_str()) + "\"");
    Add(note, folder, 0, 0, 0);
    Add(top, note, 1);
    return Finish(parent, top, callFit, setSizer);
}

wxSizer* PerformancePageLayout(wxWindow* parent, bool callFit, bool setSizer)
{
    wxBoxSizer* top = Column();
    wxBoxSizer* body = Column();
    wxStaticBoxSizer* graphics = Group(parent, "Graphics", wxVERTICAL);
    wxBoxSizer* boxes = Column();
    // The dialog saves these three boxes on OK; the note at the bottom of the page tells the user
    // they take effect on the next run.
    Add(boxes, Check(parent, ID_PREFS_16BIT, "Use 16 bit graphics",
                     "Uses thousands of colours rather than the usual millions"));
    Add(boxes, Check(parent, ID_PREFS_DISABLE_FILTERING, "Disable filtering",
                     "Disables the smoothing effect when images are scaled"));
    Add(boxes, Check(parent, ID_PREFS_SMALL_TEXTURES, "No large textures",
                     "Restricts texture sizes to a maximum of 256 x 256 pixels"));
    Add(graphics, boxes);
    Add(graphics, Label(parent, ID_LABEL, "Recommended only for older graphics cards."));
    Add(body, graphics, 0, GROW);
    wxStaticBoxSizer* sound = Group(parent, "Sound", wxVERTICAL);
    wxBoxSizer* mute = Column();
    Add(mute, Check(parent, ID_PREFS_MUTE, "Mute", "Disables all sound"), 1);
    Add(mute, Label(parent, ID_LABEL, "Check to disable sound."), 1);
    Add(sound, mute);
    Add(body, sound, 0, GROW);
    wxBoxSizer* note = Row();
    Add(note, Label(parent, ID_LABEL, "Changes to this tab will take effect on the next run.", wxDefaultSize,
                    wxALIGN_CENTRE_HORIZONTAL),
        1);
    Add(body, note, 1, GROW);
    Add(top, body, 1, GROW);
    return Finish(parent, top, callFit, setSizer);
}

// Layout for the voice chooser: the installed-voice list with a Test button under it on the left,
// a read-only about text on the right that takes the spare width, then Get more, OK and Cancel
// along the bottom right.
wxSizer* SelectVoiceLayout(wxWindow* parent, bool callFit, bool setSizer)
{
    wxBoxSizer* top = Column();
    wxBoxSizer* row = Row();
    wxStaticBoxSizer* group = Group(parent, "Installed Voices", wxHORIZONTAL);
    wxBoxSizer* column = Column();
    Add(column, List(parent, ID_VOICE_LIST, wxSize(140, 100), true, "List of installed voices"), 1);
    Add(column, Button(parent, ID_VOICE_TEST, "&Test", "Test this voice"), 0, GROW);
    Add(group, column, 0, GROW);
    Add(group, Text(parent, ID_VOICE_ABOUT, wxSize(180, -1), wxTE_READONLY | wxTE_MULTILINE | wxTE_RICH,
                    "Information about this voice"),
        1, GROW);
    Add(row, group, 1, GROW);
    Add(top, row, 1, GROW);
    wxBoxSizer* buttons = Row();
    Add(buttons, Button(parent, ID_VOICE_GET_MORE, "&Get more voices",
                        "Visit www.pemberlode.example to download more voices"));
    Add(buttons, Button(parent, ID_VOICE_OK, "&OK", nullptr, true));
    Add(buttons, Button(parent, ID_VOICE_CANCEL, "&Cancel"));
    Add(top, buttons, 0, RIGHT);
    return Finish(parent, top, callFit, setSizer);
}
