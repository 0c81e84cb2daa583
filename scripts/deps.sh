# Sourced by the scripts that build: ensure_packages installs the Debian
# packages of scripts/packages that are missing, and does nothing (asks
# nothing, downloads no index) when none is.
#   ensure_packages WHY
ensure_packages() {
  local why=$1 list wanted installed missing=() p
  list=$(dirname "${BASH_SOURCE[0]}")/packages
  mapfile -t wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$list")
  # One query for all: installed packages print "name ii"; unknown ones print
  # nothing and make dpkg-query fail, which is no error here.
  installed=$({ dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "${wanted[@]}" 2>/dev/null || true; } |
    awk '$2 == "ii" { print $1 }')
  for p in "${wanted[@]}"; do
    grep -qxF "$p" <<<"$installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  local sudo=()
  if [ "$(id -u)" != 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "missing Debian packages $why: ${missing[*]}; as root run: apt-get install ${missing[*]}" >&2
      return 1
    fi
    sudo=(sudo)
  fi
  echo "== missing Debian packages $why: ${missing[*]}; installing them with apt-get${sudo:+ through sudo}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}
