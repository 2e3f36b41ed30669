# Thin wrapper over CMake: `make run` starts the program, `make test` runs every test.
BUILD      ?= build
TEST_BUILD ?= build-test
CMAKE_GEN  := -G Ninja

.PHONY: all deps build run test bench screenshots install clean format

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DKERBOLO_BUILD_TESTS=OFF
	cmake --build $(BUILD)

run: build
	@scripts/run.sh $(BUILD)/bin

test: deps
	cmake -S . -B $(TEST_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DKERBOLO_SANITIZE=ON
	cmake --build $(TEST_BUILD)
	cd $(TEST_BUILD) && ctest --output-on-failure --timeout 900

bench: build
	bench/run.sh $(BUILD)/bin/kerbolo-cli

screenshots: build
	scripts/screenshots.sh $(BUILD)/bin

install: build
	cmake --install $(BUILD)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(TEST_BUILD)
