# Two entry points: `make run` shows the bundled manual, `make test` runs every test.
# `make install` (PREFIX, DESTDIR), `make uninstall` and `make deb` (QUIRE_MAINTAINER) install quire.
# `make web` builds the web reader (Emscripten) that quire-bind --web publishes.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
RELEASE := build/release
TESTING := build/test
WERROR := $(if $(CI),ON,OFF)
PREFIX ?= /usr/local
# Emscripten's compiler needs Debian's acorn module, which node finds only through NODE_PATH.
export NODE_PATH := /usr/share/nodejs$(if $(NODE_PATH),:$(NODE_PATH))

.PHONY: all deps build web run test bench fuzz clean format install uninstall deb

all: build

deps:
	@tools/deps.sh

build:
	@tools/deps.sh build
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DQUIRE_TESTS=OFF -DQUIRE_WERROR=$(WERROR) >/dev/null
	cmake --build $(RELEASE) -j $(JOBS)

# Beside quire-bind in the release tree, where quire-bind --web finds it.
web:
	@tools/deps.sh web
	emcmake cmake -S . -B build/web -DCMAKE_BUILD_TYPE=Release -DQUIRE_WERROR=$(WERROR) -DQUIRE_WEB_OUTPUT=$(CURDIR)/$(RELEASE)/web >/dev/null
	cmake --build build/web -j $(JOBS)

run: build
	@if [ -x $(RELEASE)/quire-manual ]; then cd $(RELEASE) && ./quire-manual; \
	else echo "quire: the bundled manual is not bound yet (quire-bind has not landed)"; fi

# The optimised build first: binding the bundled manual with it checks that
# the release reader is still one the binder recognises.
test: deps build web
	cmake -S . -B $(TESTING) -DCMAKE_BUILD_TYPE=Debug -DQUIRE_SANITIZE=ON -DQUIRE_WERROR=$(WERROR) -DQUIRE_WEB_READER=$(CURDIR)/$(RELEASE)/web >/dev/null
	cmake --build $(TESTING) -j $(JOBS)
	cd $(TESTING) && ctest --output-on-failure -j $(JOBS)

install: build web
	@tools/install.sh $(RELEASE) "$(PREFIX)" "$(DESTDIR)"

# Nothing is built: the files to remove are listed in cmake/installed-files.
uninstall:
	@tools/uninstall.sh "$(PREFIX)" "$(DESTDIR)"

# The maintainer comes from QUIRE_MAINTAINER="Name <address>" (or DEBFULLNAME
# and DEBEMAIL): make deb QUIRE_MAINTAINER="...".
deb: build web
	cd $(RELEASE) && cpack -G DEB

bench: deps build web
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DQUIRE_TESTS=OFF -DQUIRE_BENCH=ON >/dev/null
	cmake --build build/bench -j $(JOBS)
	@for b in build/bench/*_bench; do [ -x "$$b" ] && "$$b"; done
	python3 bench/piped_bench.py --quire $(RELEASE)/quire --make man
	QUIRE_BIND_BIN=$(RELEASE)/quire-bind QUIRE_WEB_READER=$(RELEASE)/web node web/bench/web_bench.mjs

# libFuzzer builds of the fuzz targets (clang); see fuzz/README.md to run them.
fuzz: deps
	cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DQUIRE_TESTS=OFF -DQUIRE_FUZZ=ON >/dev/null
	cmake --build build/fuzz -j $(JOBS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
