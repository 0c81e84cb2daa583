# Sourced by the scripts that build: ensure_packages installs the Debian
# packages of scripts/packages that are missing from the sets SETS (a
# blank-separated list: run, test, package, fuzz, board), and does nothing (asks
# nothing, downloads no index) when none is. With ARCH, the packages of those
# sets in scripts/packages-ARCH too, after adding ARCH to dpkg's architectures.
#   ensure_packages SETS WHY [ARCH]
ensure_packages() {
  local sets=$1 why=${2:-} arch=${3:-} lists names wanted installed missing=() p
  for p in $sets; do
    case $p in run | test | package | fuzz | board) ;; *)
      echo "ensure_packages: '$p' is no package set (run, test, package, fuzz, board)" >&2
      return 2 ;;
    esac
  done
  lists=("$(dirname "${BASH_SOURCE[0]}")/packages")
  [ -n "$arch" ] && lists+=("$(dirname "${BASH_SOURCE[0]}")/packages-$arch")
  names=$(package_set "$sets" "${lists[@]}") || return 1
  mapfile -t wanted <<<"$names"
  # One query for all: installed packages print "name ii" (and "name:arch ii"
  # for the names asked for with an architecture); unknown ones print nothing.
  # dpkg-query fails when one of them is unknown, which under pipefail would
  # end the calling script before anything is installed.
  installed=$({ dpkg-query -W -f='${Package} ${Architecture} ${db:Status-Abbrev}\n' "${wanted[@]}" 2>/dev/null || true; } |
    awk '$3 == "ii" { print $1; print $1 ":" $2 }')
  for p in "${wanted[@]}"; do
    grep -qxF "$p" <<<"$installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  local add_arch=
  if [ -n "$arch" ] && ! dpkg --print-foreign-architectures | grep -qxF "$arch" &&
    [ "$(dpkg --print-architecture)" != "$arch" ]; then
    add_arch=$arch
  fi
  # What to run as root when this user cannot: the same steps as below.
  local by_hand="${add_arch:+dpkg --add-architecture $add_arch && }apt-get update && apt-get install --no-install-recommends ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" != 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "missing Debian packages $why: ${missing[*]}; as root run:" >&2
      echo "  $by_hand" >&2
      return 1
    fi
    sudo=(sudo)
  fi
  echo "== missing Debian packages $why: ${missing[*]}; installing them with apt-get${sudo:+ through sudo}"
  if ! { { [ -z "$add_arch" ] || "${sudo[@]}" dpkg --add-architecture "$add_arch"; } &&
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q; }; then
    [ ${#sudo[@]} -eq 0 ] || echo "sudo did not install them; as root run:"$'\n'"  $by_hand" >&2
    return 1
  fi
  # Others may be building on this machine: an install that would remove any
  # package is refused rather than carried out.
  local removed
  removed=$(env DEBIAN_FRONTEND=noninteractive apt-get install -s -q --no-install-recommends "${missing[@]}" |
    sed -n 's/^Remv //p') || return 1
  if [ -n "$removed" ]; then
    echo "installing ${missing[*]} would remove packages; not done:" >&2
    echo "$removed" >&2
    return 1
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# The names of the sets SETS in the package lists FILE...; a line whose set
# is not one of run, test, package, fuzz, board is an error, so none is left out.
#   package_set SETS FILE...
package_set() {
  local sets=$1
  shift
  awk -v sets=" $sets " '
    { sub(/#.*/, "") }
    NF == 0 { next }
    NF != 2 || $2 !~ /^(run|test|package|fuzz|board)$/ {
      printf "%s:%d: want NAME SET (run, test, package, fuzz or board)\n", FILENAME, FNR > "/dev/stderr"; bad = 1; next
    }
    index(sets, " " $2 " ") { print $1 }
    END { exit bad }' "$@"
}

# The scripts' --arch ARCH option: ARCH is left empty for the build machine's
# own architecture; a cross build gets its own build folder (build-ARCH unless
# BUILD_DIR says otherwise) and its toolchain file in CROSS_ARGS. The other
# arguments are kept in ARGS.
#   read_arch "$@" || exit
read_arch() {
  ARCH=
  ARGS=()
  while [ $# -gt 0 ]; do
    case $1 in
      --arch) ARCH=${2:-}; shift $(($# > 1 ? 2 : 1)) ;;
      --arch=*) ARCH=${1#--arch=}; shift ;;
      *) ARGS+=("$1"); shift ;;
    esac
  done
  [ "$ARCH" = "$(dpkg --print-architecture)" ] && ARCH=
  CROSS_ARGS=()
  if [ -n "$ARCH" ]; then
    local top
    top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    if [ ! -f "$top/scripts/packages-$ARCH" ] || [ ! -f "$top/cmake/$ARCH-toolchain.cmake" ]; then
      echo "no build for the architecture '$ARCH' here (armhf is the one there is)" >&2
      return 2
    fi
    CROSS_ARGS=(-DCMAKE_TOOLCHAIN_FILE="$top/cmake/$ARCH-toolchain.cmake")
  fi
  BUILD_DIR=${BUILD_DIR:-build${ARCH:+-$ARCH}}
}
