/*
 * Maps a key press to a shortcut action and to whether the page is kept from seeing it.
 * ShortcutFilter wraps ShortcutFor and returns no action for a repeated delivery that has the same
 * keycode and event time.
 */
#include "browser/key_shortcuts.h"

#include <gdk/gdk.h>

namespace vorna {
namespace {

// Modifiers that make a combination different; Lock and Mod2 (Num Lock) are
// states of the keyboard, not held keys.
constexpr unsigned kCountedModifiers = GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK |
                                       GDK_MOD3_MASK | GDK_MOD4_MASK | GDK_MOD5_MASK |
                                       GDK_SUPER_MASK | GDK_HYPER_MASK | GDK_META_MASK;

// Only the counted modifiers are compared. Ctrl+Shift with Caps Lock or Num Lock still matches,
// but Ctrl+Shift+Alt does not.
bool ExactlyCtrlShift(unsigned state) {
  return (state & kCountedModifiers) == (GDK_SHIFT_MASK | GDK_CONTROL_MASK);
}

}  // namespace

ShortcutDecision ShortcutFor(unsigned keyval, unsigned state) {
  // F5 and F11 act whatever modifiers are held. Only F5 and Ctrl+Shift+F12 are consumed.
  switch (keyval) {
    case GDK_KEY_F5:
      return {ShortcutAction::kReload, true};
    case GDK_KEY_F12:
      if (ExactlyCtrlShift(state)) return {ShortcutAction::kInspector, true};
      break;
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete:
      if (ExactlyCtrlShift(state)) return {ShortcutAction::kClearCache, false};
      break;
    case GDK_KEY_F11:
      return {ShortcutAction::kFullScreen, false};
    default:
      break;
  }
  return {};
}

ShortcutDecision ShortcutFilter::OnKeyPress(unsigned keyval, unsigned keycode, unsigned state,
                                            uint32_t time) {
  // seen_ keeps the first press from being dropped when its time and keycode happen to equal the
  // zero defaults.
  if (seen_ && time == lastTime_ && keycode == lastKeycode_) return {};
  seen_ = true;
  lastTime_ = time;
  lastKeycode_ = keycode;
  return ShortcutFor(keyval, state);
}

}  // namespace vorna
