/*
 * Window-free arithmetic for the clock: the time text, the wait until the face next changes, the
 * reminder marks, the blinking and the font shrink factor. Load fills CClockReminders. If Load got
 * -1.0, Begin later passes the marks already behind the starting time. Check then reports marks
 * newly crossed. NextClockChange reads the same marks, so the timer wakes when a mark or a shown
 * second is crossed.
 */
#include "client/view/ClockText.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using Zorlin::CString;

double FitClockFace(int faceWidth, int faceHeight, int nameTop, int margin, const SClockFaceText& text)
{
    double fit = 1.0;
    // The room is each half less a margin on both sides. A 160-pixel face with margin 5 gives 70,
    // so a 100-pixel time yields a fit of 0.7.
    const double room = faceWidth / 2 - 2 * margin;
    for (int width : {text.nameWidth, text.timeWidth})
        if (width > 0)
            fit = std::min(fit, room / width);
    const int height = text.nameHeight + text.timeHeight;
    if (height > 0)
        fit = std::min(fit, double(faceHeight - nameTop) / height);
    return std::max(fit, 0.0);
}

int NextClockChange(double msLeft, const CClockReminders& reminders)
{
    if (!(msLeft > 0.0))
        return 0;
    // The text shows the seconds rounded up: it changes once a whole second
    // is reached from above.
    double wait = msLeft - (std::ceil(msLeft * 0.001) - 1.0) * 1000.0;
    // A mark fires once the time is below it.
    for (const CClockReminders::SMark& mark : reminders.GetMarks())
        if (!mark.m_passed && mark.m_mark > 0.0)
            wait = std::min(wait, std::max(msLeft - mark.m_mark + 1.0, 1.0));
    return std::max(1, int(std::ceil(wait)));
}

CString FormatClockTime(double ms)
{
    if (!(ms > 0.0))
        ms = 0.0;
    // Far beyond any game; keeps the conversion to int defined.
    if (ms > 1.0e12)
        ms = 1.0e12;
    long long seconds = (long long)std::ceil(ms * 0.001);
    long long minutes = seconds / 60;
    CString text;
    text.AppendFormat("%02lli:%02lli", minutes, seconds - 60 * minutes);
    return text;
}

namespace {

double ReadSeconds(const CString& item)
{
    CString text(item);
    text.Trim();
    if (text.IsEmpty())
        return 0.0;
    char* end = nullptr;
    double value = std::strtod(text.GetText(), &end);
    // strtod stops at the first character it cannot read, so "30s" reads as 30. No number at all,
    // NaN or infinity gives 0.
    if (end == text.GetText() || !std::isfinite(value))
        return 0.0;
    return value;
}

} // namespace

void CClockReminders::Load(const CString& setting, double remainingMs)
{
    m_marks.clear();
    m_waiting = remainingMs == -1.0;
    if (setting.IsEmpty())
        return;
    // Items split by hand: negative indices of Mid count from the end.
    CString item;
    // Running the loop up to the length itself closes the last item. A trailing comma adds a 0
    // mark, which never fires.
    for (int i = 0; i <= setting.GetLength(); ++i) {
        if (i == setting.GetLength() || setting[i] == ',') {
            m_marks.push_back({ReadSeconds(item) * 1000.0, false});
            item = "";
        } else {
            item.Append(setting[i]);
        }
    }
    std::stable_sort(m_marks.begin(), m_marks.end(),
                     [](const SMark& a, const SMark& b) { return a.m_mark < b.m_mark; });
    if (!m_waiting)
        PassFrom(remainingMs);
}

void CClockReminders::PassFrom(double remainingMs)
{
    for (SMark& mark : m_marks)
        if (mark.m_mark >= remainingMs)
            mark.m_passed = true;
}

void CClockReminders::Begin(double remainingMs)
{
    if (!m_waiting)
        return;
    m_waiting = false;
    PassFrom(remainingMs);
}

bool CClockReminders::Check(double remainingMs)
{
    if (m_waiting || !(remainingMs > 0.0))
        return false;
    bool fired = false;
    for (SMark& mark : m_marks) {
        // Several marks crossed in one step still give a single true.
        if (!mark.m_passed && mark.m_mark > remainingMs) {
            mark.m_passed = true;
            fired = true;
        }
    }
    return fired;
}

void ApplyBlink(CString& text, int& counter)
{
    if (counter <= 0)
        return;
    // Starting from 20, the odd counts 19, 17, ... hide the text, so it alternates and ends shown.
    if (counter % 2 == 1)
        text = "";
    --counter;
}
