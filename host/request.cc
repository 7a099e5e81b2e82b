/*
 * Translates between the host's records and the module's list text, using the module's own codec
 * for the elements. Encoding runs through encodeElements(), which Request::encode() and
 * encodeHostEvent() prefix with a command or a tag. Decoding runs through takeElements(), and
 * pairsOf() groups a result list into deliveries.
 */
#include "host/request.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "codec/encoded_list.h"
#include "foundation/wide_string.h"
#include "messaging/copy_data_queue.h"

namespace tabulo::host {
namespace {

WideString toWide(std::u16string_view text) {
  return WideString(text.data(), static_cast<int32_t>(text.size()));
}

Text fromWide(const WideString& text) {
  return Text(text.buffer(), static_cast<size_t>(text.length()));
}

Text hostEventTag() {
  const std::string_view tag(kHostEventTag);
  return Text(tag.begin(), tag.end());
}

}  // namespace

// The list is a ten-digit count, then for each element a ten-digit length and the text: {"ab", ""}
// becomes 0000000002, 0000000002ab, 0000000000 in one run.
Text encodeElements(const std::vector<Text>& elements) {
  // The module's encoder takes a fixed argument list: each element is
  // encoded as a list of one, and its ten-unit count field dropped.
  constexpr int32_t kCountField = 10;
  WideString list;
  list.format(u"%010d", {static_cast<int64_t>(elements.size())});
  for (const Text& element : elements) {
    // For "ab" the list of one is 0000000001 0000000002ab without the space; dropping ten units
    // leaves the length and the text.
    list.append(encodeList({toWide(element)}).substring(kCountField));
  }
  return fromWide(list);
}

namespace {

// The first `limit` elements of a decoded list; each decoded text is freed
// once it is converted.
std::vector<Text> takeElements(DecodedList* decoded, size_t limit) {
  std::vector<Text> out;
  // The declared count may be larger than the number of texts decoded. A list that declares 2 but
  // holds only "abc" gives "abc" and an empty text, and `limit` bounds how many are filled in.
  const int64_t count = std::min<int64_t>(decoded->size(), static_cast<int64_t>(limit));
  out.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    if (i < static_cast<int64_t>(decoded->texts.size())) {
      out.push_back(fromWide(decoded->texts[static_cast<size_t>(i)]));
      decoded->texts[static_cast<size_t>(i)] = WideString();
    } else {
      out.emplace_back();
    }
  }
  return out;
}

std::vector<Delivery> pairsOf(std::vector<Text> elements) {
  std::vector<Delivery> pairs;
  // Written as i + 1 < size so that an empty list does not wrap around; an unpaired last element
  // is dropped.
  for (size_t i = 0; i + 1 < elements.size(); i += 2) {
    pairs.push_back(Delivery{std::move(elements[i]), std::move(elements[i + 1])});
  }
  return pairs;
}

constexpr size_t kElementLimit = 1u << 20;

}  // namespace

std::vector<Text> decodeElements(std::u16string_view list, size_t limit) {
  DecodedList decoded;
  decodeList(list.data(), static_cast<int32_t>(list.size()), 0, &decoded);
  return takeElements(&decoded, limit);
}

std::vector<Delivery> takeResultList(HostString* list) {
  DecodedList decoded;
  // This view points into the list's buffer, so it must not be used after clear() below.
  const std::u16string_view text = list->view();
  decodeList(text.data(), static_cast<int32_t>(text.size()), 0, &decoded);
  list->clear();
  return pairsOf(takeElements(&decoded, kElementLimit));
}

Text Request::encode() const {
  std::vector<Text> elements;
  // One return target plus a name and a value for each parameter.
  elements.reserve(1 + 2 * parameters.size());
  elements.push_back(returnTarget);
  for (const auto& [name, value] : parameters) {
    elements.push_back(name);
    elements.push_back(value);
  }
  return alias + u"." + command + u"," + encodeElements(elements);
}

std::vector<Delivery> decodeResultList(std::u16string_view list) {
  return pairsOf(decodeElements(list, kElementLimit));
}

std::optional<Delivery> decodeHostEvent(const void* bytes, uint32_t size) {
  static const Text kTag = hostEventTag();
  // Copied out: the platform does not promise the bytes are 2-aligned.
  Text body(size / 2, u'\0');
  // An odd last byte is ignored by size / 2, and the check keeps a null `bytes` with size 0 away
  // from memcpy.
  if (!body.empty()) std::memcpy(body.data(), bytes, body.size() * sizeof(char16_t));
  // A body shorter than the tag compares as different without throwing, so substr() below always
  // starts within the text.
  if (body.compare(0, kTag.size(), kTag) != 0) return std::nullopt;
  // Two elements are enough: a list that declares more still yields its first two, while one that
  // declares fewer is refused.
  const std::vector<Text> items = decodeElements(std::u16string_view(body).substr(kTag.size()), 2);
  if (items.size() != 2) return std::nullopt;
  return Delivery{items[0], items[1]};
}

Text encodeHostEvent(const Delivery& event) {
  return hostEventTag() + encodeElements({event.target, event.value});
}

}  // namespace tabulo::host
