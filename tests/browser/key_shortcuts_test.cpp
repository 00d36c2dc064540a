// Which key presses are shortcuts, and that one press acts once.
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include "browser/key_shortcuts.h"

namespace vorna {
namespace {

constexpr unsigned kCtrlShift = GDK_CONTROL_MASK | GDK_SHIFT_MASK;
constexpr unsigned kLocks = GDK_LOCK_MASK | GDK_MOD2_MASK;  // Caps Lock, Num Lock

// Only reload and inspector are consumed; clear-cache and full-screen act but let the key through.
// Caps Lock and Num Lock do not matter, and the keypad Delete counts as Delete. Alt, Super or
// AltGr added to Ctrl+Shift+Delete cancel the shortcut, while F11 still acts with Alt.
TEST(KeyShortcuts, Table) {
  struct Case {
    const char* what;
    unsigned keyval, state;
    ShortcutAction action;
    bool consumed;
  } cases[] = {
      {"F5", GDK_KEY_F5, 0, ShortcutAction::kReload, true},
      {"Ctrl+F5", GDK_KEY_F5, GDK_CONTROL_MASK, ShortcutAction::kReload, true},
      {"Ctrl+Shift+F12", GDK_KEY_F12, kCtrlShift, ShortcutAction::kInspector, true},
      {"F12", GDK_KEY_F12, 0, ShortcutAction::kNone, false},
      {"Ctrl+Shift+Delete", GDK_KEY_Delete, kCtrlShift, ShortcutAction::kClearCache, false},
      {"Ctrl+Shift+Delete, Num and Caps Lock on", GDK_KEY_Delete, kCtrlShift | kLocks,
       ShortcutAction::kClearCache, false},
      {"Ctrl+Shift+keypad Delete", GDK_KEY_KP_Delete, kCtrlShift | GDK_MOD2_MASK,
       ShortcutAction::kClearCache, false},
      {"Ctrl+Alt+Shift+Delete", GDK_KEY_Delete, kCtrlShift | GDK_MOD1_MASK, ShortcutAction::kNone,
       false},
      {"Ctrl+Super+Shift+Delete", GDK_KEY_Delete, kCtrlShift | GDK_MOD4_MASK, ShortcutAction::kNone,
       false},
      {"Ctrl+Shift+Delete, AltGr", GDK_KEY_Delete, kCtrlShift | GDK_MOD5_MASK,
       ShortcutAction::kNone, false},
      {"Ctrl+Delete", GDK_KEY_Delete, GDK_CONTROL_MASK, ShortcutAction::kNone, false},
      {"F11", GDK_KEY_F11, 0, ShortcutAction::kFullScreen, false},
      {"Alt+F11", GDK_KEY_F11, GDK_MOD1_MASK, ShortcutAction::kFullScreen, false},
      {"Ctrl+Shift+A", GDK_KEY_A, kCtrlShift, ShortcutAction::kNone, false},
  };
  for (const auto& c : cases) {
    ShortcutDecision decision = ShortcutFor(c.keyval, c.state);
    EXPECT_EQ(decision.action, c.action) << c.what;
    EXPECT_EQ(decision.consumed, c.consumed) << c.what;
  }
}

// The filter reports a press once. The same key, code, state and time seen again gives kNone, a
// later time acts again, and a different key at the same time also acts.
TEST(KeyShortcuts, OnePressActsOnce) {
  constexpr unsigned kF11Code = 95, kDeleteCode = 119;
  ShortcutFilter filter;
  EXPECT_EQ(filter.OnKeyPress(GDK_KEY_F11, kF11Code, 0, 1000).action, ShortcutAction::kFullScreen);
  // The page did not take the key: the engine hands it back, same time.
  EXPECT_EQ(filter.OnKeyPress(GDK_KEY_F11, kF11Code, 0, 1000).action, ShortcutAction::kNone);
  // Held down: every repeat is a new press.
  EXPECT_EQ(filter.OnKeyPress(GDK_KEY_F11, kF11Code, 0, 1033).action, ShortcutAction::kFullScreen);
  EXPECT_EQ(filter.OnKeyPress(GDK_KEY_Delete, kDeleteCode, kCtrlShift, 1033).action,
            ShortcutAction::kClearCache);
  EXPECT_EQ(filter.OnKeyPress(GDK_KEY_Delete, kDeleteCode, kCtrlShift, 1033).action,
            ShortcutAction::kNone);
}

}  // namespace
}  // namespace vorna
