#pragma once
// The COPYDATA_OPEN_URL payload: the URL as UTF-16LE with its terminating zero
// unit. Packed by the page's rootDefaultBrowser, read by the main window.
#include <cstdint>
#include <string>
#include <vector>

namespace vorna {

std::vector<uint8_t> OpenUrlPayload(const std::u16string& url);
// The URL up to its first zero unit, as UTF-8.
std::string OpenUrlFromPayload(const std::vector<uint8_t>& payload);

}  // namespace vorna
