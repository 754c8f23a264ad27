# Debian source packages of the Windows build's dependencies, at the versions
# the Linux build uses. Sourced by build-windows.sh; bash.
#
# Each line: the Linux build's binary package, then the source package it is
# built from. The version is the one installed for the Linux build (or, for a
# package not installed yet, apt's candidate), so both builds use one version.
KELPO_WINDOWS_PACKAGES="
libfmt-dev fmtlib
libtomlplusplus-dev tomlplusplus
nlohmann-json3-dev nlohmann-json3
libicu-dev icu
libsqlite3-dev sqlite3
libcurl4-openssl-dev curl
libleveldb-dev leveldb
libsnappy-dev snappy
libpugixml-dev pugixml
libimgui-dev imgui
libglfw3-dev glfw3
libstb-dev libstb
libwebp-dev libwebp
libsimdjson-dev simdjson
libcpp-httplib-dev cpp-httplib
"
