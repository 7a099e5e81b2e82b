// HostString: one host-owned BSTR, by the platform's contract.
//
// Ownership rules of the boundary, as a host sees them:
//  - An in-argument is the host's: it allocates the buffer, passes it, and
//    frees it afterwards; the module only borrows it.
//  - An out-argument (a pointer to the host's variable) is replaced: the
//    module frees what the variable holds and stores a new buffer, which the
//    host then owns and frees.
// A HostString owns whatever buffer its variable holds at any moment, so
// passing out() to an export and destroying the object later follows both
// rules. Buffers come from the platform's string allocator
// (platform/string_buffer.h), the one the module frees with.
#ifndef TABULO_HOST_HOST_STRING_H_
#define TABULO_HOST_HOST_STRING_H_

#include "host/host_text.h"
#include "platform/platform.h"

namespace tabulo::host {

class HostString {
 public:
  HostString() = default;  // a null BSTR: the empty text
  explicit HostString(std::u16string_view text);
  ~HostString();
  HostString(const HostString&) = delete;
  HostString& operator=(const HostString&) = delete;

  // The buffer to pass as an in-argument; still owned by this object.
  platform::HostUnit* get() const { return buffer_; }
  // The variable to pass as an out-argument: the module may free the buffer
  // it holds and store another one, which this object then owns.
  platform::HostUnit** out() { return &buffer_; }

  bool isNull() const { return buffer_ == nullptr; }
  // Frees the buffer; the text is empty (null) again.
  void clear();
  // The text by the buffer's own length (zero units included).
  Text text() const;
  // The same text without a copy; valid until the buffer changes or goes.
  std::u16string_view view() const;

 private:
  platform::HostUnit* buffer_ = nullptr;
};

}  // namespace tabulo::host

#endif  // TABULO_HOST_HOST_STRING_H_
