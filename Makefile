# Thin wrapper over CMake: `make run` starts the program, `make test` runs every test.
BUILD         ?= build
TEST_BUILD    ?= build-test
PACKAGE_BUILD ?= build-package
WINDOWS_BUILD ?= build-windows
WINDOWS_I686_BUILD ?= build-windows-i686
# The Windows tests: x86-64 built and run under wine64, i686 built only (this kernel runs no
# 32-bit code, so 32-bit Wine cannot start).
WINDOWS_TEST_BUILD ?= build-test-windows
WINDOWS_I686_TEST_BUILD ?= build-test-windows-i686
WINE64        ?= /usr/lib/wine/wine64
CMAKE_GEN     := -G Ninja
# make bench BENCH_SIZE_MIB=256 BENCH_RUNS=3: the source's size and the runs per operation.
BENCH_SIZE_MIB ?= 1024
BENCH_RUNS     ?= 5

.PHONY: all deps build run test test-linux test-windows windows windows-dist bench screenshots \
	install package clean format

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DKERBOLO_BUILD_TESTS=OFF
	cmake --build $(BUILD)

run: build
	@scripts/run.sh $(BUILD)/bin

test: test-linux test-windows

test-linux: deps
	cmake -S . -B $(TEST_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DKERBOLO_SANITIZE=ON
	cmake --build $(TEST_BUILD)
	cd $(TEST_BUILD) && ctest --output-on-failure --timeout 900

test-windows: deps
	cmake -S . -B $(WINDOWS_TEST_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
		-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
		-DCMAKE_CROSSCOMPILING_EMULATOR=$(WINE64)
	cmake --build $(WINDOWS_TEST_BUILD)
	cd $(WINDOWS_TEST_BUILD) && ctest --output-on-failure --timeout 900
	cmake -S . -B $(WINDOWS_I686_TEST_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
		-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
	cmake --build $(WINDOWS_I686_TEST_BUILD)

# $(WINDOWS_BUILD)/bin/kerbolo-cli.exe, for x86-64 Windows.
windows: deps
	cmake -S . -B $(WINDOWS_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DKERBOLO_BUILD_TESTS=OFF \
		-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
	cmake --build $(WINDOWS_BUILD)

# kerbolo-<version>-win64.zip, -win64-setup.exe and the win32 pair (i686) in this folder, from
# release builds in $(WINDOWS_BUILD) and $(WINDOWS_I686_BUILD).
windows-dist: deps
	cmake -S . -B $(WINDOWS_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DKERBOLO_BUILD_TESTS=OFF \
		-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
	cmake --build $(WINDOWS_BUILD) --target windows_dist
	cmake -S . -B $(WINDOWS_I686_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release \
		-DKERBOLO_BUILD_TESTS=OFF -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
	cmake --build $(WINDOWS_I686_BUILD) --target windows_dist
	cp $(WINDOWS_BUILD)/dist/kerbolo-*-win64.zip $(WINDOWS_BUILD)/dist/kerbolo-*-win64-setup.exe \
		$(WINDOWS_I686_BUILD)/dist/kerbolo-*-win32.zip \
		$(WINDOWS_I686_BUILD)/dist/kerbolo-*-win32-setup.exe .

bench: build
	bench/run.sh $(BUILD)/bin/kerbolo-cli $(BENCH_SIZE_MIB) $(BENCH_RUNS)

screenshots: build windows
	scripts/screenshots.sh $(BUILD)/bin $(WINDOWS_BUILD)/bin

# DESTDIR=/some/stage puts the installed tree under that folder (cmake --install reads it).
install: build
	cmake --install $(BUILD)

# kerbolo_<version>_<arch>.deb in this folder, from a release build under /usr of its own.
package: deps
	scripts/build-package.sh $(PACKAGE_BUILD) .

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(PACKAGE_BUILD) $(WINDOWS_BUILD) $(WINDOWS_I686_BUILD) \
		$(WINDOWS_TEST_BUILD) $(WINDOWS_I686_TEST_BUILD)
