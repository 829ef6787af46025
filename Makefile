# Set-up and everyday commands. `make test` and `make demo` install what is
# missing first, so both work on a fresh Debian 12 machine.
BUILD     ?= build
JOBS      ?= $(shell nproc)
TOOLCHAIN := cmake/toolchain-i686-mingw.cmake
export WINEPREFIX := $(abspath $(BUILD))/wine
MAKEFLAGS += --no-print-directory

.PHONY: all deps configure build test demo bench coverage dist screens clean

all: build

deps:
	@bash scripts/deps.sh

# Configured once; the build itself re-runs CMake when a CMakeLists changes.
configure: deps
	@test -f $(BUILD)/CMakeCache.txt || \
	  cmake -S . -B $(BUILD) -DCMAKE_TOOLCHAIN_FILE=$(TOOLCHAIN) -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The first program of a Wine session starts Wine's own services, and they
# keep its standard error open until the session ends: ctest would count the
# whole run against the one test that happened to start first. The session
# starts here instead, with nothing of theirs to hold, and lasts until the
# wineserver -k at the end.
test: build
	@scripts/wine-run
	@wineserver -p 2>/dev/null; scripts/wine-run cmd /c exit </dev/null >/dev/null 2>&1
	@status=0; cd $(BUILD) && ctest --output-on-failure -j $(JOBS) || status=$$?; \
	  wineserver -k 2>/dev/null; exit $$status

demo: build
	@scripts/wine-run
	@bash scripts/demo.sh $(BUILD); status=$$?; wineserver -k 2>/dev/null; exit $$status

bench: build
	@scripts/wine-run
	@bash scripts/bench.sh $(BUILD); status=$$?; wineserver -k 2>/dev/null; exit $$status

# Line and branch coverage of the suite, in a build folder of its own; not
# part of `make test`: instrumented and one test at a time, it takes minutes.
COVERAGE_BUILD ?= build-coverage
coverage: deps
	@bash scripts/coverage.sh $(COVERAGE_BUILD) $(JOBS)

# The package for host developers; every build makes it.
dist: build
	@ls -l $(BUILD)/dist/*.zip

# The warning box in each shipped language, as the package shows it.
screens: build
	@scripts/wine-run
	@bash scripts/screens.sh $(BUILD) package/docs; status=$$?; wineserver -k 2>/dev/null; exit $$status

clean:
	rm -rf $(BUILD)

# The long runs: ten times the endurance cycles, twenty times the headers,
# a hundred times the random host sequences and fifty times the thread
# rounds of `make test`, and each native fuzz target for two minutes. Where
# `make test` runs its fixed seeds, these start from random ones, printed
# first, so that every soak tries sequences no run tried before.
.PHONY: soak
soak: build
	@scripts/wine-run
	@status=0; fuzz_start=$$(od -An -N4 -tu4 /dev/urandom | tr -d ' '); header_seed=$$(od -An -N4 -tu4 /dev/urandom | tr -d ' '); \
	  echo "soak: random hosts from KIV_FUZZ_START=$$fuzz_start, headers from KIV_HEADER_SEED=$$header_seed"; \
	  cd $(BUILD) && KIV_ENDURANCE_CYCLES=100000 KIV_HEADER_COUNT=20000000 KIV_HEADER_SEED=$$header_seed \
	  KIV_FUZZ_SEQUENCES=600000 KIV_FUZZ_START=$$fuzz_start KIV_THREAD_ROUNDS=3000 \
	  ctest --output-on-failure -V -R 'reliability_(endurance|header_model|random_hosts|threads)_test' || status=$$?; \
	  wineserver -k 2>/dev/null; \
	  bash $(CURDIR)/tests/native/run.sh $(CURDIR)/$(BUILD)/native-soak seconds 120 || status=1; exit $$status
