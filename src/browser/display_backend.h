#pragma once
// The display the client's windows go to. The main window's start rectangle,
// pop-up placement and the screen functions of the page need X11: a Wayland
// session lets no client place its windows, and RandR and xrandr work only on
// X. Where a Wayland session offers XWayland, the client uses that.

namespace vorna {

// Before gtk_init: when the X display of $DISPLAY answers, GDK is held to its
// X11 back end, and so are the engine's processes, which inherit
// GDK_BACKEND. Otherwise GDK picks as usual (Wayland without XWayland).
void PreferX11Display();

// After gtk_init: a display that is not X11 gets one software-log line naming
// what does not work on it.
void NoteDisplayLimits();

}  // namespace vorna
