#include "host/host_string.h"

#include "platform/string_buffer.h"

namespace tabulo::host {

HostString::HostString(std::u16string_view text)
    : buffer_(platform::toHost(
          platform::allocStringBuffer(text.data(), static_cast<uint32_t>(text.size())))) {}

HostString::~HostString() { platform::freeStringBuffer(platform::toUnits(buffer_)); }

Text HostString::text() const {
  const char16_t* units = platform::toUnits(buffer_);
  if (units == nullptr) return Text();
  return Text(units, platform::stringBufferLength(units));
}

}  // namespace tabulo::host
