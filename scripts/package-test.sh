#!/usr/bin/env bash
# Makes the package with ./package.sh and checks it as an installing system
# would see it: the files it puts in place, the Depends that dpkg-shlibdeps
# found, the versions, lintian, the manual pages, the desktop entry, the
# metainfo and the bash completion. Ends with "package: N passed, N failed".
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

./package.sh
debs=(dist/curvequant_*.deb)
deb=${debs[0]}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

passed=0 failed=0
# check DESCRIPTION COMMAND...: one check, passed when COMMAND succeeds.
check() {
  local description=$1 output
  shift
  if output=$("$@" 2>&1); then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $description"
    [ -z "$output" ] || sed 's/^/    /' <<<"$output"
  fi
}

# --- what the package holds
has_files() {
  local listing missing=0
  listing=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
  for file in "$@"; do
    grep -qxF "./$file" <<<"$listing" || { echo "missing: /$file"; missing=1; }
  done
  return $missing
}
check "every file is in the package" has_files \
  usr/bin/curvequant usr/bin/curvequant-cli \
  usr/share/applications/curvequant.desktop \
  usr/share/icons/hicolor/scalable/apps/curvequant.svg \
  usr/share/icons/hicolor/256x256/apps/curvequant.png \
  usr/share/metainfo/org.curvequant.curvequant.metainfo.xml \
  usr/share/man/man1/curvequant.1.gz usr/share/man/man1/curvequant-cli.1.gz \
  usr/share/bash-completion/completions/curvequant-cli \
  usr/share/doc/curvequant/copyright usr/share/doc/curvequant/changelog.Debian.gz
check "the 256 px icon is 256 x 256" \
  grep -q '256 x 256' <(file "$root/usr/share/icons/hicolor/256x256/apps/curvequant.png")

no_run_path() {
  ! readelf -d "$root/usr/bin/curvequant" "$root/usr/bin/curvequant-cli" | grep -E 'RPATH|RUNPATH'
}
check "the programs load libraries only from the system's places" no_run_path

# --- its control fields
depends_on() {
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $depends"
  for library in "$@"; do grep -qE "(^|, )$library( |,|$)" <<<"$depends" || return 1; done
}
check "Depends names Qt 6, libjpeg and libspng" depends_on 'libqt6widgets6' 'libjpeg62-turbo' 'libspng0'
check "Section is graphics" test "$(dpkg-deb -f "$deb" Section)" = graphics

# --- one version everywhere: the package, its file name, its changelog and
# what both programs say. They are asked with no display at hand.
versions_agree() {
  local package cli window changelog arch
  package=$(dpkg-deb -f "$deb" Version)
  arch=$(dpkg-deb -f "$deb" Architecture)
  cli=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/curvequant-cli" --version)
  window=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/curvequant" --version)
  changelog=$(gzip -dc "$root/usr/share/doc/curvequant/changelog.Debian.gz" | dpkg-parsechangelog -l - -S Version)
  echo "package $package, changelog $changelog, '$cli', '$window', file $deb"
  [ "$cli" = "curvequant-cli ${package%-*}" ] && [ "$window" = "curvequant ${package%-*}" ] &&
    [ "$changelog" = "$package" ] && [ "$deb" = "dist/curvequant_${package}_${arch}.deb" ]
}
check "the package, its changelog and both programs give one version" versions_agree
window_help() {
  local help
  help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/curvequant" --help)
  grep -q '^Usage: curvequant ' <<<"$help"
}
check "curvequant --help answers without a display" window_help

# --- lintian: no error, and every warning named in the README with its reason
lintian_clean() {
  local report tag unnamed=0
  report=$(lintian --fail-on none "$deb")
  echo "$report"
  ! grep -q '^E: ' <<<"$report" || return 1
  for tag in $(sed -n 's/^W: [^:]*: \([^ ]*\).*/\1/p' <<<"$report" | sort -u); do
    grep -qF "\`$tag\`" README.md || { echo "warning $tag is not named in README.md"; unnamed=1; }
  done
  return $unnamed
}
check "lintian: no error, no unexplained warning" lintian_clean

# --- manual pages render without a groff warning
page_renders() {
  local page=$1 text
  text=$(MANWIDTH=80 man --warnings=w -l "$page" 2>"$root/warnings")
  [ ! -s "$root/warnings" ] || { cat "$root/warnings"; return 1; }
  shift
  for word in "$@"; do grep -qF -- "$word" <<<"$text" || { echo "no '$word' in $page"; return 1; }; done
}
check "curvequant(1) renders" page_renders "$root/usr/share/man/man1/curvequant.1.gz" \
  'CURVEQUANT(1)' 'best curve' 'Ctrl+O' 'FILES'
# The command line's page shows its --help as it is now, each example on a
# line of its own.
check "curvequant-cli(1) renders" page_renders "$root/usr/share/man/man1/curvequant-cli.1.gz" \
  '--format' 'EXIT STATUS' 'curvequant(1)' "$("$root/usr/bin/curvequant-cli" --version | cut -d' ' -f2)"
