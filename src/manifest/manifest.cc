/*
 * Builds the host-facing texts by walking the registries and appending to one growing string.
 * manifestText() writes the error section first, then one element per binding, passing through
 * commandElement() and parameterElement() when a descriptor is found. Names go through
 * xmlEscape(), while descriptions, defaults and value lists go through percentEncode(); both work
 * on the bytes from unitBytes(). Without registries the lists are empty, and the manifest still
 * carries the framework's own errors.
 */
#include "manifest/manifest.h"

#include <algorithm>
#include <vector>

#include "framework/command_registry.h"
#include "registry/registries.h"

namespace tabulo {
namespace {

// The byte values a single code unit gives in UTF-8 form (each unit alone,
// so each half of a surrogate pair gives three).
int unitBytes(char16_t unit, unsigned char out[3]) {
  // Returns how many bytes of `out` were filled; the rest stay unset, so callers must read no
  // further than that count.
  if (unit < 0x80) {
    out[0] = static_cast<unsigned char>(unit);
    return 1;
  }
  if (unit < 0x800) {
    // Two bytes carry 5 and 6 bits: U+00E9 gives C3 (C0 | 3) and A9 (80 | 29).
    out[0] = static_cast<unsigned char>(0xC0 | (unit >> 6));
    out[1] = static_cast<unsigned char>(0x80 | (unit & 0x3F));
    return 2;
  }
  // Three bytes carry 4, 6 and 6 bits: U+20AC gives E2, 82, AC.
  out[0] = static_cast<unsigned char>(0xE0 | (unit >> 12));
  out[1] = static_cast<unsigned char>(0x80 | ((unit >> 6) & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 | (unit & 0x3F));
  return 3;
}

struct FrameworkError {
  int32_t code;
  const char16_t* message;
};

// Written into every manifest after the registered errors, whether or not the registries exist.
constexpr FrameworkError kFrameworkErrors[] = {
    {-1, u"The plugin raised an unknown exception."},
    {-2, u"The plugin alias name specified does not exist."},
    {-3, u"The command specified does not exist."},
    {-4, u"The plugin raised a 'COM' exception."},
    {-5, u"The command can only be called asynchronously."},
    {-6, u"The command failed to execute due to a temporary system resource error."},
};

void appendNumber(WideString& out, int64_t number) {
  WideString text;
  text.format(u"%d", {number});
  out.append(text);
}

void appendErrorLine(WideString& out, int32_t code, const WideString& message) {
  out.append(u"      <error code=\"");
  appendNumber(out, code);
  out.append(u"\" description=\"");
  out.append(percentEncode(message, true));
  out.append(u"\"/>\n");
}

// Writes the value as given, with no encoding of its own; parameterElement() encodes its values
// before the call.
void appendAttribute(WideString& out, const char16_t* name, const WideString& value) {
  out.appendUnit(u' ');
  out.append(name);
  out.append(u"=\"");
  out.append(value);
  out.appendUnit(u'"');
}

WideString pluginName() {
  WideString name;
  if (Registries* set = registries()) set->properties->find(WideString(u"PLUGIN_NAME"), &name);
  return name;
}

}  // namespace

WideString xmlEscape(const WideString& text) {
  WideString out;
  const char16_t* units = text.buffer();
  // A zero unit ends the text even when the stored length goes on; the other two encoders stop in
  // the same way.
  for (int32_t i = 0; i < text.length() && units[i] != 0; ++i) {
    switch (units[i]) {
      case u'"': out.append(u"&quot;"); break;
      case u'&': out.append(u"&amp;"); break;
      case u'\'': out.append(u"&apos;"); break;
      case u'<': out.append(u"&lt;"); break;
      case u'>': out.append(u"&gt;"); break;
      default: {
        unsigned char bytes[3];
        const int n = unitBytes(units[i], bytes);
        // Each byte is widened to a unit of its own, so U+00E9 becomes the two units 00C3 and
        // 00A9. ASCII passes through unchanged.
        for (int k = 0; k < n; ++k) out.appendUnit(bytes[k]);
      }
    }
  }
  return out;
}

WideString percentEncode(const WideString& text, bool keepBlanks) {
  WideString out;
  const char16_t* units = text.buffer();
  for (int32_t i = 0; i < text.length() && units[i] != 0; ++i) {
    const char16_t u = units[i];
    if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')) {
      out.appendUnit(u);
    } else if (u == u' ') {
      out.appendUnit(keepBlanks ? u' ' : u'+');
    } else {
      // Quotes, '&', '<' and backslashes all end up here, so the result can stand inside a quoted
      // attribute without xmlEscape().
      unsigned char bytes[3];
      const int n = unitBytes(u, bytes);
      for (int k = 0; k < n; ++k) out.append(percentByte(bytes[k]));
    }
  }
  return out;
}

WideString escapeControls(const WideString& text) {
  static constexpr char16_t kLetters[] = u"abtnvfr";  // for units 7 to 13
  WideString out;
  const char16_t* units = text.buffer();
  for (int32_t i = 0; i < text.length() && units[i] != 0; ++i) {
    const char16_t u = units[i];
    if (u >= 7 && u <= 13) {
      out.appendUnit(u'\\');
      // The letters are in unit order: a line feed, unit 10, takes index 3, which is 'n'.
      out.appendUnit(kLetters[u - 7]);
    } else {
      out.appendUnit(u);
    }
  }
  return out;
}

WideString commandListText() {
  WideString out;
  Registries* set = registries();
  if (set == nullptr) return out;
  auto position = set->bindings->firstPosition();
  CommandBinding binding;
  bool first = true;
  // The key is not asked for, because the binding carries the name as it was registered, blanks
  // included.
  while (!position.atEnd() && set->bindings->nextEntry(&position, nullptr, &binding)) {
    if (!first) out.appendUnit(u',');
    out.append(binding.name);
    first = false;
  }
  return out;
}

WideString aliasListText() {
  WideString out;
  Registries* set = registries();
  if (set == nullptr) return out;
  auto position = set->instances->firstPosition();
  WideString alias;
  bool first = true;
  // Here the key itself is the text wanted, so the instance is left out of the step.
  while (!position.atEnd() && set->instances->nextEntry(&position, &alias, nullptr)) {
    if (!first) out.appendUnit(u',');
    out.append(alias);
    first = false;
  }
  return out;
}

WideString parameterElement(const ParameterDescriptor& parameter) {
  WideString out(u"        <parameter name=\"");
  out.append(xmlEscape(parameter.name));
  out.append(u"\" description=\"");
  out.append(percentEncode(parameter.description, true));
  out.appendUnit(u'"');
  // A direction other than 0 or 1 writes no type attribute at all.
  if (parameter.direction == 0) out.append(u" type=\"IN\"");
  if (parameter.direction == 1) out.append(u" type=\"OUT\"");
  if (parameter.filespec != 0) out.append(u" filespec=\"TRUE\"");
  // An optional parameter always shows a default, even an empty one; any other is marked required
  // and its default value is not written.
  if (parameter.optional != 0) {
    // The order matters: a line feed first becomes backslash and 'n', then the backslash is
    // percent-encoded. Encoding first would turn the line feed into its byte form and leave
    // escapeControls() nothing to find.
    appendAttribute(out, u"default", percentEncode(escapeControls(parameter.defaultValue), true));
  } else {
    out.append(u" required=\"TRUE\"");
  }
  if (!parameter.values.isEmpty()) {
    appendAttribute(out, u"values", percentEncode(escapeControls(parameter.values), true));
  }
  out.append(u"/>\n");
  return out;
}

WideString commandElement(const CommandDescriptor& descriptor, int32_t async) {
  WideString out(u"      <command name=\"");
  out.append(xmlEscape(descriptor.name));
  out.appendUnit(u'"');
  if (!descriptor.description.isEmpty()) {
    appendAttribute(out, u"description", percentEncode(descriptor.description, true));
  }
  // The flag comes from the binding, not from the descriptor, so the caller must pass it in.
  if (async != 0) out.append(u" async=\"TRUE\"");
  // Works on a copy, so the fallback to the plugin-wide "ADDED" attribute leaves the descriptor
  // untouched.
  WideString added = descriptor.added;
  if (added.isEmpty()) {
    if (Registries* set = registries()) set->attributes->find(WideString(u"ADDED"), &added);
  }
  if (!added.isEmpty()) appendAttribute(out, u"added", added);
  // A replacement is written only along with a deprecation; set alone, it does not appear.
  if (!descriptor.deprecated.isEmpty()) {
    appendAttribute(out, u"deprecated", descriptor.deprecated);
    if (!descriptor.replacement.isEmpty()) appendAttribute(out, u"replacement", descriptor.replacement);
  }
  if (descriptor.excludedfromas3 != 0) out.append(u" excludedfromas3=\"true\"");
  if (descriptor.hidden != 0) out.append(u" hidden=\"true\"");
  if (!descriptor.errors.empty()) {
    // Sorting a copy makes the output independent of the order of declaration: 3, -1, 2 gives
    // "-1,2,3". Duplicates stay.
    std::vector<int32_t> codes;
    for (const auto& error : descriptor.errors) codes.push_back(error->code);
    std::sort(codes.begin(), codes.end());
    out.append(u" errors=\"");
    for (size_t i = 0; i < codes.size(); ++i) {
      if (i > 0) out.appendUnit(u',');
      appendNumber(out, codes[i]);
    }
    out.appendUnit(u'"');
  }
  out.append(u">\n");
  // Parameters keep the descriptor's order, unlike the error codes above.
  for (const auto& parameter : descriptor.parameters) out.append(parameterElement(*parameter));
  out.append(u"      </command>\n");
  return out;
}

WideString manifestText() {
  // Read once, so the opening and closing tags carry the same name even if the property changes
  // during the walk.
  const WideString name = pluginName();
  WideString out(u"<Varnel>\n  <");
  out.append(name);
  out.append(u">\n    <errors>\n");
  Registries* set = registries();
  if (set != nullptr) {
    auto position = set->errors->firstPosition();
    uint32_t code = 0;
    WideString message;
    while (!position.atEnd() && set->errors->nextEntry(&position, &code, &message)) {
      // The registry's keys are unsigned; the cast brings negative codes back, so key 0xFFFFFFFF
      // is written as -1.
      appendErrorLine(out, static_cast<int32_t>(code), message);
    }
  }
  for (const FrameworkError& error : kFrameworkErrors) {
    appendErrorLine(out, error.code, WideString(error.message));
  }
  out.append(u"    </errors>\n    <commands>\n");
  if (set != nullptr) {
    auto position = set->bindings->firstPosition();
    CommandBinding binding;
    while (!position.atEnd() && set->bindings->nextEntry(&position, nullptr, &binding)) {
      // The descriptor look-up takes its own registry's mutex; the binding
      // registry's is not held between walk steps.
      const CommandDescriptor* descriptor = findDescriptor(binding.name);
      // A binding without a descriptor is still listed, as a self-closed element with just its
      // name and, where set, the async flag.
      if (descriptor != nullptr) {
        out.append(commandElement(*descriptor, binding.async));
      } else {
        out.append(u"      <command name=\"");
        out.append(xmlEscape(binding.name));
        out.appendUnit(u'"');
        if (binding.async != 0) out.append(u" async=\"TRUE\"");
        out.append(u"/>\n");
      }
    }
  }
  out.append(u"    </commands>\n  </");
  out.append(name);
  out.append(u">\n</Varnel>\n");
  return out;
}

}  // namespace tabulo
