# Front door of the build. `make test` is what CI runs; `make check` is the
# fast loop (include order of src/ and host/, native build and its tests).
SHELL := /bin/bash
JOBS ?= $(shell nproc)
NATIVE := build/native
WIN32_DIR := build/win32
WIN64_DIR := build/win64
# ON turns compiler warnings into errors in the native and Windows builds;
# make test sets it, as CI's builds must be quiet.
WERROR ?= OFF

.PHONY: fuzz compare tsa sdk measure attacks
.PHONY: all check test deps native windows exports wine wine32 scenarios demo dist sanitize asan tsan bench clean

all: native

deps:
	./scripts/install-deps.sh

native:
	cmake -S . -B $(NATIVE) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTABULO_WARNINGS_AS_ERRORS=$(WERROR)
	cmake --build $(NATIVE) -j $(JOBS)

check: native
	./scripts/check-include-order.sh
	python3 ./scripts/check-host-includes.py
	ctest --test-dir $(NATIVE) --output-on-failure -j $(JOBS) --timeout 300
	$(MAKE) scenarios

# The scenario suite through tabulo-shell and the shipped module, the tables
# in other code pages (TABULO_CODEPAGE), the README's shell tour, marked
# files with quoted cells against Python's csv reader, files without a mark
# in every charset against Python's codecs, the
# shell under a pseudo-terminal (Ctrl-C, terminal output) and the encodings
# of its scripts.
scenarios: native
	@if [ -x $(NATIVE)/tabulo-shell ] && ls tests/scenarios/*.test >/dev/null 2>&1; then \
	  $(NATIVE)/tabulo-shell --module $(NATIVE)/Tabulo.so --check tests/scenarios/*.test; \
	else echo "scenarios: no shell or no scenario files yet"; fi
	TABULO_CODEPAGE=WINDOWS-1252 $(NATIVE)/tabulo-shell --module $(NATIVE)/Tabulo.so \
	  --check tests/scenarios/codepages/windows-1252.test tests/scenarios/unmarked.test
	TABULO_CODEPAGE=GB18030 $(NATIVE)/tabulo-shell --module $(NATIVE)/Tabulo.so \
	  --check tests/scenarios/codepages/gb18030.test
	TABULO_CODEPAGE=CP932 $(NATIVE)/tabulo-shell --module $(NATIVE)/Tabulo.so \
	  --check tests/scenarios/codepages/cp932.test tests/scenarios/marked.test tests/scenarios/spreadsheet.test \
	  tests/scenarios/unmarked.test
	TABULO_CODEPAGE=CP936 $(NATIVE)/tabulo-shell --module $(NATIVE)/Tabulo.so \
	  --check tests/scenarios/codepages/cp936.test
	./scripts/check-readme-tour.sh $(NATIVE)/tabulo-shell $(NATIVE)/Tabulo.so
	python3 tests/oracle/quoted_cells_test.py $(NATIVE)/tabulo-shell $(NATIVE)/Tabulo-test.so
	python3 tests/oracle/unmarked_text_test.py $(NATIVE)/tabulo-shell $(NATIVE)/Tabulo-test.so utf-8
	TABULO_CODEPAGE=WINDOWS-1252 python3 tests/oracle/unmarked_text_test.py $(NATIVE)/tabulo-shell $(NATIVE)/Tabulo-test.so cp1252
	TABULO_CODEPAGE=CP932 python3 tests/oracle/unmarked_text_test.py $(NATIVE)/tabulo-shell $(NATIVE)/Tabulo-test.so cp932
	TABULO_CODEPAGE=CP936 python3 tests/oracle/unmarked_text_test.py $(NATIVE)/tabulo-shell $(NATIVE)/Tabulo-test.so cp936
	python3 tests/shell/terminal_session_test.py $(NATIVE)/tabulo-shell $(NATIVE)/Tabulo-test.so
	tests/shell/script_encoding_test.sh UTF-8 $(abspath $(NATIVE)/tabulo-shell) --module $(abspath $(NATIVE)/Tabulo.so)
	tests/shell/command_line_test.sh $(NATIVE)/tabulo-shell $(NATIVE)/Tabulo.so

# Another local account against the POSIX window layer, for real: objects
# planted at the default window directories, a directory swapped in a loop
# under root (tests/security/). Needs root to make the throw-away accounts;
# skips otherwise.
attacks: native
	tests/security/window_attack_test.sh $(NATIVE)

# The installed SDK: cmake --install into a fresh prefix, then the host
# README's snippet built against it with find_package and with pkg-config.
sdk: native
	./scripts/check-sdk.sh $(NATIVE)

# A short search session over the sample table.
# Builds quietly (the build's output only when it fails), then shows the demo.
demo:
	@cmake -S . -B $(NATIVE) -DCMAKE_BUILD_TYPE=RelWithDebInfo >$(NATIVE).log 2>&1 && \
	  cmake --build $(NATIVE) -j $(JOBS) >>$(NATIVE).log 2>&1 || { cat $(NATIVE).log; exit 1; }
	@$(NATIVE)/tabulo-shell --module $(NATIVE)/Tabulo.so -f examples/demo.tsh

# Both Windows widths with MinGW-w64, each with its test programs. The
# 32-bit build is the shipped module.
windows:
	cmake -S . -B $(WIN32_DIR) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release -DTABULO_BUILD_TESTS=ON -DTABULO_WARNINGS_AS_ERRORS=$(WERROR)
	cmake --build $(WIN32_DIR) -j $(JOBS)
	cmake -S . -B $(WIN64_DIR) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake -DCMAKE_BUILD_TYPE=Release -DTABULO_BUILD_TESTS=ON -DTABULO_WARNINGS_AS_ERRORS=$(WERROR)
	cmake --build $(WIN64_DIR) -j $(JOBS)

exports: native windows
	./scripts/check-exports.sh $(NATIVE)/Tabulo.so
	./scripts/check-exports.sh $(WIN32_DIR)/bin/Tabulo.dll
	./scripts/check-exports.sh $(WIN64_DIR)/bin/Tabulo.dll

# Zip archives of the Windows builds, ready to copy next to a host; only
# from builds whose suites have just passed under Wine. Then each zip is
# checked as its receiver would use it, the C example built from it and run.
dist: wine32 wine
	./scripts/make-dist.sh $(WIN32_DIR) $(WIN64_DIR)
	./scripts/check-dist.sh $(WIN32_DIR) $(WIN64_DIR)

# The Windows builds' test programs under Wine, in a virtual X display, with
# a Wine prefix inside each build tree. 32-bit programs run under 32-bit Wine
# through qemu user-mode emulation (scripts/setup-wine32.sh, run by deps).
wine: windows
	./scripts/run-wine-tests.sh $(WIN64_DIR) 64

wine32: windows
	./scripts/run-wine-tests.sh $(WIN32_DIR) 32

# AddressSanitizer + UndefinedBehaviorSanitizer over every suite; any report
# fails the run.
asan:
	cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DTABULO_SANITIZE=address
	cmake --build build/asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --test-dir build/asan --output-on-failure -j $(JOBS) --timeout 600
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  build/asan/tabulo-shell --module build/asan/Tabulo.so --check tests/scenarios/*.test

# ThreadSanitizer over the concurrent suites: dispatch, delivery, stress,
# helper threads.
tsan:
	cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DTABULO_SANITIZE=thread
	cmake --build build/tsan -j $(JOBS)
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --test-dir build/tsan --output-on-failure -j $(JOBS) --timeout 600 \
	  -R 'Dispatch|Stress|HostEvents|TraceMonitor|SearchSession|Boundary|Session|HelperThread|TableEngineLoad|TwoThreadLoad|LargeWindows' \
	  -E 'AWindowTooLongForAString'

sanitize: asan tsan

# Clang's thread-safety analysis over the module's code: every field a mutex
# guards is only touched with that mutex held. Warnings are errors.
tsa:
	CC=clang-14 CXX=clang++-14 cmake -S . -B build/tsa -DCMAKE_BUILD_TYPE=Debug -DTABULO_THREAD_SAFETY=ON \
	  -DTABULO_BUILD_TESTS=ON -DTABULO_BUILD_HOST=OFF
	cmake --build build/tsa -j $(JOBS) --target Tabulo Tabulo-test

# Coverage-guided fuzzing with libFuzzer (clang). Each target starts from
# its committed seed corpus and runs FUZZ_SECONDS; new inputs stay in build/.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := encoded_list table_file wildcard dispatch
fuzz:
	CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTABULO_BUILD_FUZZERS=ON -DTABULO_BUILD_TESTS=OFF
	cmake --build build/fuzz -j $(JOBS) $(addprefix --target fuzz_,$(FUZZ_TARGETS))
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p build/fuzz/corpus/$$t; \
	  echo "== fuzz_$$t for $(FUZZ_SECONDS) s"; \
	  build/fuzz/tests/fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -timeout=20 -rss_limit_mb=3072 \
	    -print_final_stats=1 -artifact_prefix=build/fuzz/ build/fuzz/corpus/$$t tests/fuzz/corpus/$$t \
	    2>&1 | grep -E "^(stat::number_of_executed_units|stat::new_units_added|==[0-9]+==ERROR|SUMMARY|Done)" ; \
	  test $${PIPESTATUS[0]} -eq 0 || exit 1; \
	done

test: export WERROR = ON
test: deps
	$(MAKE) check
	$(MAKE) attacks
	$(MAKE) sdk
	$(MAKE) exports
	$(MAKE) dist
	$(MAKE) tsa
	$(MAKE) sanitize
	$(MAKE) fuzz FUZZ_SECONDS=30

# Engine benchmarks on generated 100k- and 1M-row tables (data under build/).
bench:
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTABULO_BUILD_BENCHMARKS=ON -DTABULO_BUILD_TESTS=OFF
	cmake --build build/bench -j $(JOBS) --target tabulo_bench

# One fresh process through the built module's exports on the 1M-row table:
# load, find and a whole-table browse with processor times, page faults and
# peak memory (bench/README.md).
measure:
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTABULO_BUILD_BENCHMARKS=ON -DTABULO_BUILD_TESTS=OFF
	cmake --build build/bench -j $(JOBS) --target tabulo_measure tabulo_bench_data
	build/bench/bench/tabulo_measure build/bench/Tabulo.so build/bench/bench/data/books_1m.tsv

# Side by side with sqlite3, mawk, gawk and DuckDB on the benchmark tables;
# writes bench/RESULTS.md.
compare:
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTABULO_BUILD_BENCHMARKS=ON -DTABULO_BUILD_TESTS=OFF
	./bench/compare.sh build/bench

clean:
	rm -rf build
