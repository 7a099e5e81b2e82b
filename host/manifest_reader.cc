/*
 * Reads the module's XML manifest in one forward pass and answers lookups of commands, parameters
 * and error messages. parse() takes one tag at a time from readTag, which leaves attribute values
 * escaped; readCommand and readParameter then apply the decoding that each attribute needs.
 * Malformed markup raises no error: what cannot be read is skipped, and the rest still fills the
 * manifest. Lookups return pointers into the manifest's own lists, or null when nothing matches.
 */
#include "host/manifest_reader.h"

#include <algorithm>

namespace tabulo::host {
namespace {

// One element's opening or closing tag.
struct XmlTag {
  Text name;
  bool closing = false;
  bool selfClosing = false;
  std::vector<std::pair<Text, Text>> attributes;  // values still escaped

  // Null means the attribute is absent, which callers tell apart from an empty value. If a key
  // occurs twice, the first one counts.
  const Text* attribute(std::u16string_view key) const {
    for (const auto& [name, value] : attributes) {
      if (name == key) return &value;
    }
    return nullptr;
  }
};

bool isXmlSpace(char16_t unit) {
  return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r';
}

// Reads the tag that starts at xml[at] ('<'); returns the position after it.
size_t readTag(std::u16string_view xml, size_t at, XmlTag* tag) {
  size_t i = at + 1;
  if (i < xml.size() && xml[i] == u'/') {
    tag->closing = true;
    ++i;
  }
  const size_t nameStart = i;
  while (i < xml.size() && !isXmlSpace(xml[i]) && xml[i] != u'/' && xml[i] != u'>') ++i;
  tag->name = Text(xml.substr(nameStart, i - nameStart));
  while (i < xml.size()) {
    while (i < xml.size() && isXmlSpace(xml[i])) ++i;
    if (i >= xml.size()) break;
    if (xml[i] == u'>') return i + 1;
    if (xml[i] == u'/') {
      // The slash of "<a/>" arrives here because the name loop stops at it; the '>' after it then
      // ends the tag.
      tag->selfClosing = true;
      ++i;
      continue;
    }
    const size_t keyStart = i;
    while (i < xml.size() && xml[i] != u'=' && xml[i] != u'>' && !isXmlSpace(xml[i])) ++i;
    Text key(xml.substr(keyStart, i - keyStart));
    while (i < xml.size() && isXmlSpace(xml[i])) ++i;
    // The key is dropped and the scan resumes at the current unit, so a '>' here still closes the
    // tag.
    if (i >= xml.size() || xml[i] != u'=') continue;  // an attribute without value
    ++i;
    while (i < xml.size() && isXmlSpace(xml[i])) ++i;
    // An unquoted value is not stored. In a=b the b is read on the next round as a key without a
    // value and dropped too.
    if (i >= xml.size() || (xml[i] != u'"' && xml[i] != u'\'')) continue;
    const char16_t quote = xml[i++];
    const size_t valueStart = i;
    while (i < xml.size() && xml[i] != quote) ++i;
    tag->attributes.emplace_back(std::move(key), Text(xml.substr(valueStart, i - valueStart)));
    if (i < xml.size()) ++i;
  }
  // A tag cut off by the end of the text returns the size, from which parse() finds no further '<'
  // and stops.
  return xml.size();
}

// One pass, and output is not scanned again: "&amp;lt;" becomes "&lt;", not "<". An entity outside
// the table is copied as it stands.
Text decodeEntities(std::u16string_view text) {
  static const std::pair<std::u16string_view, char16_t> kEntities[] = {
      {u"&quot;", u'"'}, {u"&amp;", u'&'}, {u"&apos;", u'\''}, {u"&lt;", u'<'}, {u"&gt;", u'>'}};
  Text out;
  for (size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == u'&') {
      for (const auto& [entity, unit] : kEntities) {
        if (text.substr(i, entity.size()) == entity) {
          out.push_back(unit);
          i += entity.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out.push_back(text[i++]);
  }
  return out;
}

bool isContinuation(char16_t unit) { return unit >= 0x80 && unit <= 0xBF; }

// The module writes each UTF-16 unit by itself as its UTF-8 bytes, one byte
// per unit here; this folds each such sequence back into its unit. A byte
// that starts no complete sequence stays as it is.
Text foldUnitBytes(std::u16string_view bytes) {
  Text out;
  for (size_t i = 0; i < bytes.size();) {
    const char16_t lead = bytes[i];
    if (lead >= 0xC0 && lead <= 0xDF && i + 1 < bytes.size() && isContinuation(bytes[i + 1])) {
      // For example, C3 A9 gives (3 << 6) | 0x29 = 0xE9.
      out.push_back(static_cast<char16_t>(((lead & 0x1F) << 6) | (bytes[i + 1] & 0x3F)));
      i += 2;
    } else if (lead >= 0xE0 && lead <= 0xEF && i + 2 < bytes.size() &&
               isContinuation(bytes[i + 1]) && isContinuation(bytes[i + 2])) {
      // E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC. Surrogate halves are folded one by one as
      // well: ED A0 BD gives 0xD83D, and the low half follows from its own three bytes.
      out.push_back(static_cast<char16_t>(((lead & 0x0F) << 12) | ((bytes[i + 1] & 0x3F) << 6) |
                                          (bytes[i + 2] & 0x3F)));
      i += 3;
    } else {
      out.push_back(lead);
      ++i;
    }
  }
  return out;
}

int hexDigit(char16_t unit) {
  if (unit >= u'0' && unit <= u'9') return unit - u'0';
  if (unit >= u'a' && unit <= u'f') return unit - u'a' + 10;
  if (unit >= u'A' && unit <= u'F') return unit - u'A' + 10;
  return -1;
}

// The codes come back in ascending order, whatever their order in the attribute; duplicates stay.
std::vector<int32_t> readCodes(std::u16string_view text) {
  std::vector<int32_t> codes;
  for (const Text& piece : splitText(text, u',')) codes.push_back(readCode(piece));
  std::sort(codes.begin(), codes.end());
  return codes;
}

ParameterInfo readParameter(const XmlTag& tag) {
  ParameterInfo parameter;
  if (const Text* v = tag.attribute(u"name")) parameter.name = decodeXmlName(*v);
  if (const Text* v = tag.attribute(u"description")) parameter.description = decodePercent(*v);
  // This comparison is exact, unlike those with TRUE below: "out" in lower case does not mark an
  // output.
  if (const Text* v = tag.attribute(u"type")) parameter.output = *v == u"OUT";
  if (const Text* v = tag.attribute(u"filespec")) parameter.filespec = equalsNoCase(*v, u"TRUE");
  if (const Text* v = tag.attribute(u"required")) parameter.required = equalsNoCase(*v, u"TRUE");
  if (const Text* v = tag.attribute(u"default")) {
    // Set even when the value is empty, so default="" differs from having no default.
    parameter.hasDefault = true;
    // Percent decoding goes first because it can produce the backslash: "%5Cn" becomes a backslash
    // and n, then a line feed.
    parameter.defaultValue = decodeControls(decodePercent(*v));
  }
  if (const Text* v = tag.attribute(u"values")) {
    // The list is percent-decoded as a whole before the split, so a comma written as %2C separates
    // values too.
    for (const Text& value : splitText(decodePercent(*v), u',')) {
      parameter.allowedValues.push_back(decodeControls(value));
    }
  }
  return parameter;
}

CommandInfo readCommand(const XmlTag& tag) {
  CommandInfo command;
  if (const Text* v = tag.attribute(u"name")) command.name = decodeXmlName(*v);
  if (const Text* v = tag.attribute(u"description")) command.description = decodePercent(*v);
  if (const Text* v = tag.attribute(u"async")) command.async = equalsNoCase(*v, u"TRUE");
  if (const Text* v = tag.attribute(u"hidden")) command.hidden = equalsNoCase(*v, u"TRUE");
  // Only entities are decoded in these two texts; '%' and '+' stay literal.
  if (const Text* v = tag.attribute(u"deprecated")) command.deprecated = decodeEntities(*v);
  if (const Text* v = tag.attribute(u"replacement")) command.replacement = decodeEntities(*v);
  if (const Text* v = tag.attribute(u"errors")) command.errors = readCodes(*v);
  return command;
}

}  // namespace

Text decodeXmlName(std::u16string_view text) { return foldUnitBytes(decodeEntities(text)); }

// Entities are decoded first, then percent codes into one byte per unit, and only then are the
// bytes folded, since a sequence may span several codes: "%C3%A9" becomes the two units C3 and A9,
// then the single unit 0xE9.
Text decodePercent(std::u16string_view text) {
  const Text plain = decodeEntities(text);
  Text bytes;
  for (size_t i = 0; i < plain.size(); ++i) {
    const char16_t unit = plain[i];
    // A '%' without two hex digits after it is kept, so "50%" passes through unchanged.
    if (unit == u'%' && i + 2 < plain.size() && hexDigit(plain[i + 1]) >= 0 &&
        hexDigit(plain[i + 2]) >= 0) {
      bytes.push_back(static_cast<char16_t>(hexDigit(plain[i + 1]) * 16 + hexDigit(plain[i + 2])));
      i += 2;
    } else if (unit == u'+') {
      bytes.push_back(u' ');  // the blank of the form-encoding variant
    } else {
      bytes.push_back(unit);
    }
  }
  return foldUnitBytes(bytes);
}

// The letter's place in the table gives the unit: n is at index 3, so a backslash and n become 7 +
// 3 = 10. A backslash before any other unit, or at the end, is kept.
Text decodeControls(std::u16string_view text) {
  static const std::u16string_view kLetters = u"abtnvfr";  // units 7 to 13
  Text out;
  for (size_t i = 0; i < text.size(); ++i) {
    const size_t letter = i + 1 < text.size() ? kLetters.find(text[i + 1]) : kLetters.npos;
    if (text[i] == u'\\' && letter != kLetters.npos) {
      out.push_back(static_cast<char16_t>(7 + letter));
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

const ParameterInfo* CommandInfo::parameter(std::u16string_view name) const {
  const Text key = canonicalName(name);
  for (const ParameterInfo& p : parameters) {
    if (equalsNoCase(p.name, key)) return &p;
  }
  return nullptr;
}

// The pointers refer to this command's own parameter list, so they must not outlive it or be used
// after it changes.
std::vector<const ParameterInfo*> CommandInfo::inputs() const {
  std::vector<const ParameterInfo*> out;
  for (const ParameterInfo& p : parameters) {
    if (!p.output) out.push_back(&p);
  }
  return out;
}

std::vector<const ParameterInfo*> CommandInfo::outputs() const {
  std::vector<const ParameterInfo*> out;
  for (const ParameterInfo& p : parameters) {
    if (p.output) out.push_back(&p);
  }
  return out;
}

Manifest Manifest::parse(std::u16string_view xml) {
  Manifest manifest;
  std::vector<Text> open;  // names of the elements we are inside
  constexpr size_t kNone = static_cast<size_t>(-1);
  // An index rather than a pointer, because adding a command can move the vector's elements.
  size_t command = kNone;  // index of the command whose parameters follow
  for (size_t at = xml.find(u'<'); at != xml.npos; at = xml.find(u'<', at)) {
    XmlTag tag;
    at = readTag(xml, at, &tag);
    // Declarations and comments have no closing tag, so they must not reach the stack of open
    // elements.
    if (tag.name.empty() || tag.name[0] == u'?' || tag.name[0] == u'!') continue;
    if (tag.closing) {
      // The closing name is not compared with the one on top; the stack serves as a depth count.
      if (!open.empty()) open.pop_back();
      if (tag.name == u"command") command = kNone;
      continue;
    }
    // Depth 1 means directly inside the root, so the first such child gives the plugin's name.
    if (open.size() == 1 && manifest.pluginName_.empty()) manifest.pluginName_ = tag.name;
    if (tag.name == u"error") {
      const Text* code = tag.attribute(u"code");
      const Text* description = tag.attribute(u"description");
      if (code != nullptr) {
        manifest.errors_.emplace_back(readCode(*code),
                                      description ? decodePercent(*description) : Text());
      }
    } else if (tag.name == u"command") {
      manifest.commands_.push_back(readCommand(tag));
      // A self-closing command has no content, so parameters after it must not be added to it.
      command = tag.selfClosing ? kNone : manifest.commands_.size() - 1;
    } else if (tag.name == u"parameter" && command != kNone) {
      manifest.commands_[command].parameters.push_back(readParameter(tag));
    }
    // No closing tag will pop a self-closing element; pushing it would make the depth wrong from
    // here on.
    if (!tag.selfClosing) open.push_back(tag.name);
  }
  return manifest;
}

const CommandInfo* Manifest::command(std::u16string_view name) const {
  const Text key = canonicalName(name);
  for (const CommandInfo& c : commands_) {
    if (equalsNoCase(c.name, key)) return &c;
  }
  return nullptr;
}

// An error listed without a description gives a pointer to an empty text, while an unknown code
// gives null.
const Text* Manifest::errorMessage(int32_t code) const {
  for (const auto& [known, message] : errors_) {
    if (known == code) return &message;
  }
  return nullptr;
}

}  // namespace tabulo::host
