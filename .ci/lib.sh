# Shared by the scripts of .ci/, which source it after changing to the
# repository root: the number of jobs to build and run with, the heading of
# each step, and the way out on a failure.

jobs=$(nproc 2>/dev/null || echo 2)

# step TEXT...: the heading of the next step, with the time since the script
# began, so that a slow step shows in the log.
step() { printf '\n==== %s  [%d:%02d]\n' "$*" $((SECONDS / 60)) $((SECONDS % 60)); }

# fail TEXT...: the message on standard error, named after the script, and
# exit status 1.
fail() {
  local name=${0##*/}
  echo "${name%.sh}: $*" >&2
  exit 1
}

# programs: the programs, one a line, as src/cli/programs.txt lists them.
programs() { grep -E '^[a-z0-9]+$' src/cli/programs.txt; }

# need_debian_packages PACKAGE...: installs those of the Debian packages that
# are not installed yet, without their recommendations; nothing when all are.
need_debian_packages() {
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
      || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing the Debian packages ${missing[*]}"
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}
