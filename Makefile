# Set-up and everyday commands. `make test` and `make demo` install what is
# missing first, so both work on a fresh Debian 12 machine.
BUILD     ?= build
JOBS      ?= $(shell nproc)
TOOLCHAIN := cmake/toolchain-i686-mingw.cmake
export WINEPREFIX := $(abspath $(BUILD))/wine
MAKEFLAGS += --no-print-directory

.PHONY: all deps configure build test demo bench clean

all: build

deps:
	@bash scripts/deps.sh

# Configured once; the build itself re-runs CMake when a CMakeLists changes.
configure: deps
	@test -f $(BUILD)/CMakeCache.txt || \
	  cmake -S . -B $(BUILD) -DCMAKE_TOOLCHAIN_FILE=$(TOOLCHAIN) -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@scripts/wine-run
	@status=0; cd $(BUILD) && ctest --output-on-failure -j $(JOBS) || status=$$?; \
	  wineserver -k 2>/dev/null; exit $$status

demo: build
	@scripts/wine-run
	@bash scripts/demo.sh $(BUILD); status=$$?; wineserver -k 2>/dev/null; exit $$status

bench: build
	@scripts/wine-run
	@bash scripts/bench.sh $(BUILD); status=$$?; wineserver -k 2>/dev/null; exit $$status

clean:
	rm -rf $(BUILD)
