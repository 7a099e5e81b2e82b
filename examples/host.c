/* host.c: a small host of Tabulo.dll in C. It loads a table into the alias
 * "books", searches it and prints the matching rows, all through
 * DispatchSync; include/tabulo_list.h writes the requests and reads the
 * results. host_async.c does the same with asynchronous calls.
 *
 *   host.exe [TABLE]          (default: examples\books.tsv, as from the package's folder)
 *
 * Build with MinGW-w64, from the package's folder:
 *   i686-w64-mingw32-gcc -municode -Iinclude examples/host.c -L. -lTabulo -loleaut32 -o host.exe
 * or with Microsoft's compiler:
 *   cl /Iinclude examples\host.c Tabulo.lib oleaut32.lib
 * and run it beside Tabulo.dll. */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>
#include <oleauto.h>

#include "tabulo.h"
#include "tabulo_list.h"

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
  BSTR in = tabulo_request(L"books", command, NULL, pairs);
  BSTR results = NULL;
  TabuloText value;
  int code;
  if (in == NULL) exit(1);
  code = DispatchSync(in, &results);
  SysFreeString(in);
  if (code != 0) {
    fprintf(stderr, "host: %ls failed with %d\n", command, code);
  } else if (target != NULL && tabulo_result(results, target, &value) == 1) {
    printText(value.text, value.length);
    printf("\n");
  }
  SysFreeString(results);
  return code;
}

/* wmain: the arguments come as UTF-16, so a table of any name loads,
 * whatever the code page. */
int wmain(int argc, wchar_t** argv) {
  const wchar_t* path = argc > 1 ? argv[1] : L"examples\\books.tsv";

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
