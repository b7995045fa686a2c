/*
 * A clickable globe control. A CGlobeRenderer draws a spinning textured disc into an image, Redraw
 * turns that image into a bitmap, and OnPaint blits the bitmap. Start runs a timer at m_frameRate
 * per second, and each tick passes the monotonic clock to Tick, so the rotation follows elapsed
 * time rather than the number of ticks. Pressing and hovering only change the look passed to
 * Render. Releasing the left button opens the configured web address through the view host.
 */
#include "client/view/Globe.h"


#include <wx/dcclient.h>

#include "client/core/AppServices.h"
#include "client/view/SplashFrame.h"
#include "client/view/ViewHost.h"
#include "foundation/AutoPointer.h"
#include "foundation/Config.h"
#include "foundation/Drive.h"
#include "foundation/Stopwatch.h"
#include "foundation/File.h"
#include "foundation/URL.h"

using namespace Zorlin;

namespace {

const char* const kDefaultWebAddress = "http://www.gridmoor.net/";

// Pictures are read from the globe images folder of the program drive. A file that does not open
// is not loaded, and the image is left as it was.
void LoadPicture(const char* name, CImage& out)
{
    CAutoPointer<CFile> file = GetAppServices().GetProgramDrive().OpenFile(
        CURL(CString("/assets/images/globe/") + name), CFile::kModeRead);
    if (file->IsOpen())
        out.Load(*file, 19);
}

} // namespace

wxBEGIN_EVENT_TABLE(CGlobe, wxWindow)
    EVT_PAINT(CGlobe::OnPaint)
    EVT_TIMER(CGlobe::kTimerId, CGlobe::OnTimer)
    EVT_LEFT_DOWN(CGlobe::OnLeftDown)
    EVT_LEFT_UP(CGlobe::OnLeftUp)
    EVT_ENTER_WINDOW(CGlobe::OnEnter)
    EVT_LEAVE_WINDOW(CGlobe::OnLeave)
wxEND_EVENT_TABLE()

CGlobe::CGlobe(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style)
    : wxWindow(parent, id, position, size, style), m_frameRate(15), m_pressed(false), m_hovered(false)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // A size that is not fully given becomes 100x100, and the chosen size is also the minimum
    // size.
    wxSize area = size.IsFullySpecified() ? size : wxSize(100, 100);
    SetMinSize(area);
    // The pushed look moves the disc 3 pixels, so it keeps that much room.
    int radius = std::min(area.x, area.y) / 2 - 4;
    // For 100x100 the radius is 100/2 - 4 = 46.
    m_renderer.reset(new CGlobeRenderer(area.x, area.y, radius));
    CImage texture, background;
    LoadPicture("earthtex.jpg", texture);
    LoadPicture("globeback.png", background);
    m_renderer->SetTexture(texture);
    m_renderer->SetBackground(background);
    SetToolTip("Gridmoor is a global network of chess players");
    SetCursor(wxCursor(wxCURSOR_HAND));
    // Timer events come to this window under kTimerId, which the event table routes to OnTimer.
    m_timer.SetOwner(this, kTimerId);
    // One render here gives the window a picture before any timer tick.
    Redraw();
}

CGlobe::~CGlobe()
{
    m_timer.Stop();
}

CString CGlobe::GetWebAddress()
{
    // A missing setting and an empty value both give the default address.
    CString address = GetAppServices().GetProgramSettings().GetValueOr(".gridmoor.web", kDefaultWebAddress);
    return address.IsEmpty() ? CString(kDefaultWebAddress) : address;
}

void CGlobe::Start()
{
    // Resetting the renderer's clock makes the next tick only restart timing, so a restart after
    // Stop does not jump the rotation. At 15 frames per second the interval is 1000/15 = 66 ms.
    m_renderer->ResetClock();
    m_timer.Start(1000 / m_frameRate);
}

void CGlobe::Stop()
{
    m_timer.Stop();
}

void CGlobe::Tick(double nowSeconds)
{
    m_renderer->Advance(nowSeconds);
    Redraw();
}

void CGlobe::Redraw()
{
    m_renderer->Render(m_pressed, m_hovered);
    // If the conversion fails, the previous bitmap is kept and painted.
    wxImage image = ToWxImage(m_renderer->GetOutput());
    if (image.IsOk())
        m_bitmap = wxBitmap(image);
    // Refresh(false) skips erasing, in line with the paint-only background style set in the
    // constructor.
    Refresh(false);
}

void CGlobe::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    if (m_bitmap.IsOk())
        dc.DrawBitmap(m_bitmap, 0, 0, false);
}

void CGlobe::OnTimer(wxTimerEvent&)
{
    Tick(Zorlin::MonotonicSeconds());
}

void CGlobe::OnLeftDown(wxMouseEvent&)
{
    m_pressed = true;
    Redraw();
}

void CGlobe::OnLeftUp(wxMouseEvent&)
{
    m_pressed = false;
    Redraw();
    // The address is opened on every release, after the unpressed look has been drawn.
    GetViewHost().OpenUrl(GetWebAddress());
}

void CGlobe::OnEnter(wxMouseEvent&)
{
    m_hovered = true;
    Redraw();
}

void CGlobe::OnLeave(wxMouseEvent&)
{
    // Leaving the window clears the pressed look as well as the hover.
    m_pressed = false;
    m_hovered = false;
    Redraw();
}
