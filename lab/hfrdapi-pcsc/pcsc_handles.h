#pragma once
// The resource manager's context and a connection to a card, each released
// with its owner.
#include <winscard.h>

namespace vorna::pcsc {

class PcscContext {
 public:
  PcscContext() = default;
  ~PcscContext() { release(); }
  PcscContext(const PcscContext&) = delete;
  PcscContext& operator=(const PcscContext&) = delete;

  // SCARD_S_SUCCESS when there is one (made now or before).
  LONG establish() {
    if (valid_) return SCARD_S_SUCCESS;
    const LONG result = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context_);
    valid_ = result == SCARD_S_SUCCESS;
    return result;
  }
  void release() {
    if (valid_) SCardReleaseContext(context_);
    valid_ = false;
  }
  bool valid() const { return valid_; }
  SCARDCONTEXT get() const { return context_; }

 private:
  SCARDCONTEXT context_ = 0;
  bool valid_ = false;
};

class CardConnection {
 public:
  CardConnection(SCARDHANDLE handle, DWORD protocol) : handle_(handle), protocol_(protocol) {}
  // The card stays as it is for whoever uses it next.
  ~CardConnection() { SCardDisconnect(handle_, SCARD_LEAVE_CARD); }
  CardConnection(const CardConnection&) = delete;
  CardConnection& operator=(const CardConnection&) = delete;

  SCARDHANDLE get() const { return handle_; }
  DWORD protocol() const { return protocol_; }
  void setProtocol(DWORD protocol) { protocol_ = protocol; }

 private:
  SCARDHANDLE handle_;
  DWORD protocol_;
};

}  // namespace vorna::pcsc
