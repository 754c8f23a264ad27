/*
 * Reads the Windows registry through the Win32 API on behalf of RegistryKey. Each RegistryKey
 * holds a State that owns an open HKEY and closes it when destroyed. open and open_sub_key both go
 * through open_key, which opens with KEY_READ access. read_text and read_dword share query, which
 * fetches a value's type and raw bytes, and then check that the type fits.
 */
#include <windows.h>

#include <cstring>

#include "core/text.h"
#include "os/registry.h"
#include "os/win32_text.h"

namespace kelpo::os {

struct RegistryKey::State {
  HKEY key = nullptr;
  ~State() {
    if (key != nullptr) RegCloseKey(key);
  }
};

namespace {

Report system_error(LSTATUS status) { return Report(os_error_text(win32::error_from(status))); }

// The returned State owns the new handle, and both callers wrap it in a unique_ptr at once, so the
// key is closed exactly when that RegistryKey goes away.
Result<RegistryKey::State*> open_key(HKEY parent, std::string_view path) {
  HKEY key = nullptr;
  const std::wstring wide_path = win32::widen(path);
  const LSTATUS status = RegOpenKeyExW(parent, wide_path.c_str(), 0, KEY_READ, &key);
  if (status != ERROR_SUCCESS) return std::unexpected(system_error(status));
  auto* state = new RegistryKey::State();
  state->key = key;
  return state;
}

// The raw data and type of a value.
Result<std::pair<DWORD, std::wstring>> query(HKEY key, std::string_view name) {
  const std::wstring wide_name = win32::widen(name);
  // The first call asks only for the size and the second fills the buffer; a value that grew
  // between the two calls restarts the loop.
  for (;;) {
    DWORD type = 0;
    DWORD size = 0;
    LSTATUS status = RegQueryValueExW(key, wide_name.c_str(), nullptr, &type, nullptr, &size);
    if (status != ERROR_SUCCESS) return std::unexpected(system_error(status));
    // The byte size is rounded up to whole wchar_t, so an odd size still fits: 5 bytes gives 3
    // wchar_t, which is 6 bytes.
    std::wstring data((size + sizeof(wchar_t) - 1) / sizeof(wchar_t), L'\0');
    DWORD filled = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    status = RegQueryValueExW(key, wide_name.c_str(), nullptr, &type,
                              reinterpret_cast<BYTE*>(data.data()), &filled);
    if (status == ERROR_MORE_DATA) continue;  // grew in between
    if (status != ERROR_SUCCESS) return std::unexpected(system_error(status));
    // `filled` is the byte count actually written, so trailing unused room is dropped: 4 bytes
    // leaves 2 wchar_t.
    data.resize((filled + sizeof(wchar_t) - 1) / sizeof(wchar_t));
    return std::pair{type, std::move(data)};
  }
}

}  // namespace

RegistryKey::RegistryKey(std::unique_ptr<State> state) : state_(std::move(state)) {}
RegistryKey::RegistryKey(RegistryKey&&) noexcept = default;
RegistryKey& RegistryKey::operator=(RegistryKey&&) noexcept = default;
RegistryKey::~RegistryKey() = default;

Result<RegistryKey> RegistryKey::open(RegistryRoot root, std::string_view path) {
  HKEY parent = root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CLASSES_ROOT;
  auto state = open_key(parent, path);
  if (!state) return std::unexpected(std::move(state.error()));
  return RegistryKey(std::unique_ptr<State>(*state));
}

Result<RegistryKey> RegistryKey::open_sub_key(std::string_view path) const {
  auto state = open_key(state_->key, path);
  if (!state) return std::unexpected(std::move(state.error()));
  return RegistryKey(std::unique_ptr<State>(*state));
}

Result<std::string> RegistryKey::read_text(std::string_view name) const {
  auto data = query(state_->key, name);
  if (!data) return std::unexpected(std::move(data.error()));
  auto& [type, text] = *data;
  if (type != REG_SZ && type != REG_EXPAND_SZ) {
    return fail("The registry value " + quote(name) + " does not hold text");
  }
  // Stored texts usually, but not always, end with their terminating zero.
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return win32::narrow_lossy(text);
}

Result<std::uint32_t> RegistryKey::read_dword(std::string_view name) const {
  auto data = query(state_->key, name);
  if (!data) return std::unexpected(std::move(data.error()));
  auto& [type, bytes] = *data;
  // A DWORD comes back in the same wide-string buffer, so at least 4 bytes (2 wchar_t) must be
  // present before the memcpy reads them.
  if (type != REG_DWORD || bytes.size() * sizeof(wchar_t) < sizeof(DWORD)) {
    return fail("The registry value " + quote(name) + " does not hold a number");
  }
  DWORD number = 0;
  std::memcpy(&number, bytes.data(), sizeof number);
  return static_cast<std::uint32_t>(number);
}

Result<std::vector<std::string>> RegistryKey::sub_key_names() const {
  DWORD longest = 0;
  LSTATUS status = RegQueryInfoKeyW(state_->key, nullptr, nullptr, nullptr, nullptr, &longest,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (status != ERROR_SUCCESS) return std::unexpected(system_error(status));
  std::vector<std::string> names;
  // RegQueryInfoKeyW reports the longest name in characters without its terminating zero, hence
  // the +1.
  std::wstring buffer(static_cast<size_t>(longest) + 1, L'\0');
  for (DWORD index = 0;; ++index) {
    // `length` is in/out: the buffer's size in characters on entry, and the name's length without
    // its zero on return, so it must be reset each round.
    DWORD length = static_cast<DWORD>(buffer.size());
    status = RegEnumKeyExW(state_->key, index, buffer.data(), &length, nullptr, nullptr, nullptr,
                           nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status == ERROR_MORE_DATA) {  // a longer key appeared meanwhile
      buffer.resize(buffer.size() * 2);
      // Together with the loop's ++index, this retries the same index with the doubled buffer.
      --index;
      continue;
    }
    if (status != ERROR_SUCCESS) return std::unexpected(system_error(status));
    // A name that does not convert strictly is left out rather than failing the whole list.
    if (auto name = win32::narrow(std::wstring_view(buffer.data(), length), /*strict=*/true)) {
      names.push_back(std::move(*name));
    }
  }
  return names;
}

}  // namespace kelpo::os
