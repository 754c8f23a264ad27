#include <cerrno>

#include "core/text.h"
#include "os/environment.h"
#include "os/read_file.h"
#include "os/registry.h"
#include "os/registry_export.h"

namespace kelpo::os {

struct RegistryKey::State {
  std::shared_ptr<const RegistryExport> file;
  const RegistryExportKey* key = nullptr;
};

namespace {

// What Windows says when a key or value does not exist, in this system's words.
Report not_found() { return Report(os_error_text(std::error_code(ENOENT, std::system_category()))); }

// The export file named by KELPO_WINDOWS_REGISTRY; an empty registry when the
// variable is unset or the file cannot be read or is not an export file.
std::shared_ptr<const RegistryExport> load_registry() {
  auto empty = std::make_shared<const RegistryExport>();
  const auto file_name = env_var("KELPO_WINDOWS_REGISTRY");
  if (!file_name || file_name->empty()) return empty;
  auto bytes = read_file(path_from_text(*file_name));
  if (!bytes) return empty;
  auto parsed = parse_registry_export(*bytes);
  if (!parsed) return empty;
  return std::make_shared<const RegistryExport>(std::move(*parsed));
}

std::string_view root_name(RegistryRoot root) {
  return root == RegistryRoot::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CLASSES_ROOT";
}

}  // namespace

RegistryKey::RegistryKey(std::unique_ptr<State> state) : state_(std::move(state)) {}
RegistryKey::RegistryKey(RegistryKey&&) noexcept = default;
RegistryKey& RegistryKey::operator=(RegistryKey&&) noexcept = default;
RegistryKey::~RegistryKey() = default;

Result<RegistryKey> RegistryKey::open(RegistryRoot root, std::string_view path) {
  auto file = load_registry();
  const RegistryExportKey* key = nullptr;
  if (const RegistryExportKey* top = file->top.find(root_name(root))) key = top->find(path);
  // HKEY_CLASSES_ROOT is a view of the machine's SOFTWARE\Classes (merged
  // with the user's), so an export of the machine's keys serves it too.
  if (key == nullptr && root == RegistryRoot::ClassesRoot) {
    if (const RegistryExportKey* classes = file->top.find("HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes")) {
      key = classes->find(path);
    }
  }
  if (key == nullptr) return std::unexpected(not_found());
  return RegistryKey(std::make_unique<State>(State{std::move(file), key}));
}

Result<RegistryKey> RegistryKey::open_sub_key(std::string_view path) const {
  const RegistryExportKey* key = state_->key->find(path);
  if (key == nullptr) return std::unexpected(not_found());
  return RegistryKey(std::make_unique<State>(State{state_->file, key}));
}

Result<std::string> RegistryKey::read_text(std::string_view name) const {
  const RegistryExportValue* value = state_->key->value(name);
  if (value == nullptr) return std::unexpected(not_found());
  if (value->type != RegistryExportValue::Type::Text) {
    return fail("The registry value " + quote(name) + " does not hold text");
  }
  return value->text;
}

Result<std::uint32_t> RegistryKey::read_dword(std::string_view name) const {
  const RegistryExportValue* value = state_->key->value(name);
  if (value == nullptr) return std::unexpected(not_found());
  if (value->type != RegistryExportValue::Type::Dword) {
    return fail("The registry value " + quote(name) + " does not hold a number");
  }
  return value->dword;
}

Result<std::vector<std::string>> RegistryKey::sub_key_names() const {
  return state_->key->sub_key_names();
}

}  // namespace kelpo::os
