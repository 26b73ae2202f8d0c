# The two set-up commands:
#   make demo   installs what is missing, builds, and plays the sample demo
#   make test   installs what is missing, builds, and runs every test
# Further targets: build, dist (a folder with the player, the tool, their libraries and
# the example plugin that runs wherever it is copied to; DIST=folder, default dist),
# demo-dist (that folder with the sample demo appended to the player: halcyrne-demo),
# test-asan (the whole suite under the sanitizers; with clang:
# make test-asan CC=clang CXX=clang++), fuzz (every fuzz target for FUZZ_SECONDS each;
# docs/fuzzing.md), bench, compare (us against Assimp, libjpeg-turbo and zlib, and our
# changed paths against their earlier forms, timed alternately in one run; needs the
# sample demo, which it builds; COMPARE_ARGS=--quick for a short run; COMPARE_BEFORE=REV
# builds REV beside and times it as "before"), test-farm (the
# Slurm render recipe on a Slurm of one node set up under a temporary folder; installs
# slurm-wlm and munge; not part of CI), test-rocket (the preview against the sync
# tracker's Qt editor, built from ROCKET_EDITOR, default ../shared/rocket-editor, run
# in a network namespace of its own under Xvfb and driven with xdotool; needs Qt 5;
# not part of CI), deb (the Debian packages velkaram and
# velkaram-dev in $(DEB_BUILD), checked by lintian), test-deb (those packages installed
# into a pristine Debian 12 chroot and tried there; needs root, debootstrap and the
# mirror; not part of CI), clean.

BUILD      ?= build/release
DIST       ?= dist
# The sanitizer build of each compiler has a folder of its own.
ASAN_BUILD ?= build/asan$(if $(findstring clang,$(CXX)),-clang)
FUZZ_BUILD ?= build/fuzz
DEB_BUILD  ?= build/deb
FUZZ_SECONDS ?= 60
# `make compare COMPARE_BEFORE=REV`: the earlier tree (e.g. main's last commit) built in
# BEFORE_TREE with this tree's bench/, and timed beside this one.
COMPARE_BEFORE ?=
BEFORE_TREE ?= build/before
# Names of the fuzz targets to run (default: all of them), and further libFuzzer
# options for every run (e.g. FUZZ_ARGS=-max_len=4096).
FUZZ_TARGETS ?=
export FUZZ_ARGS
JOBS       ?= $(shell nproc)
# Tests that open windows need a display; without one they run under Xvfb.
XRUN := $(if $(DISPLAY),,xvfb-run -a -s "-screen 0 1280x1024x24 -noreset")

.PHONY: all deps build dist demo-dist demo test test-asan fuzz bench compare test-farm test-rocket deb test-deb clean

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

dist: build
	rm -rf $(DIST)
	cmake --install $(BUILD) --prefix $(abspath $(DIST))

# The sample demo in one program: the dist folder's player with an archive of the
# document, its plugin list and the plugin appended, as $(DIST)/halcyrne-demo, and the
# music beside it. It plays from that folder.
demo-dist: dist
	$(BUILD)/demo/vk_demo_assets demo
	$(DIST)/velkaram build demo/halcyrne.json -o $(DIST)/demo.dmo --plugins $(DIST)/plugins
	printf 'example.so\npicture.so\nshader.so\n' > $(DIST)/plugins.lst
	$(DIST)/velkaram archive pack $(DIST)/halcyrne.316 $(DIST)/demo.dmo $(DIST)/plugins.lst $(DIST)/plugins/example.so \
	  $(DIST)/plugins/picture.so $(DIST)/plugins/shader.so
	$(DIST)/velkaram archive append $(DIST)/halcyrne $(DIST)/halcyrne.316 -o $(DIST)/halcyrne-demo
	rm $(DIST)/demo.dmo $(DIST)/plugins.lst $(DIST)/halcyrne.316
	cp demo/music/halcyrne.ogg $(DIST)/

# The sample demo: its assets are written into demo/, the document is built from
# demo/halcyrne.json with the example, picture and shader plugins from demo/plugins; the player finds
# demo.dmo and plugins/ in the current directory. ARGS passes options to the player. It
# builds only what it plays (the player, the tool, the plugins and the assets'
# generator), not the tests and benchmarks. Without a display it says how to play
# headless: SDL_AUDIODRIVER=dummy xvfb-run -a make demo ARGS="--no-dialog --windowed".
DEMO_TARGETS := halcyrne velkaram vk_sample_plugins vk_demo_assets

