/*
 * Copies UTF-16 text into a platform string buffer and holds it in one variable, which the
 * destructor and clear() release the same way.
 */
#include "host/host_string.h"

#include "platform/string_buffer.h"

namespace tabulo::host {

HostString::HostString(std::u16string_view text)
    : buffer_(platform::toHost(
          platform::allocStringBuffer(text.data(), static_cast<uint32_t>(text.size())))) {}

HostString::~HostString() { clear(); }

void HostString::clear() {
  platform::freeStringBuffer(platform::toUnits(buffer_));
  // Without this reset, the destructor would free the same buffer again after clear().
  buffer_ = nullptr;
}

Text HostString::text() const { return Text(view()); }

std::u16string_view HostString::view() const {
  const char16_t* units = platform::toUnits(buffer_);
  if (units == nullptr) return std::u16string_view();
  return std::u16string_view(units, platform::stringBufferLength(units));
}

}  // namespace tabulo::host
