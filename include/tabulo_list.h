/* tabulo_list.h: the list format of Tabulo.dll's requests, results and
 * events, written and read for a host in C or C++, so that no host has to
 * spell the encoding out itself. Header only (it includes tabulo.h).
 *
 * The format (docs/host-integration.md): a count, then each string's length
 * and the string, counts and lengths as ten decimal digits, zero-padded,
 * counted in UTF-16 units; nothing between them and nothing escaped.
 *
 *   Writing: tabulo_request() makes the BSTR of one request,
 *            tabulo_list() the BSTR of a list (a Plugin_Moniker value).
 *   Reading: tabulo_result() finds a target's value in the results of
 *            DispatchSync; tabulo_event() reads the target and value of a
 *            WM_COPYDATA message; TabuloListReader walks any list.
 *
 * Strings that these functions return as BSTR are the caller's, to free
 * with SysFreeString; NULL means that memory ran out. A TabuloText points
 * into the text it was read from and lives as long as that text.
 *
 * The module reads lists leniently and never reports a malformed one; the
 * readers here are strict (a length that runs past the end, or a field that
 * is not ten digits, ends the reading with -1), so a host's mistakes show. */
#ifndef TABULO_LIST_H
#define TABULO_LIST_H

#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>
#include <oleauto.h>

#include "tabulo.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_MSC_VER) && !defined(__cplusplus)
#define TABULO_LIST_FUNCTION static __inline
#else
#define TABULO_LIST_FUNCTION static inline
#endif

/* A piece of UTF-16 text, not terminated: `length` units from `text`. */
typedef struct {
  const wchar_t* text;
  size_t length;
} TabuloText;

/* ---- Writing --------------------------------------------------------- */

/* Units of a list of `count` strings (the strings' lengths in `lengths`). */
TABULO_LIST_FUNCTION size_t tabulo_list_size_(size_t count, const size_t* lengths) {
  size_t size = 10, i;
  for (i = 0; i < count; ++i) size += 10 + lengths[i];
  return size;
}

TABULO_LIST_FUNCTION wchar_t* tabulo_write_number_(wchar_t* at, size_t number) {
  int i;
  for (i = 9; i >= 0; --i) {
    at[i] = (wchar_t)(L'0' + number % 10);
    number /= 10;
  }
  return at + 10;
}

/* Writes `head` (may be empty), then the list of the strings; NULL strings
 * are empty. */
TABULO_LIST_FUNCTION BSTR tabulo_build_(const wchar_t* head, const wchar_t* const* strings,
                                        size_t count) {
  size_t headLength = head != NULL ? wcslen(head) : 0, total, i;
  size_t stackLengths[16];
  size_t* lengths = count <= 16 ? stackLengths : (size_t*)malloc(count * sizeof(size_t));
  BSTR out;
  wchar_t* at;
  if (lengths == NULL) return NULL;
  for (i = 0; i < count; ++i) lengths[i] = strings[i] != NULL ? wcslen(strings[i]) : 0;
  total = headLength + tabulo_list_size_(count, lengths);
  out = SysAllocStringLen(NULL, (UINT)total);
  if (out != NULL) {
    at = out;
    if (headLength > 0) memcpy(at, head, headLength * sizeof(wchar_t));
    at = tabulo_write_number_(at + headLength, count);
    for (i = 0; i < count; ++i) {
      at = tabulo_write_number_(at, lengths[i]);
      if (lengths[i] > 0) memcpy(at, strings[i], lengths[i] * sizeof(wchar_t));
      at += lengths[i];
    }
  }
  if (lengths != stackLengths) free(lengths);
  return out;
}

/* The list of the strings up to the first NULL, as a BSTR; for instance a
 * Plugin_Moniker value: {L"%data%", L"C:\\Tables", NULL}. */
TABULO_LIST_FUNCTION BSTR tabulo_list(const wchar_t* const* strings) {
  size_t count = 0;
  while (strings[count] != NULL) ++count;
  return tabulo_build_(NULL, strings, count);
}

/* The request "ALIAS.COMMAND," and its list: `returnTarget` (NULL or L""
 * for DispatchSync; the name an asynchronous call's return code comes
 * under), then the parameter names and values of `pairs`, which alternate
 * and end with NULL: {L"start", L"0", L"result", L"rows", NULL}. For an
 * output parameter the value is the target its output is delivered under. */
