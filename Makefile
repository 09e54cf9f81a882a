# make test: install what is missing, configure, build, run the tests.
# make run: install what is missing, build the wizard, create the sample office
#           in the user's data folder when it is absent, start the wizard.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# Tests at once: half the build's jobs, at least two. A test often keeps more
# than one core busy (a crash child beside its parent, a test server beside
# its client, the engine's own threads), and one test per core measured slower
# than one per two cores: on 8 cores the suite took 402 s with 8 at once and
# 381 s with 4, at half the CPU time.
TEST_JOBS ?= $(shell j=$$(( $(JOBS) / 2 )); [ $$j -lt 2 ] && j=2; echo $$j)
CMAKE_FLAGS ?=
ifneq ($(CI),)
CMAKE_FLAGS += -DNV_WARNINGS_AS_ERRORS=ON
endif

.PHONY: all deps configure build test run clean

all: build

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B "$(BUILD_DIR)" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: configure
	cmake --build "$(BUILD_DIR)" -j $(JOBS)

# A test's time limit only guards against a hang: the tests that kill a road
# at each of its points took up to 380 s on cores kept busy by other work.
test: build
	ctest --test-dir "$(BUILD_DIR)" --output-on-failure -j $(TEST_JOBS) --timeout 1800

# The user's data folder (the common application data of this platform) and
# the sample office below it.
DATA_HOME ?= $(or $(XDG_DATA_HOME),$(HOME)/.local/share)
OFFICE := $(DATA_HOME)/norvan/zezorozavez2
ABS_BUILD = $(abspath $(BUILD_DIR))

run: configure
	cmake --build "$(BUILD_DIR)" -j $(JOBS) --target rendo-wizard nv-sample-office
	FIREBIRD="$(ABS_BUILD)/fbroot" "$(BUILD_DIR)/tools/nv-sample-office" --appinfo "$(BUILD_DIR)/src/app/rendo-wizard"
	FIREBIRD="$(ABS_BUILD)/fbroot" RENDO_REGISTRY_INI="$(OFFICE)/registry.ini" "$(BUILD_DIR)/src/app/rendo-wizard"

clean:
	rm -rf "$(BUILD_DIR)"
