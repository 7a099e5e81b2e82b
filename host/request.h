// Requests, result lists and host events in the module's list encoding.
//
// A request is "alias.command," followed by an encoded list: the return
// target (where an asynchronous call's return code goes; may be empty), then
// parameter names and values in pairs. The value given for an output
// parameter is not an input: it names the target under which the caller
// wants to receive that output. A synchronous call hands its outputs back as
// a result list of (target, value) pairs; an asynchronous call sends each as
// a host event: a copy-data message whose text is the host-event tag
// followed by the encoded list (target, value).
//
// Encoding and decoding are the module's own (codec/encoded_list.h).
#ifndef TABULO_HOST_REQUEST_H_
#define TABULO_HOST_REQUEST_H_

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "host/host_string.h"
#include "host/host_text.h"

namespace tabulo::host {

struct Request {
  Text alias;
  Text command;
  Text returnTarget;
  // (name, value) in the order they are sent; a later pair with the same
  // name (ignoring case) replaces an earlier one inside the module.
  std::vector<std::pair<Text, Text>> parameters;

  // The request text that Dispatch and DispatchSync take.
  Text encode() const;
};

// A (target, value) pair: an output of a call, or one host event.
struct Delivery {
  Text target;
  Text value;
  bool operator==(const Delivery& other) const = default;
};

Text encodeElements(const std::vector<Text>& elements);
// Every element of a list, including the empty ones a short list implies;
// at most `limit` of them, so a hostile count costs nothing.
std::vector<Text> decodeElements(std::u16string_view list, size_t limit = 1u << 20);

// The pairs of a synchronous call's result list, in list order.
std::vector<Delivery> decodeResultList(std::u16string_view list);
// The same from the module's own buffer, which is freed as soon as its
// elements are copied out: a long result (a window of a million rows) is
// held at most twice at any moment on its way to the caller.
std::vector<Delivery> takeResultList(HostString* list);

// The host event in a copy-data message's bytes (UTF-16 units); nothing when
// the message is not a host event.
std::optional<Delivery> decodeHostEvent(const void* bytes, uint32_t size);
// The message text the module sends for one host event (for tests and fakes).
Text encodeHostEvent(const Delivery& event);

}  // namespace tabulo::host

#endif  // TABULO_HOST_REQUEST_H_
