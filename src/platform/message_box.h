#pragma once
// Message boxes: an OK button, no owner window, the caption as the title. The
// box is modeless, so the caller goes on at once; from a worker thread it is
// handed to the main loop, since only the main loop's thread may touch GTK.
#include <string>

namespace vorna {

inline constexpr const char* kMessageBoxCaption = "提示";

void ShowMessageBox(const std::string& utf8Text,
                    const std::string& utf8Caption = kMessageBoxCaption);

}  // namespace vorna
