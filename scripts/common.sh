# Shared by run.sh, test.sh, bench.sh and package.sh: install the Debian
# packages a step needs (only those missing), then configure and build a
# CMake preset.

# Run a command as root: directly when we are root, else through sudo.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# The packages every build needs; help2man makes curvequant-cli's manual page,
# dpkg-dev gives the build flags of Debian's own packages.
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config dpkg-dev qt6-base-dev qt6-qpa-plugins
  libjpeg62-turbo-dev libspng-dev libboost-dev nlohmann-json3-dev libgtest-dev libgmock-dev fonts-liberation help2man)

# What the test suite needs beyond the build: the real-window test's X
# server, window manager (openbox) and client libraries, clang with its
# sanitizer and fuzzer runtimes, libpng as a second reader of the PNG files
# we write, mold to link the test programs quickly.
TEST_PACKAGES=(xvfb openbox libx11-dev libxtst-dev libxdamage-dev clang libclang-rt-14-dev libpng-dev mold)

# What ./bench.sh needs beyond the build: Google Benchmark.
BENCH_PACKAGES=(libbenchmark-dev)

# What ./package.sh and its test need beyond the build: the checkers of the
# package, its manual pages, desktop entry, metainfo and completion.
PACKAGE_PACKAGES=(file lintian appstream desktop-file-utils man-db groff-base bash-completion)

install_packages() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
}

# The default preset is the build that ships (./package.sh packs it), so it
# is compiled and linked with the hardening flags of Debian's own packages,
# given on every configure so that a changed dpkg-buildflags is followed.
configure_preset() {
  local flags=()
  if [ "$1" = default ]; then
    local -x DEB_BUILD_MAINT_OPTIONS=hardening=+all
    flags=(-DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
      -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)")
  fi
  cmake --preset "$1" "${flags[@]}" >/dev/null
}

# build_preset PRESET [TARGET...]: configures PRESET and builds the targets
# given, or all of them.
build_preset() {
  configure_preset "$1"
  local targets=("${@:2}")
  cmake --build --preset "$1" ${targets[@]+--target "${targets[@]}"}
}
