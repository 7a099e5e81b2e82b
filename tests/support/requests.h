// Requests and result lists as a test writes and reads them: built and
// decoded here, independently of the module's own codec, so that a fault in
// the codec cannot hide itself.
#ifndef TABULO_TESTS_SUPPORT_REQUESTS_H_
#define TABULO_TESTS_SUPPORT_REQUESTS_H_

#include <string>
#include <vector>

namespace tabulo::testing {

// Builds "alias.command," followed by the encoded list of `elements`.
std::u16string request(const std::u16string& aliasAndCommand,
                       const std::vector<std::u16string>& elements);
std::u16string encode(const std::vector<std::u16string>& elements);
// Decodes a well-formed list.
std::vector<std::u16string> decode(const std::u16string& list);

}  // namespace tabulo::testing

#endif  // TABULO_TESTS_SUPPORT_REQUESTS_H_
