# make        build (Release) in ./build
# make run    install what is missing, build, start the browser (ARGS='-url …')
# make test   install what is missing, build, run every test headless
# make bench  install what is missing, build, measure against the bare engine
# make install     build and install into PREFIX (default /usr/local; DESTDIR too)
# make package     build lumbra_<version>_<arch>.deb in the build folder

BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PAIRS ?= 15
PREFIX ?= /usr/local
# The benchmarks build into a folder of their own, so that `make` and `make test`
# never carry the benchmark option.
BENCH_BUILD_DIR ?= build-bench

# Debian 12 packages the build, the tests and the program need.
PACKAGES := cmake g++ make pkg-config \
	qt6-base-dev qt6-webengine-dev libqt6webenginecore6-bin qt6-qpa-plugins \
	qt6-translations-l10n libgl-dev \
	xvfb xauth x11-utils fonts-noto-cjk poppler-utils \
	desktop-file-utils appstream xdg-utils

# What `make package` needs besides: dpkg-shlibdeps and the file type check of CPack.
PACKAGE_PACKAGES := dpkg-dev file

# What `make bench` needs besides.
BENCH_PACKAGES := libbenchmark-dev xdotool python3

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# WebEngine as root and without a GPU needs these; never set inside the program.
ROOT_ENGINE_ENV := if [ "$$(id -u)" = 0 ]; then \
	export QTWEBENGINE_DISABLE_SANDBOX=1; \
	export QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --disable-dev-shm-usage"; \
	fi

.PHONY: all build configure deps bench-deps package-deps install-packages run test bench install package clean

all: build

deps:
	@$(MAKE) --no-print-directory install-packages WANTED="$(PACKAGES)"

bench-deps: deps
	@$(MAKE) --no-print-directory install-packages WANTED="$(BENCH_PACKAGES)"

package-deps: deps
	@$(MAKE) --no-print-directory install-packages WANTED="$(PACKAGE_PACKAGES)"

install-packages:
	@missing=""; \
	for p in $(WANTED); do \
		dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
		echo "Installing:$$missing"; \
		$(SUDO) apt-get update && \
		$(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
	fi

configure:
	@[ -f $(BUILD_DIR)/CMakeCache.txt ] || cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: deps
	@$(MAKE) --no-print-directory build
	@$(ROOT_ENGINE_ENV); exec $(BUILD_DIR)/src/app/lumbra $(ARGS)

test: deps
	@$(MAKE) --no-print-directory build
	cd $(BUILD_DIR) && ctest --output-on-failure

bench: bench-deps
	cmake -S . -B $(BENCH_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DLUMBRA_BUILD_BENCH=ON -DLUMBRA_BUILD_TESTS=OFF > /dev/null
	cmake --build $(BENCH_BUILD_DIR) -j $(JOBS)
	python3 bench/run_bench.py --build $(BENCH_BUILD_DIR) --pairs $(PAIRS)

# The program looks for its own helpers under the prefix it was configured
# for, so the build is configured for PREFIX too.
install: deps
	@$(MAKE) --no-print-directory configure
	cmake -S . -B $(BUILD_DIR) -DCMAKE_INSTALL_PREFIX="$(PREFIX)" > /dev/null
	cmake --build $(BUILD_DIR) -j $(JOBS)
	cmake --install $(BUILD_DIR)

package: package-deps
	@$(MAKE) --no-print-directory build
	cd $(BUILD_DIR) && cpack -G DEB

clean:
	rm -rf $(BUILD_DIR) $(BENCH_BUILD_DIR)
