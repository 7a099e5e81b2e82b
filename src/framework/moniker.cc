/*
 * Rewrites the head of a path by a case-blind scan of the moniker registry that stops at the first
 * match.
 */
#include "framework/moniker.h"

#include "platform/platform.h"
#include "registry/registries.h"

namespace tabulo {

WideString applyMoniker(const WideString& value) {
  Registries* set = registries();
  // Without registries or monikers the value comes back unchanged.
  if (set == nullptr || set->monikers->entryCount() == 0) return value;
  auto position = set->monikers->firstPosition();
  WideString moniker;
  WideString folder;
  while (!position.atEnd() && set->monikers->nextEntry(&position, &moniker, &folder)) {
    if (moniker.length() > value.length()) continue;
    if (value.left(moniker.length()).compareNoCase(moniker) != 0) continue;
    const WideString rest = value.substring(moniker.length());
    WideString result(folder);
    const char16_t separator = platform::kPathSeparator;
    const bool folderEnds = !folder.isEmpty() && folder.charAt(folder.length() - 1) == separator;
    const bool restBegins = !rest.isEmpty() && rest.charAt(0) == separator;
    // Separators are added, never removed: "/data/" and "/books.txt" keep both, and an empty rest
    // after "/data" gives "/data/".
    if (!folderEnds && !restBegins) result.appendUnit(separator);
    result.append(rest);
    return result;
  }
  return value;
}

}  // namespace tabulo
