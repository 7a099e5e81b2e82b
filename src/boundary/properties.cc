/*
 * Answers reads and writes of the named properties. A read tries the texts built on demand, then
 * the registered properties, then the computed numbers, and ends with an empty text and result 1
 * when none matches. Writes go to the host window or the moniker registry and refuse other names
 * with 1.
 */
#include "boundary/properties.h"

#include "codec/encoded_list.h"
#include "foundation/text_rules.h"
#include "framework/dispatch.h"
#include "framework/thread_registry.h"
#include "manifest/manifest.h"
#include "messaging/copy_data_queue.h"
#include "registry/registries.h"

namespace tabulo {
namespace {

bool isNamed(const WideString& name, const char16_t* wanted) {
  return name.compareNoCase(wanted) == 0;
}

// A computed property: its number as "%d" text and as the result. Window
// handles wider than 32 bits are written in full; the result keeps 32 bits.
int32_t numberProperty(int64_t number, WideString* text) {
  text->format(u"%lld", {number});
  // The text keeps the full number while the result keeps the low 32 bits: 4294967301 gives the
  // text "4294967301" and the result 5.
  return static_cast<int32_t>(number);
}

void storeMonikers(const char16_t* value, int32_t length) {
  Registries* set = registries();
  if (set == nullptr) return;
  DecodedList list;
  decodeList(value, length, 0, &list);
  // Pairs past the stored texts have empty monikers and are skipped, so the
  // trailing run of empty elements needs no walk.
  const int64_t stored = static_cast<int64_t>(list.texts.size());
  // Elements alternate moniker, value. With an odd count the last moniker has no partner, and at()
  // then supplies the empty text as its value.
  for (int64_t i = 0; i < stored; i += 2) {
    const WideString moniker = list.at(i);
    if (moniker.isEmpty()) continue;
    set->monikers->set(moniker, list.at(i + 1));
  }
}

}  // namespace

PropertyRegistrar::PropertyRegistrar(const char16_t* name, const char16_t* value) {
  // This has to come first: the next lines use the registries without a null check.
  enterRegistries();
  WideString key(name);
  // Keys are stored in upper case, and getProperty converts the name the same way before its
  // lookup, so callers may use any case.
  key.toUpper();
  registries()->properties->set(key, WideString(value));
}

PropertyRegistrar::~PropertyRegistrar() { leaveRegistries(); }

int32_t getProperty(const WideString& name, WideString* text) {
  if (isNamed(name, u"Plugin_Commands")) {
    *text = commandListText();
    return 0;
  }
  if (isNamed(name, u"Plugin_Manifest")) {
    *text = manifestText();
    return 0;
  }
  if (isNamed(name, u"Plugin_Aliases")) {
    *text = aliasListText();
    return 0;
  }
  if (isNamed(name, u"Min_Varnel_Ver")) {
    *text = WideString(u"03.01.0000");
    return 0;
  }
  // Registered properties are consulted before the computed ones below, so a registered name would
  // hide a computed property of the same name.
  if (Registries* set = registries()) {
    WideString key(name);
    key.toUpper();
    if (set->properties->find(key, text)) return 0;
  }
  if (isNamed(name, u"Plugin_Commands_Pending")) {
    ThreadRegistry* threads = currentThreadRegistry();
    return numberProperty(threads != nullptr ? threads->count() : 0, text);
  }
  if (isNamed(name, u"Plugin_Messages_Pending")) {
    CopyDataQueue* queue = currentQueue();
    return numberProperty(queue != nullptr ? queue->pendingCount() : 0, text);
  }
  if (isNamed(name, u"Plugin_Window")) return numberProperty(hostWindow(), text);
  *text = WideString();
  return 1;
}

int32_t setProperty(const WideString& name, const char16_t* value, int32_t length) {
  if (isNamed(name, u"Plugin_Window")) {
    const WideString text(value);
    setHostWindow(static_cast<platform::WindowHandle>(readInteger64(text.buffer(), text.length())));
    return 0;
  }
  if (isNamed(name, u"Plugin_Moniker")) {
    // Passes the caller's length along instead of stopping at a zero unit, because list elements
    // may contain zeros.
    storeMonikers(value, length);
    return 0;
  }
#if defined(TABULO_TEST_SEAMS)
  if (isNamed(name, u"Test_FailThreadCreations")) {
    const WideString text(value);
    failNextThreadCreations(readInteger(text.buffer(), text.length()));
    return 0;
  }
#endif
  return 1;
}

}  // namespace tabulo
