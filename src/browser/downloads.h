#pragma once
// Downloads of every web view: data exports go through the Save As dialog;
// the client's own upgrade package (a ".deb" from the service or the vendor
// site) goes to <documents>/Downloads/ with a progress window and is handed to
// the desktop's package installer. The commands reach the window whose view
// downloads: 32003 progress, 32001 package ready, 32007 file ready, 32002
// failed. Each download keeps its own state, so downloads that overlap cannot
// change each other.
#include <webkit2/webkit2.h>

namespace vorna {

class MainWindow;

// For "download-started" of every web context.
void OnDownloadStarted(WebKitWebContext* context, WebKitDownload* download, gpointer);

// A frame's response is downloaded when it is an attachment or the engine
// cannot show it; otherwise the engine decides. True when decided here.
bool DecideResponse(WebKitResponsePolicyDecision* decision);

// Command 32003: shows the progress window at `percent` (1..100), unless the
// user has cancelled the upgrade.
void ShowUpgradeProgressCommand(int percent);
// Command 32001: opens the completed package of `window`'s view with the
// desktop's installer and closes the window; on failure explains the ways to
// upgrade by hand and keeps running.
void InstallUpgradePackage(MainWindow& window);

}  // namespace vorna
