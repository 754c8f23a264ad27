#!/bin/bash
# Runs apt-get with a private configuration kept in <dir>: Debian bookworm's
# archive with its updates and security suites (deb and deb-src lines, signed
# by Debian's archive keyring), its own package lists and download cache. The
# system's apt sources and state are neither read nor changed, so a source
# package of an exact version can be fetched on any Debian machine. The
# security suite matters: without it apt offers older sources than the
# installed packages were built from.
#
#   debian-apt.sh <dir> update
#   debian-apt.sh <dir> source --download-only <package>=<version>...
#
# KELPO_DEBIAN_MIRROR replaces http://deb.debian.org.
set -euo pipefail
dir=$1
shift
mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
mirror=${KELPO_DEBIAN_MIRROR:-http://deb.debian.org}
for type in deb-src deb; do
  echo "$type [signed-by=$keyring] $mirror/debian bookworm main"
  echo "$type [signed-by=$keyring] $mirror/debian bookworm-updates main"
  echo "$type [signed-by=$keyring] $mirror/debian-security bookworm-security main"
done > "$dir/sources.list"
exec apt-get -o "Dir::Etc::SourceList=$dir/sources.list" -o Dir::Etc::SourceParts=/dev/null \
  -o "Dir::State::Lists=$dir/lists" -o "Dir::Cache=$dir/cache" -o APT::Sandbox::User=root -q "$@"
