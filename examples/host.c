/* host.c: a small host of Tabulo.dll in C. It loads a table into the alias
 * "books", searches it and prints the matching rows, all through
 * DispatchSync.
 *
 *   host.exe [TABLE]          (default: books.tsv in the current folder)
 *
 * Build with MinGW-w64, from the package's folder:
 *   i686-w64-mingw32-gcc -Iinclude examples/host.c -L. -lTabulo -loleaut32 -o host.exe
 * or with Microsoft's compiler:
 *   cl /Iinclude examples\host.c Tabulo.lib oleaut32.lib
 * and run it beside Tabulo.dll. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>
#include <oleauto.h>

#include "tabulo.h"

/* A request or list under construction: wide text that grows. */
typedef struct {
  wchar_t* text;
  size_t length;
  size_t capacity;
} Text;

static void append(Text* t, const wchar_t* piece, size_t count) {
  if (t->length + count + 1 > t->capacity) {
    t->capacity = (t->length + count + 1) * 2;
    t->text = (wchar_t*)realloc(t->text, t->capacity * sizeof(wchar_t));
    if (t->text == NULL) exit(1);
  }
  memcpy(t->text + t->length, piece, count * sizeof(wchar_t));
  t->length += count;
  t->text[t->length] = 0;
}

/* A number as the lists write it: ten digits, zero-padded. */
static void appendNumber(Text* t, size_t n) {
  wchar_t digits[11];
  swprintf(digits, 11, L"%010u", (unsigned)n);
  append(t, digits, 10);
}

static void appendElement(Text* t, const wchar_t* element) {
  appendNumber(t, wcslen(element));
  append(t, element, wcslen(element));
}

/* "alias.command," then the list: return target (empty: synchronous), then
 * parameter name and value pairs; `pairs` is NULL-terminated. */
static BSTR request(const wchar_t* alias, const wchar_t* command, const wchar_t** pairs) {
  Text t = {NULL, 0, 0};
  size_t count = 1;
  append(&t, alias, wcslen(alias));
  append(&t, L".", 1);
  append(&t, command, wcslen(command));
  append(&t, L",", 1);
  while (pairs[count - 1] != NULL) ++count;
  appendNumber(&t, count);
  appendElement(&t, L"");
  for (size_t i = 0; pairs[i] != NULL; ++i) appendElement(&t, pairs[i]);
  BSTR b = SysAllocStringLen(t.text, (UINT)t.length);
  free(t.text);
  return b;
}

/* Reads the ten-digit number at `at`. */
static size_t readNumber(const wchar_t* at) {
  size_t n = 0;
  for (int i = 0; i < 10; ++i) n = n * 10 + (size_t)(at[i] - L'0');
  return n;
}

/* Prints wide text as UTF-8. */
static void printText(const wchar_t* text, size_t count) {
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text, (int)count, NULL, 0, NULL, NULL);
  char* out = (char*)malloc((size_t)bytes + 1);
  if (out == NULL) exit(1);
  WideCharToMultiByte(CP_UTF8, 0, text, (int)count, out, bytes, NULL, NULL);
  fwrite(out, 1, (size_t)bytes, stdout);
  free(out);
}

/* Sends one request synchronously; prints the value delivered under
 * `target` when one is named. Returns the command's code. */
static int call(const wchar_t* command, const wchar_t** pairs, const wchar_t* target) {
  BSTR in = request(L"books", command, pairs);
  BSTR results = NULL;
  int code = DispatchSync(in, &results);
  SysFreeString(in);
  if (code != 0) {
    fprintf(stderr, "host: %ls failed with %d\n", command, code);
  } else if (target != NULL && results != NULL) {
    /* The result list: a count, then target and value, each with its
     * length. */
    const wchar_t* at = results;
    size_t count = readNumber(at);
    at += 10;
    for (size_t i = 0; i + 1 < count; i += 2) {
      size_t nameLength = readNumber(at);
      const wchar_t* name = at + 10;
      size_t valueLength = readNumber(name + nameLength);
      const wchar_t* value = name + nameLength + 10;
      if (nameLength == wcslen(target) && wcsncmp(name, target, nameLength) == 0) {
        printText(value, valueLength);
        printf("\n");
      }
      at = value + valueLength;
    }
  }
  SysFreeString(results);
  return code;
}

int main(int argc, char** argv) {
  wchar_t path[MAX_PATH];
  MultiByteToWideChar(CP_ACP, 0, argc > 1 ? argv[1] : "books.tsv", -1, path, MAX_PATH);

  BSTR alias = SysAllocString(L"books");
  if (OnLoad(alias) != 0) return 1;

  const wchar_t* load[] = {L"path", path, NULL};
  const wchar_t* count[] = {L"result", L"rows", NULL};
  const wchar_t* pattern[] = {L"fieldName", L"Title", L"pattern", L"*harbor*", NULL};
  const wchar_t* none[] = {NULL};
  const wchar_t* found[] = {L"result", L"found", NULL};
  const wchar_t* results[] = {L"start", L"0", L"count", L"10", L"fieldList", L"Title,Author",
                              L"result", L"rows", NULL};
  int code = call(L"load", load, NULL);
  if (code == 0) {
    printf("rows in the table: ");
    fflush(stdout);
    call(L"rowCount", count, L"rows");
    call(L"addPattern", pattern, NULL);
    call(L"find", none, NULL);
    printf("found: ");
    fflush(stdout);
    call(L"found", found, L"found");
    call(L"results", results, L"rows");
  }
  OnUnload(alias);
  SysFreeString(alias);
  return code == 0 ? 0 : 1;
}
