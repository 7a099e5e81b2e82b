/* host_async.c: a host of Tabulo.dll in C that calls it asynchronously.
 * It gives the module a window, sends the requests with Dispatch (each
 * returns at once), and prints the events that arrive at the window as
 * WM_COPYDATA messages: every output under the target the request named,
 * then the request's return code under its return target.
 *
 *   host_async.exe [TABLE]    (default: examples\books.tsv, as from the package's folder)
 *
 * Build with MinGW-w64, from the package's folder:
 *   i686-w64-mingw32-gcc -municode -Iinclude examples/host_async.c -L. -lTabulo -loleaut32 -luser32 -o host_async.exe
 * or with Microsoft's compiler:
 *   cl /Iinclude examples\host_async.c Tabulo.lib oleaut32.lib user32.lib
 * and run it beside Tabulo.dll. */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>
#include <oleauto.h>

#include "tabulo.h"
#include "tabulo_list.h"

/* The return target of the last request: its event ends the session. */
#define LAST_TARGET L"rc.results"

/* Prints wide text as UTF-8. */
static void printText(const wchar_t* text, size_t count) {
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text, (int)count, NULL, 0, NULL, NULL);
  char* out = (char*)malloc((size_t)bytes + 1);
  if (out == NULL) exit(1);
  WideCharToMultiByte(CP_UTF8, 0, text, (int)count, out, bytes, NULL, NULL);
  fwrite(out, 1, (size_t)bytes, stdout);
  free(out);
}

/* The window's procedure. The module sends each event with SendMessage from
 * a thread of its own and waits until this returns, so the data is read
 * here, at once (the buffer is gone afterwards). */
static LRESULT CALLBACK onMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    const COPYDATASTRUCT* data = (const COPYDATASTRUCT*)lParam;
    TabuloText target, value;
    if (data->dwData != 0 || !tabulo_event(data->lpData, data->cbData, &target, &value)) {
      return FALSE; /* not an event of the module (a trace line, say) */
    }
    printText(target.text, target.length);
    printf(" = ");
    printText(value.text, value.length);
    printf("\n");
    fflush(stdout);
    if (tabulo_text_is(target, LAST_TARGET)) PostQuitMessage(0);
    return TRUE;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

/* Sends one request asynchronously; its return code comes as an event
 * under `returnTarget`. */
static void sendRequest(const wchar_t* command, const wchar_t* returnTarget, const wchar_t** pairs) {
  BSTR request = tabulo_request(L"books", command, returnTarget, pairs);
  int code;
  if (request == NULL) exit(1);
  code = Dispatch(request);
  SysFreeString(request);
  if (code != 0) {
    fprintf(stderr, "host_async: %ls could not start (%d)\n", command, code);
    exit(1);
  }
}

/* wmain: the arguments come as UTF-16, so a table of any name loads,
 * whatever the code page. */
int wmain(int argc, wchar_t** argv) {
  const wchar_t* path = argc > 1 ? argv[1] : L"examples\\books.tsv";
  wchar_t handle[32];
  WNDCLASSW windowClass;
  HWND window;
  MSG message;
  BSTR alias, name, value;

  /* A message-only window: it is never shown, and receives messages. */
  ZeroMemory(&windowClass, sizeof windowClass);
  windowClass.lpfnWndProc = onMessage;
  windowClass.hInstance = GetModuleHandleW(NULL);
  windowClass.lpszClassName = L"TabuloHostAsync";
  if (RegisterClassW(&windowClass) == 0) return 1;
  window = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL,
                           windowClass.hInstance, NULL);
  if (window == NULL) return 1;

  /* The window for the events, as decimal text, before the first Dispatch. */
  swprintf(handle, 32, L"%lld", (long long)(INT_PTR)window);
  name = SysAllocString(L"Plugin_Window");
  value = SysAllocString(handle);
  Set(name, value);
  SysFreeString(name);
  SysFreeString(value);

  alias = SysAllocString(L"books");
  if (OnLoad(alias) != 0) return 1;
  {
    /* The calls of one alias run in the order they were sent, so all of
     * them can go at once; a failed load makes the later ones fail too,
     * and every return code still arrives. */
    const wchar_t* load[] = {L"path", path, NULL};
    const wchar_t* pattern[] = {L"fieldName", L"Title", L"pattern", L"*harbor*", NULL};
    const wchar_t* none[] = {NULL};
    const wchar_t* found[] = {L"result", L"found", NULL};
    const wchar_t* results[] = {L"start", L"0", L"count", L"10", L"fieldList", L"Title,Author",
                                L"result", L"rows", NULL};
    sendRequest(L"load", L"rc.load", load);
    sendRequest(L"addPattern", L"rc.addPattern", pattern);
    sendRequest(L"find", L"rc.find", none);
    sendRequest(L"found", L"rc.found", found);
    sendRequest(L"results", LAST_TARGET, results);
  }
  /* GetMessage also runs the window procedure for the messages that the
   * module's thread sends; it returns 0 after PostQuitMessage. */
  while (GetMessageW(&message, NULL, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  OnUnload(alias);
  SysFreeString(alias);
  DestroyWindow(window);
  return 0;
}
