#pragma once
// The windows downloads show: the one upgrade progress window of the process
// and a "文件下载完成" window per finished file. Neither takes the focus.
#include <gtk/gtk.h>

#include <functional>

namespace vorna {

inline constexpr const char* kUpgradeWindowClass = "VornaUpgrade";
inline constexpr const char* kDownloadDoneWindowClass = "VornaDownloadDone";

// Shows the progress window at `percent` (0..100), creating it on first use.
// Its button "取消升级" runs `onCancel` and destroys the window.
void ShowUpgradeProgress(int percent, std::function<void()> onCancel);
void HideUpgradeProgress();
void DestroyUpgradeProgress();

// A new window centred over `owner` and kept above it; its 确定 closes it.
void ShowDownloadDoneWindow(GtkWindow* owner);

}  // namespace vorna
