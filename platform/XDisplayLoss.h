#pragma once

// The X server can go at any moment: the end of a desktop session takes it
// first (Xwayland goes with the compositor, a display manager stops its Xorg
// server), or it crashes. Xlib then calls its I/O error handler inside
// whichever of its calls met the broken connection, and ends the program
// when that handler returns; the toolkit's own handler ends it at once with
// a failing status.

// From now on a broken connection to the X server runs end once, on the
// thread calling this (the GUI thread), inside the call that met the break,
// and then ends the program with status 0: nothing returns to the toolkit,
// whose display is gone. Call it once the toolkit has opened display (an
// Xlib Display*): its handler is replaced, and SIGPIPE is ignored from then
// on. end must not need the display; an Xlib call on the way meets the break
// again and comes back failed. A break met first on another thread is handed
// to the GUI thread through handOver (called on that thread; it must have
// the GUI thread call EndForLostXDisplay), and that thread waits for the end.
void WatchForLostXDisplay(void* display, void (*end)(), void (*handOver)());

// On the GUI thread: the end of a lost display, unless it runs already.
void EndForLostXDisplay();
