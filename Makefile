# Front door of the build. `make test` is what CI runs; `make check` is the
# fast loop (native build and its tests).
JOBS ?= $(shell nproc)
NATIVE := build/native
WIN32_DIR := build/win32
WIN64_DIR := build/win64

.PHONY: all check test deps native windows exports bench clean

all: native

deps:
	./scripts/install-deps.sh

native:
	cmake -S . -B $(NATIVE) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(NATIVE) -j $(JOBS)

check: native
	ctest --test-dir $(NATIVE) --output-on-failure -j $(JOBS) --timeout 300

windows:
	cmake -S . -B $(WIN32_DIR) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DTABULO_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
	cmake --build $(WIN32_DIR) -j $(JOBS)
	cmake -S . -B $(WIN64_DIR) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake -DTABULO_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
	cmake --build $(WIN64_DIR) -j $(JOBS)

exports: native windows
	./scripts/check-exports.sh $(NATIVE)/Tabulo.so
	./scripts/check-exports.sh $(WIN32_DIR)/Tabulo.dll
	./scripts/check-exports.sh $(WIN64_DIR)/Tabulo.dll

test: deps
	$(MAKE) check
	$(MAKE) exports

clean:
	rm -rf build