demo: deps $(BUILD)/build.ninja
	@if [ -z "$$DISPLAY" ]; then \
	  echo "make demo: no display to play on. To play it headless, under Xvfb and without sound:"; \
	  echo '    SDL_AUDIODRIVER=dummy xvfb-run -a make demo ARGS="--no-dialog --windowed"'; \
	  exit 1; \
	fi
	cmake --build $(BUILD) -j $(JOBS) --target $(DEMO_TARGETS)
	$(BUILD)/demo/vk_demo_assets demo
	mkdir -p demo/plugins && cp $(BUILD)/plugins/example/example.so $(BUILD)/plugins/picture/picture.so $(BUILD)/plugins/shader/shader.so \
	  demo/plugins/
	$(BUILD)/tools/velkaram/velkaram build demo/halcyrne.json -o demo/demo.dmo
	cd demo && ../$(BUILD)/src/player/halcyrne $(ARGS)

test: build
	cd $(BUILD) && $(XRUN) ctest --output-on-failure -j $(JOBS)

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELKARAM_SANITIZE=ON -DVELKARAM_BENCH=OFF \
	  -DCMAKE_C_COMPILER=$(CC) -DCMAKE_CXX_COMPILER=$(CXX)

test-asan: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && \
	  ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1:abort_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  $(XRUN) ctest --output-on-failure -j $(JOBS)

$(FUZZ_BUILD)/build.ninja:
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKARAM_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

fuzz: deps $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target vk_fuzz_targets
	bash scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

test-farm: build
	bash scripts/farm/test-slurm.sh $(BUILD)

test-rocket: build
	bash scripts/rocket/test-rocket.sh $(BUILD)

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done; true

compare: build
	cmake --build $(BUILD) -j $(JOBS) --target bench_compare
	$(BUILD)/demo/vk_demo_assets demo
	mkdir -p demo/plugins && cp $(BUILD)/plugins/example/example.so $(BUILD)/plugins/picture/picture.so $(BUILD)/plugins/shader/shader.so \
	  demo/plugins/
	$(BUILD)/tools/velkaram/velkaram build demo/halcyrne.json -o demo/demo.dmo
	$(if $(COMPARE_BEFORE),bash bench/build-before.sh $(COMPARE_BEFORE) $(BEFORE_TREE))
	SDL_AUDIODRIVER=dummy $(XRUN) $(BUILD)/bench/bench_compare $(COMPARE_ARGS) $(if $(COMPARE_BEFORE),--before \
	  $(BEFORE_TREE)/src-tree/build/release/bench/bench_compare --before-tool \
	  $(BEFORE_TREE)/src-tree/build/release/tools/velkaram/velkaram) demo $(BUILD)/tools/velkaram/velkaram

# The packages are built with Debian's build flags (hardening, and the source folder
# mapped away so that no build path is left in the binaries) and the /usr layout.
$(DEB_BUILD)/build.ninja: export DEB_BUILD_MAINT_OPTIONS = hardening=+bindnow
$(DEB_BUILD)/build.ninja:
	CFLAGS="$$(dpkg-buildflags --get CFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	  CXXFLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	  LDFLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
	  cmake -S . -B $(DEB_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=None -DVELKARAM_INSTALL_LAYOUT=system \
	  -DCMAKE_INSTALL_PREFIX=/usr -DVELKARAM_TESTS=OFF -DVELKARAM_BENCH=OFF

deb: deps $(DEB_BUILD)/build.ninja
	cmake --build $(DEB_BUILD) -j $(JOBS)
	rm -f $(DEB_BUILD)/velkaram*.deb
	cd $(DEB_BUILD) && cpack -G DEB
	@if command -v lintian >/dev/null; then lintian $(DEB_BUILD)/velkaram*.deb; \
	else echo "make deb: lintian is not installed (apt-get install lintian); the packages were not checked"; fi

test-deb: deb
	bash scripts/test-deb.sh $(DEB_BUILD)

clean:
	rm -rf build dist
