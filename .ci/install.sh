# Sourced by .ci/run and its steps: installs the Debian packages named that
# this machine does not have yet. Another apt or dpkg run that holds apt's
# locks (a daily update starting on a fresh machine) is waited for, up to
# KIT_APT_LOCK_SECONDS (default 600), instead of failing at once.
#   kit_install PACKAGE...
kit_install() {
  local need=() pkg
  for pkg in "$@"; do
    dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
  done
  if [ ${#need[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    kit_apt_update
    apt-get -o "DPkg::Lock::Timeout=${KIT_APT_LOCK_SECONDS:-600}" install -y -q "${need[@]}"
  fi
}

# apt-get update with the same wait. apt 2.6 waits for dpkg's lock on
# DPkg::Lock::Timeout, but not for the lock of its package lists, which
# update takes: that one is retried here until the same deadline.
kit_apt_update() {
  local seconds=${KIT_APT_LOCK_SECONDS:-600} log
  local deadline=$(( $(date +%s) + seconds ))
  log=$(mktemp)
  until LC_ALL=C apt-get -o "DPkg::Lock::Timeout=$seconds" update -q >"$log" 2>&1; do
    cat "$log"
    if ! grep -q 'Could not get lock' "$log" || [ "$(date +%s)" -ge "$deadline" ]; then
      rm -f "$log"
      return 1
    fi
    echo "apt-get update: waiting for the other apt run to release its lock"
    sleep 5
  done
  cat "$log"
  rm -f "$log"
}
