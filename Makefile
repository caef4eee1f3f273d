# Thin wrapper over CMake. `make run` and `make test` install what is missing,
# build, and run.

BUILD_DIR  ?= build
BUILD_TYPE ?= Release
JOBS       ?= $(shell nproc)

# JUCE stamps __DATE__/__TIME__; tell ccache that is fine, and make cache
# entries independent of the checkout's location.
export CCACHE_SLOPPINESS := time_macros
export CCACHE_BASEDIR    := $(CURDIR)

.PHONY: all deps configure build run test bench clean

all: build

deps:
	@./tools/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) > /dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

run: build
	@mkdir -p $(HOME)/.vst3
	@rm -rf $(HOME)/.vst3/Lumivane.vst3
	@cp -r "$$(cat $(BUILD_DIR)/bundle-path.txt)" $(HOME)/.vst3/
	@echo "Installed $(HOME)/.vst3/Lumivane.vst3"
	@$(BUILD_DIR)/tools/lumivane-host $(HOME)/.vst3/Lumivane.vst3 --state-in examples/step-melody.xml \
		--bars 4 --bpm 120 --rate 48000 --block 512 $(RUN_ARGS)

bench: build
	@$(BUILD_DIR)/bench/lumivane_bench

clean:
	@rm -rf $(BUILD_DIR)