examples_stay_lines() {
  local text example missing=0
  text=$(MANWIDTH=80 man -l "$root/usr/share/man/man1/curvequant-cli.1.gz" | sed 's/^ *//')
  while read -r example; do
    grep -qxF -- "$example" <<<"$text" || { echo "not a line of the page: $example"; missing=1; }
  done < <("$root/usr/bin/curvequant-cli" --help | sed -n '/^Examples:/,/^$/s/^  *//p')
  return $missing
}
check "curvequant-cli(1) has every example of --help on a line" examples_stay_lines

# --- the desktop entry and the metainfo as software centres read them
quiet_success() {
  local output
  output=$("$@" 2>&1) || { echo "$output"; return 1; }
  [ -z "$output" ] || { echo "$output"; return 1; }
}
check "desktop-file-validate" quiet_success desktop-file-validate "$root/usr/share/applications/curvequant.desktop"
check "appstreamcli validate --no-net" \
  appstreamcli validate --no-net "$root/usr/share/metainfo/org.curvequant.curvequant.metainfo.xml"

# --- bash completion, through bash-completion as an interactive shell has it
completion="$root/usr/share/bash-completion/completions/curvequant-cli"
# completions LINE: the words offered, sorted, one a line, for LINE typed
# up to its end, with '=' split off as bash does.
completions() {
  (cd "$root/pictures" && bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    line=${2//=/ = }
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_LINE=$2 COMP_POINT=${#2} COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _curvequant_cli curvequant-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort' _ "$completion" "$1")
}
mkdir -p "$root/pictures/shots"
touch "$root/pictures/"{a.png,b.JPG,c.bmp,notes.txt,panel.json}
completes() {
  local got
  got=$(completions "$1" | paste -sd' ')
  [ "$got" = "$2" ] || { echo "'$1' offers '$got', not '$2'"; return 1; }
}
while IFS='|' read -r line expected; do
  check "completion of '$line'" completes "$line" "$expected"
done <<'CASES'
curvequant-cli |--help --version best help round stats tables
curvequant-cli st|stats
curvequant-cli h|help
curvequant-cli help |best round stats tables
curvequant-cli help s|stats
curvequant-cli help stats |
curvequant-cli help --|
curvequant-cli tables --|--format --help --json --levels --levels-light --linear --name --points --tables
curvequant-cli stats --|--dither --format --grey --help --json --levels --levels-light --linear --max-memory --points --tables --wide
curvequant-cli round --|--codes --difference --dither --endian --grey --help --layout --levels --levels-light --linear --max-memory --name --nibbles --png-level --points --simple --smart --tables --uniform
curvequant-cli best --|--black --dither --floor --format --grey --help --json --linear --max-memory --name --rising --tables --white --wide --x
curvequant-cli stats --w|--wide
curvequant-cli best --tables --wide |a.png b.JPG c.bmp shots
curvequant-cli best --tables --floor |0 8
curvequant-cli best --x |any
curvequant-cli stats --tables |panel.json shots
curvequant-cli best --tables |a.png b.JPG c.bmp shots
curvequant-cli stats --dither |fs none ordered
curvequant-cli stats --grey |a.png b.JPG c.bmp linear shots
curvequant-cli round --grey l|linear
curvequant-cli best --grey --|--black --dither --floor --format --grey --help --json --linear --max-memory --name --rising --tables --white --wide --x
curvequant-cli stats --grey=|linear luma
curvequant-cli best --grey=li|linear
curvequant-cli stats --grey linear |a.png b.JPG c.bmp shots
curvequant-cli tables --format |c csv json text
curvequant-cli stats --format |json text
curvequant-cli best --format |json text
curvequant-cli best --tables --format |c csv json text
curvequant-cli tables --format=j|json
curvequant-cli tables --points |
curvequant-cli stats |a.png b.JPG c.bmp shots
curvequant-cli stats a.png --json |a.png b.JPG c.bmp shots
curvequant-cli stats -- --|
curvequant-cli round a.png --smart |a.png shots
curvequant-cli round a.png --uniform |a.png shots
curvequant-cli round a.png --uni|--uniform
curvequant-cli round a.png --codes |a.png shots
curvequant-cli round a.png --codes x.h --layout |grey4 rgb444 rgbx4444 xrgb4444
curvequant-cli round a.png --codes x.bin --layout grey4 --nibbles |high low
curvequant-cli round a.png --codes x.bin --layout xrgb4444 --endian |big little
curvequant-cli tables |--format --help --json --levels --levels-light --linear --name --points --tables
curvequant-cli tables --format c |--format --help --json --levels --levels-light --linear --name --points --tables
CASES
# Every command and option that --help lists is offered somewhere.
covers_help() {
  local help offered word missing=0
  help=$("$root/usr/bin/curvequant-cli" --help)
  offered=$(completions "curvequant-cli ")
  for command in $offered; do
    [[ $command == -* ]] || offered+=$'\n'$(completions "curvequant-cli $command --")
  done
  for word in $(sed -n '/^Commands:/,/^Options:/s/^  \([a-z][a-z-]*\) .*/\1/p' <<<"$help") \
    $(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
    grep -qxF -- "$word" <<<"$offered" || { echo "$word is not completed"; missing=1; }
  done
  return $missing
}
check "completion covers every command and option of --help" covers_help

echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