TABULO_LIST_FUNCTION BSTR tabulo_request(const wchar_t* alias, const wchar_t* command,
                                         const wchar_t* returnTarget,
                                         const wchar_t* const* pairs) {
  const size_t aliasLength = wcslen(alias), commandLength = wcslen(command);
  const size_t headLength = aliasLength + 1 + commandLength + 1;
  size_t count = 0;
  wchar_t stackHead[64];
  wchar_t* head = headLength < 64 ? stackHead : (wchar_t*)malloc((headLength + 1) * sizeof(wchar_t));
  const wchar_t* stackStrings[16];
  const wchar_t** strings;
  BSTR out = NULL;
  while (pairs != NULL && pairs[count] != NULL) ++count;
  strings = count + 1 <= 16 ? stackStrings : (const wchar_t**)malloc((count + 1) * sizeof(wchar_t*));
  if (head != NULL && strings != NULL) {
    memcpy(head, alias, aliasLength * sizeof(wchar_t));
    head[aliasLength] = L'.';
    memcpy(head + aliasLength + 1, command, commandLength * sizeof(wchar_t));
    head[headLength - 1] = L',';
    head[headLength] = 0;
    strings[0] = returnTarget;
    if (count > 0) memcpy((void*)(strings + 1), pairs, count * sizeof(wchar_t*));
    out = tabulo_build_(head, strings, count + 1);
  }
  if (head != stackHead) free(head);
  if (strings != stackStrings) free((void*)strings);
  return out;
}

/* ---- Reading --------------------------------------------------------- */

/* Walks a list: tabulo_list_open, then tabulo_list_next for each string. */
typedef struct {
  const wchar_t* at;
  const wchar_t* end;
  size_t remaining; /* strings not yet read */
  int failed;       /* the text was found malformed */
} TabuloListReader;

TABULO_LIST_FUNCTION int tabulo_read_number_(TabuloListReader* reader, size_t* number) {
  int i;
  *number = 0;
  if (reader->end - reader->at < 10) return 0;
  for (i = 0; i < 10; ++i) {
    if (reader->at[i] < L'0' || reader->at[i] > L'9') return 0;
    *number = *number * 10 + (size_t)(reader->at[i] - L'0');
  }
  reader->at += 10;
  return 1;
}

/* Starts reading the list held by text[0, length). Returns its count, or
 * -1 when the text does not begin with one. */
TABULO_LIST_FUNCTION long tabulo_list_open(TabuloListReader* reader, const wchar_t* text,
                                           size_t length) {
  reader->at = text;
  reader->end = text + length;
  reader->failed = text == NULL || !tabulo_read_number_(reader, &reader->remaining);
  if (reader->failed) reader->remaining = 0;
  return reader->failed ? -1 : (long)reader->remaining;
}

/* The next string into *out: 1; 0 after the last; -1 when the text is
 * malformed (reading then stops). */
TABULO_LIST_FUNCTION int tabulo_list_next(TabuloListReader* reader, TabuloText* out) {
  size_t length;
  if (reader->failed) return -1;
  if (reader->remaining == 0) return 0;
  if (!tabulo_read_number_(reader, &length) || (size_t)(reader->end - reader->at) < length) {
    reader->failed = 1;
    return -1;
  }
  out->text = reader->at;
  out->length = length;
  reader->at += length;
  --reader->remaining;
  return 1;
}

/* Whether the piece of text equals the zero-terminated `text`. */
TABULO_LIST_FUNCTION int tabulo_text_is(TabuloText piece, const wchar_t* text) {
  return wcslen(text) == piece.length &&
         (piece.length == 0 || memcmp(piece.text, text, piece.length * sizeof(wchar_t)) == 0);
}

/* Finds the value delivered under `target` in the results of DispatchSync
 * (a list of target and value pairs): 1 and *value; 0 when no output went
 * to that target; -1 for malformed results. */
TABULO_LIST_FUNCTION int tabulo_result(BSTR results, const wchar_t* target, TabuloText* value) {
  TabuloListReader reader;
  TabuloText name;
  int got;
  if (results == NULL) return 0;
  if (tabulo_list_open(&reader, results, SysStringLen(results)) < 0) return -1;
  while ((got = tabulo_list_next(&reader, &name)) == 1) {
    if ((got = tabulo_list_next(&reader, value)) != 1) break;
    if (tabulo_text_is(name, target)) return 1;
  }
  return got < 0 ? -1 : 0;
}

/* Reads a WM_COPYDATA message's data (COPYDATASTRUCT lpData and cbData):
 * 1 with the event's target and value when it is an event of the module
 * (TABULO_EVENT_TAG, then a list of the two); 0 for any other message,
 * such as the trace lines meant for a trace monitor. */
TABULO_LIST_FUNCTION int tabulo_event(const void* data, size_t bytes, TabuloText* target,
                                      TabuloText* value) {
  const wchar_t* text = (const wchar_t*)data;
  const size_t length = bytes / sizeof(wchar_t);
  const size_t tagLength = sizeof(TABULO_EVENT_TAG) / sizeof(wchar_t) - 1;
  TabuloListReader reader;
  if (data == NULL || length < tagLength ||
      memcmp(text, TABULO_EVENT_TAG, tagLength * sizeof(wchar_t)) != 0) {
    return 0;
  }
  if (tabulo_list_open(&reader, text + tagLength, length - tagLength) != 2) return 0;
  return tabulo_list_next(&reader, target) == 1 && tabulo_list_next(&reader, value) == 1;
}

#ifdef __cplusplus
}
#endif

#endif /* TABULO_LIST_H */
