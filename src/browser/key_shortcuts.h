#pragma once
// The client's keyboard shortcuts, decided from a key press alone (no display).
#include <cstdint>

namespace vorna {

enum class ShortcutAction { kNone, kReload, kInspector, kClearCache, kFullScreen };

struct ShortcutDecision {
  ShortcutAction action = ShortcutAction::kNone;
  bool consumed = false;  // the page never sees a consumed key
};

// `keyval` is a GDK key value, `state` the event's GdkModifierType bits.
// Lock states (Caps Lock, Num Lock) never count as modifiers.
ShortcutDecision ShortcutFor(unsigned keyval, unsigned state);

// Acts once per key press. The engine hands a key the page did not consume
// back to the window a second time, with the same event time; that second
// delivery does nothing. Auto-repeat gives new times, so it counts anew.
class ShortcutFilter {
 public:
  ShortcutDecision OnKeyPress(unsigned keyval, unsigned keycode, unsigned state, uint32_t time);

 private:
  bool seen_ = false;
  unsigned lastKeycode_ = 0;
  uint32_t lastTime_ = 0;
};

}  // namespace vorna
