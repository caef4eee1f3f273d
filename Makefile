# Thin wrapper over CMake. `make run` and `make test` install what is missing,
# build, and run.

BUILD_DIR  ?= build
BUILD_TYPE ?= Release
JOBS       ?= $(shell nproc)

# JUCE stamps __DATE__/__TIME__; tell ccache that is fine, and make cache
# entries independent of the checkout's location.
export CCACHE_SLOPPINESS := time_macros
export CCACHE_BASEDIR    := $(CURDIR)

# Sanitizer builds: everything at -O1 with line tables only (enough for
# reports with file and line, and far cheaper to compile), NDEBUG as in the
# release build, each in its own folder. JUCE's own sources get
# AddressSanitizer but not UBSan in test-asan (UBSan triples their compile
# time, and its reports there are JUCE's), and ThreadSanitizer in test-tsan.
ASAN_BUILD_DIR ?= build-asan
TSAN_BUILD_DIR ?= build-tsan
# The whole suite built with clang instead of GCC, in its own folder.
CLANG_BUILD_DIR ?= build-clang
SAN_CMAKE_FLAGS = -DCMAKE_BUILD_TYPE=RelWithDebInfo \
                  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
                  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
                  -DLUMIVANE_JUCE_OPTIMIZE="-O1 -g1"
SAN_SUPP := $(CURDIR)/tools/sanitizers

# Any report fails the test that produced it (a report in the headless host
# fails the test that ran it, see tests/support/HostRunner.cpp).
ASAN_ENV = ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1:detect_odr_violation=2:suppressions=$(SAN_SUPP)/asan.supp \
           UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$(SAN_SUPP)/ubsan.supp
TSAN_ENV = TSAN_OPTIONS=halt_on_error=0:exitcode=66:second_deadlock_stack=1:history_size=4:suppressions=$(SAN_SUPP)/tsan.supp:print_suppressions=0

# The areas whose tests run threads: link, platform, processor (with its
# link and job pools), presets, the plug-in in the host, and the engine's
# tests labelled "threads" (tests/CMakeLists.txt).
TSAN_LABELS  = ^(link|platform|processor|presets|plugin|threads)$$

# Fuzzing: clang with libFuzzer, AddressSanitizer and UBSan on our code
# (JUCE's sources get AddressSanitizer), in build-fuzz/. Each target runs for
# FUZZ_SECONDS, one after the other; FUZZ_TARGETS picks some.
FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_SECONDS   ?= 60
FUZZ_TARGETS   ?= link_wire_fuzzer state_chunk_fuzzer preset_file_fuzzer settings_file_fuzzer version_reply_fuzzer client_reply_fuzzer
FUZZ_CMAKE_FLAGS = $(SAN_CMAKE_FLAGS) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
                   -DLUMIVANE_SANITIZE=fuzzer-no-link,address,undefined -DLUMIVANE_JUCE_SANITIZE=address

.PHONY: all deps test-deps configure build run test bench clean test-asan test-tsan test-clang shots fuzz

all: build

deps:
	@./tools/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) > /dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# The tests that open the editor in a real window need a virtual display.
test-deps:
	@./tools/install-deps.sh window

test: test-deps build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

test-asan: deps test-deps
	@cmake -S . -B $(ASAN_BUILD_DIR) $(SAN_CMAKE_FLAGS) -DLUMIVANE_SANITIZE=address,undefined -DLUMIVANE_JUCE_SANITIZE=address > /dev/null
	@cmake --build $(ASAN_BUILD_DIR) -j $(JOBS)
	@cd $(ASAN_BUILD_DIR) && $(ASAN_ENV) ctest --output-on-failure -j $(JOBS)

test-tsan: deps
	@cmake -S . -B $(TSAN_BUILD_DIR) $(SAN_CMAKE_FLAGS) -DLUMIVANE_SANITIZE=thread -DLUMIVANE_JUCE_SANITIZE= > /dev/null
	@cmake --build $(TSAN_BUILD_DIR) -j $(JOBS)
	@cd $(TSAN_BUILD_DIR) && $(TSAN_ENV) ctest --output-on-failure -j $(JOBS) -L '$(TSAN_LABELS)'

test-clang: deps test-deps
	@./tools/install-deps.sh clang
	@cmake -S . -B $(CLANG_BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ > /dev/null
	@cmake --build $(CLANG_BUILD_DIR) -j $(JOBS)
	@cd $(CLANG_BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

fuzz: deps
	@./tools/install-deps.sh fuzz
	@cmake -S . -B $(FUZZ_BUILD_DIR) $(FUZZ_CMAKE_FLAGS) > /dev/null
	@cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) --target $(FUZZ_TARGETS)
	@./tools/fuzz/run-fuzzers.sh $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# Builds only what it installs and runs: the bundle and the headless host.
run: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target lumivane_run
	@mkdir -p $(HOME)/.vst3
	@rm -rf $(HOME)/.vst3/Lumivane.vst3
	@cp -r "$$(cat $(BUILD_DIR)/bundle-path.txt)" $(HOME)/.vst3/
	@echo "Installed $(HOME)/.vst3/Lumivane.vst3"
	@$(BUILD_DIR)/tools/lumivane-host $(HOME)/.vst3/Lumivane.vst3 --state-in examples/step-melody.xml \
		--bars 4 --bpm 120 --rate 48000 --block 512 $(RUN_ARGS)

# Screenshots of every editor view at each window scale, as PNG files in
# $(BUILD_DIR)/shots/ (lumivane-shots --list names the views).
SHOT_SCALES ?= 0.5 1 2
shots: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target lumivane-shots
	@rm -f $(BUILD_DIR)/shots/*.png
	@for s in $(SHOT_SCALES); do \
		$(BUILD_DIR)/tools/lumivane-shots --scale $$s --out $(BUILD_DIR)/shots > /dev/null || exit 1; \
	done
	@# The editor in a real window, through the plug-in's VST3 interface, when
	@# a virtual display is at hand (tools/install-deps.sh window); its files
	@# go to a scratch folder, never the user's.
	@if command -v xvfb-run > /dev/null && command -v openbox > /dev/null; then \
		cmake --build $(BUILD_DIR) -j $(JOBS) --target lumivane-host Lumivane_VST3 > /dev/null || exit 1; \
		home=$$(mktemp -d) && mkdir -p $$home/config $$home/run; \
		for s in $(SHOT_SCALES); do \
			XDG_CONFIG_HOME=$$home/config XDG_RUNTIME_DIR=$$home/run ./tools/host/window-session.sh \
				$(BUILD_DIR)/tools/lumivane-host "$$(cat $(BUILD_DIR)/bundle-path.txt)" --quiet \
				--editor-shot $(BUILD_DIR)/shots/window.editor@$${s}x.png --scale $$s > /dev/null || { rm -rf $$home; exit 1; }; \
		done; \
		rm -rf $$home; \
	else \
		echo "No real-window shots: xvfb-run or openbox is missing (tools/install-deps.sh window)"; \
	fi
	@echo "Screenshots: $$(ls $(BUILD_DIR)/shots/*.png | wc -l) PNG files in $(BUILD_DIR)/shots/"

bench: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target lumivane_bench lumivane_editor_bench
	@$(BUILD_DIR)/bench/lumivane_bench
	@$(BUILD_DIR)/bench/lumivane_editor_bench

clean:
	@rm -rf $(BUILD_DIR) $(ASAN_BUILD_DIR) $(TSAN_BUILD_DIR) $(CLANG_BUILD_DIR) $(FUZZ_BUILD_DIR)
