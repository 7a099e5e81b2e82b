/* The list helpers of include/tabulo_list.h against the encodings that
 * docs/host-integration.md shows, and against malformed lists. Built from a
 * package's include/ folder alone and run under Wine by
 * scripts/check-dist.sh; prints each failure, exits 1 on any. */
#include <stdio.h>

#include "tabulo.h"
#include "tabulo_list.h"

static int failures = 0;

static void expectText(const wchar_t* what, BSTR got, const wchar_t* wanted) {
  if (got == NULL || wcscmp(got, wanted) != 0 || SysStringLen(got) != wcslen(wanted)) {
    printf("%ls: got \"%ls\", wanted \"%ls\"\n", what, got != NULL ? got : L"(null)", wanted);
    ++failures;
  }
  SysFreeString(got);
}

static void expectResult(const wchar_t* results, const wchar_t* target, int wanted,
                         const wchar_t* value) {
  BSTR list = SysAllocString(results);
  TabuloText found = {NULL, 0};
  const int got = tabulo_result(list, target, &found);
  if (got != wanted || (wanted == 1 && !tabulo_text_is(found, value))) {
    printf("tabulo_result(\"%ls\", %ls): got %d, wanted %d\n", results, target, got, wanted);
    ++failures;
  }
  SysFreeString(list);
}

static void expectEvent(const wchar_t* message, int wanted, const wchar_t* target,
                        const wchar_t* value) {
  TabuloText t = {NULL, 0}, v = {NULL, 0};
  const int got = tabulo_event(message, wcslen(message) * sizeof(wchar_t), &t, &v);
  if (got != wanted || (wanted == 1 && (!tabulo_text_is(t, target) || !tabulo_text_is(v, value)))) {
    printf("tabulo_event(\"%ls\"): got %d, wanted %d\n", message, got, wanted);
    ++failures;
  }
}

int main(void) {
  /* Requests and lists as the guide spells them. */
  const wchar_t* load[] = {L"path", L"books.tsv", NULL};
  const wchar_t* rowCount[] = {L"result", L"n", NULL};
  const wchar_t* monikers[] = {L"%data%", L"C:\\Tables", NULL};
  const wchar_t* nothing[] = {NULL};
  const wchar_t* many[41];
  BSTR built;
  TabuloListReader reader;
  TabuloText element;
  int i, count = 0;
  expectText(L"load", tabulo_request(L"books", L"load", NULL, load),
             L"books.load,000000000300000000000000000004path0000000009books.tsv");
  expectText(L"rowCount", tabulo_request(L"books", L"rowCount", L"", rowCount),
             L"books.rowCount,000000000300000000000000000006result0000000001n");
  expectText(L"return target", tabulo_request(L"t", L"find", L"done", NULL),
             L"t.find,00000000010000000004done");
  expectText(L"monikers", tabulo_list(monikers),
             L"00000000020000000006%data%0000000009C:\\Tables");
  expectText(L"empty list", tabulo_list(nothing), L"0000000000");

  /* More pairs than the helpers keep on the stack; the list reads back. */
  for (i = 0; i < 40; ++i) many[i] = i % 2 == 0 ? L"name" : L"";
  many[40] = NULL;
  built = tabulo_request(L"a", L"b", L"r", many);
  if (built == NULL || tabulo_list_open(&reader, built + 4, SysStringLen(built) - 4) != 41) {
    printf("a request of 20 pairs does not read back as a list of 41\n");
    ++failures;
  } else {
    while (tabulo_list_next(&reader, &element) == 1) ++count;
    if (count != 41 || reader.failed) {
      printf("a request of 20 pairs reads back as %d elements\n", count);
      ++failures;
    }
  }
  SysFreeString(built);

  /* Results: the guide's example, a target that is not there, and lists
   * that a lenient reader would take and these helpers refuse. */
  expectResult(L"00000000020000000001n0000000003320", L"n", 1, L"320");
  expectResult(L"00000000020000000001n0000000003320", L"rows", 0, NULL);
  expectResult(L"0000000000", L"n", 0, NULL);
  expectResult(L"00000000020000000001n0000000009320", L"n", -1, NULL); /* runs past the end */
  expectResult(L"00000000020000000001n00000x0003320", L"n", -1, NULL); /* not ten digits */
  expectResult(L"2", L"n", -1, NULL);                                  /* no count */

  /* Events: the guide's example; a trace line and broken messages are not
   * events. */
  expectEvent(L"B9A8638E9F624A5796B7BAFF89AD132C00000000020000000004done00000000010", 1, L"done",
              L"0");
  expectEvent(L"EC42B487ABC84B7596BAD352123F45DA00000000020000000004done00000000010", 0, NULL, NULL);
  expectEvent(L"B9A8638E9F624A5796B7BAFF89AD132C00000000020000000004done0000000001", 0, NULL, NULL);
  expectEvent(L"B9A8638E9F624A5796B7BAFF89AD132C0000000001000000000x", 0, NULL, NULL);
  expectEvent(L"B9A8638E", 0, NULL, NULL);

  printf("tabulo_list_test: %d failure(s)\n", failures);
  return failures == 0 ? 0 : 1;
}
