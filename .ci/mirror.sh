# Sourced by the CI scripts: the Debian mirrors and the proxy, each checked before its first long
# use, which stops the run with a message that says where the setting came from and what to set.

# A mirror or proxy that takes the connection and never answers fails a fetch after about 40 s.
apt_timeouts=(-o Acquire::http::Timeout=20 -o Acquire::https::Timeout=20)

# Sets and exports as http_proxy, which debootstrap reads, the proxy of apt's http method: apt's
# Acquire::http::Proxy, DIRECT for none, or else http_proxy; proxy_through and proxy_fix say so.
find_proxy() {
  local apt_proxy=
  eval "$(apt-config shell apt_proxy Acquire::http::Proxy)"
  proxy=${apt_proxy:-${http_proxy:-}} proxy_through="with no proxy" proxy_fix=
  [ "$proxy" != DIRECT ] || proxy=
  if [ -n "$apt_proxy" ] && [ -n "$proxy" ]; then
    proxy_through="through the proxy $proxy of apt's Acquire::http::Proxy"
    proxy_fix="set Acquire::http::Proxy to a proxy that answers, or to DIRECT for none"
  elif [ -n "$proxy" ]; then
    proxy_through="through the proxy $proxy of http_proxy"
    proxy_fix="set http_proxy to a proxy that answers, or unset it"
  fi
  if [ -n "$proxy" ]; then export http_proxy=$proxy; else unset http_proxy; fi
}

# Fetches into the folder $1, without apt's lock, the InRelease files that apt-get update fetches
# first: a mirror or proxy that does not answer stops the run before the update would hold the lock
# while it waits. One that answers with an HTTP error is reached: the update tells what it lacks.
reach_sources() {
  local uris=() uri errors
  while read -r uri; do
    uris+=("$uri" "$1/InRelease.${#uris[@]}")
  done < <(apt-get update --print-uris | sed -n "s/^'\([^']*InRelease\)' .*/\1/p")
  errors=$(/usr/lib/apt/apt-helper -o Acquire::Retries=0 "${apt_timeouts[@]}" \
    -o APT::Sandbox::User=root download-file "${uris[@]}" 2>&1 >/dev/null) || true
  rm -f "$1"/InRelease.*
  grep '^E: Failed to fetch ' <<<"$errors" | grep -Evq '^E: Failed to fetch [^ ]+  [0-9]{3} ' ||
    return 0
  echo "$errors" >&2
  find_proxy
  echo "apt's sources do not answer, as above, fetched $proxy_through:" \
    "${proxy_fix:+$proxy_fix; or }mend apt's sources" >&2
  return 1
}

# apt-get update, which unlike apt-get install waits for no lock: while another apt holds that of
# apt's lists it tries again, for ten minutes at most; any other error stops it at once.
update_package_lists() {
  local lists errors
  eval "$(apt-config shell lists Dir::State::lists/d)"
  for _ in $(seq 60); do
    errors=$(apt-get update -qq --error-on=any "${apt_timeouts[@]}" 2>&1 >/dev/null) && return 0
    grep -qF "${lists}lock" <<<"$errors" || break
    sleep 10
  done
  echo "$errors" >&2
  if grep -qF "${lists}lock" <<<"$errors"; then
    echo "apt-get update: another apt has held the lock of apt's lists for ten minutes" >&2
  else
    find_proxy
    echo "apt-get update fails, as above, fetching from the mirrors of apt's sources" \
      "$proxy_through: ${proxy_fix:+$proxy_fix; or }mend apt's sources" >&2
  fi
  return 1
}

# Sets mirror to the Debian mirror of the suite $1: the variable named $2, if set, or else the first
# of Debian's archive in apt's sources, or else, saying so, Debian's own; mirror_from and mirror_fix
# say where it came from and what to set. debootstrap and its apt fetch from http:// and https://.
choose_mirror() {
  local suite=$1 variable=${2:-} set_variable=
  [ -z "$variable" ] || set_variable="set $variable to a Debian mirror that answers"
  if [ -n "$variable" ] && [ -n "${!variable:-}" ]; then
    mirror=${!variable} mirror_from=$variable mirror_fix=$set_variable
  else
    mirror=$(apt-get indextargets --format '$(REPO_URI)' 'Label: Debian' 'Component: main' \
      'Identifier: Packages' | sed -n 1p)
    mirror_from="apt's sources" mirror_fix="mend apt's sources${set_variable:+, or $set_variable}"
  fi
  if [ -z "$mirror" ]; then
    mirror=http://deb.debian.org/debian mirror_from="CI's default"
    echo "apt's lists hold no Release file of Debian's archive, so apt names no Debian mirror:" \
      "$suite comes from Debian's own, $mirror${variable:+, unless $variable names another}"
  fi
  [[ $mirror =~ ^https?://. ]] && return
  echo "The Debian mirror '$mirror', from $mirror_from, is no http:// or https:// URL, the kinds" \
    "that both debootstrap and the apt that it installs fetch from: ${mirror_fix/ that answers/}," \
    "such as http://deb.debian.org/debian" >&2
  return 1
}

# Fetches the mirror's InRelease of the suite $1 into the folder $2 with apt's methods, as
# debootstrap first does: a mirror or proxy that does not answer stops the run, without retries.
reach_mirror() {
  find_proxy
  /usr/lib/apt/apt-helper -o Acquire::Retries=0 "${apt_timeouts[@]}" -o APT::Sandbox::User=root \
    download-file "${mirror%/}/dists/$1/InRelease" "$2/InRelease" >/dev/null &&
    rm "$2/InRelease" && return
  echo "$mirror, the Debian mirror from $mirror_from, gives no $1 InRelease, as above, fetched" \
    "$proxy_through: ${proxy_fix:+$proxy_fix; or }$mirror_fix" >&2
  return 1
}

# For the apt of the Debian in the folder $1: the proxy found, if any, and the timeouts above; it
# answers yes, as the guide's reader would, and needs no terminal.
write_apt_settings() {
  [ -z "$proxy" ] || echo "Acquire::http::Proxy \"$proxy\";" >"$1/etc/apt/apt.conf.d/00proxy"
  printf '%s\n' 'APT::Get::Assume-Yes "true";' 'Dpkg::Use-Pty "false";' \
    'Acquire::http::Timeout "20";' 'Acquire::https::Timeout "20";' \
    >"$1/etc/apt/apt.conf.d/90power-ci"
}
