# The two set-up commands:
#   make demo   installs what is missing, builds, and plays the sample demo
#   make test   installs what is missing, builds, and runs every test
# Further targets: build, test-asan (the whole suite under the sanitizers), bench, clean.

BUILD      ?= build/release
ASAN_BUILD ?= build/asan
JOBS       ?= $(shell nproc)
# Tests that open windows need a display; without one they run under Xvfb.
XRUN := $(if $(DISPLAY),,xvfb-run -a -s "-screen 0 1280x1024x24 -noreset")

.PHONY: all deps build demo test test-asan bench clean

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# The sample demo's document is built from demo/SampleDemo.cpp; the player finds it and
# its plugin folder in the current directory. ARGS passes options to the player.
demo: build
	$(BUILD)/demo/vk_sample_demo demo/demo.dmo $(BUILD)/plugins/example
	mkdir -p demo/plugins && cp $(BUILD)/plugins/example/example.so demo/plugins/
	cd demo && ../$(BUILD)/src/player/halcyrne $(ARGS)

test: build
	cd $(BUILD) && $(XRUN) ctest --output-on-failure -j $(JOBS)

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELKARAM_SANITIZE=ON -DVELKARAM_BENCH=OFF

test-asan: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && \
	  ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1:abort_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  $(XRUN) ctest --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done; true

clean:
	rm -rf build
