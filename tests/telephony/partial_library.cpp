// A caller-ID library that lacks one operation (the last error): binding it
// must fail and name what is missing.
#include <cstdint>

extern "C" {
int32_t cidbox_open(int32_t, int32_t, int32_t) { return 1; }
void cidbox_close(int32_t, int32_t) {}
int32_t cidbox_channel_info(int32_t, int32_t) { return 1; }
int32_t cidbox_event_callback(int32_t, int32_t, int32_t, void*, intptr_t, intptr_t) { return 0; }
int32_t cidbox_set_param(int32_t, int32_t, int32_t) { return 0; }
}
