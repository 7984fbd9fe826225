// Windows credential store: the Credential Manager. Each entry is one generic credential whose
// target name is "<account>.<service>", with the account as its user name and the secret kept as
// UTF-16 text.

#include <windows.h>
// wincred.h needs the types of windows.h.
#include <wincred.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vault/credential_store.hpp"

namespace quillmoor::vault {
namespace {

// The documented limit of a generic credential's secret (5 * 512 bytes); some SDK headers still
// define CRED_MAX_CREDENTIAL_BLOB_SIZE as the older 512, which would refuse a full chunk.
constexpr std::size_t kMaxSecretBytes = 5 * 512;

// The first call measures and the second converts. Text that is not valid UTF-8 gives an empty
// string, just as empty text does, so a caller that must tell them apart has to look at its input
// too.
std::wstring widen(std::string_view text) {
  if (text.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                      wide.data(), length);
  return wide;
}

// No value means the text is not valid UTF-16, such as a lone surrogate. Zero length is answered
// first because the conversion call reports it as a failure.
std::optional<std::string> narrow(const wchar_t* text, std::size_t length) {
  if (length == 0) return std::string{};
  const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text,
                                       static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::nullopt;
  std::string narrow_text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, static_cast<int>(length),
                      narrow_text.data(), size, nullptr, nullptr);
  return narrow_text;
}

// The system's description of an error code.
std::string describe(DWORD code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address through the pointer
  // argument, hence the cast here and the LocalFree below.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string message;
  if (length > 0 && buffer) {
    // System messages end in a period and a line break; "Element not found.\r\n" becomes "Element
    // not found".
    std::size_t end = length;
    while (end > 0 && (buffer[end - 1] == L'\r' || buffer[end - 1] == L'\n' ||
                       buffer[end - 1] == L' ' || buffer[end - 1] == L'.')) {
      --end;
    }
    message = narrow(buffer, end).value_or(std::string{});
  }
  if (buffer) LocalFree(buffer);
  if (message.empty()) message = "Windows error " + std::to_string(code);
  return message;
}

// CredFree releases the structure together with the strings and the secret it points to, so
// anything needed later must be copied out first.
struct CredentialFree {
  void operator()(CREDENTIALW* credential) const { CredFree(credential); }
};

// Holds only the service name. Nothing is cached, so each call sees the Credential Manager's
// current content.
class Win32CredentialStore final : public CredentialStore {
 public:
  explicit Win32CredentialStore(std::string service) : service_{std::move(service)} {}

  EntryRead read(std::string_view account) override {
    const std::wstring target = target_name(account);
    CREDENTIALW* raw = nullptr;
    if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &raw)) {
      const DWORD code = GetLastError();
      // An absent entry is a result of its own, so callers can tell it from a store that failed.
      if (code == ERROR_NOT_FOUND) return EntryMissing{};
      return EntryError{describe(code)};
    }
    std::unique_ptr<CREDENTIALW, CredentialFree> credential{raw};
    // A UTF-16 unit takes two bytes, so an odd size cannot be text that write stored.
    if (credential->CredentialBlobSize % sizeof(wchar_t) != 0) {
      return EntryError{"the stored secret is not UTF-16 text"};
    }
    // The blob's length comes from its byte count, not from a terminator: 10 bytes are 5 units.
    auto text = narrow(reinterpret_cast<const wchar_t*>(credential->CredentialBlob),
                       credential->CredentialBlobSize / sizeof(wchar_t));
    if (!text) return EntryError{"the stored secret is not UTF-16 text"};
    return std::move(*text);
  }

  Status write(std::string_view account, std::string_view secret) override {
    // These three strings are not const because CREDENTIALW takes mutable pointers, and they must
    // outlive the CredWriteW call.
    std::wstring target = target_name(account);
    std::wstring user = widen(account);
    std::wstring blob = widen(secret);
    // An empty result from a non-empty secret means the conversion failed. An empty secret is
    // allowed and reads back as an empty string.
    if (!secret.empty() && blob.empty()) return Status::failure("the secret is not UTF-8 text");
    const std::size_t blob_size = blob.size() * sizeof(wchar_t);
    // The limit applies to the UTF-16 form: 2560 bytes hold 1280 units, so 1280 ASCII characters
    // fit and 1281 are refused.
    if (blob_size > kMaxSecretBytes) {
      return Status::failure("the secret is too long for the Credential Manager");
    }

    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.UserName = user.data();
    credential.CredentialBlobSize = static_cast<DWORD>(blob_size);
    credential.CredentialBlob = reinterpret_cast<BYTE*>(blob.data());
    // The entry outlives the logon session and stays on this computer instead of roaming with the
    // user's profile.
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    // An existing credential with the same target name and type is replaced.
    if (!CredWriteW(&credential, 0)) return Status::failure(describe(GetLastError()));
    return Status::done();
  }

  Status erase(std::string_view account) override {
    const std::wstring target = target_name(account);
    // Unlike read, erasing an entry that does not exist is reported as a failure.
    if (!CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0)) {
      return Status::failure(describe(GetLastError()));
    }
    return Status::done();
  }

  // One enumeration of the user's credentials. The Credential Manager's filter matches a prefix
  // only, and the service is the target name's end, so every generic credential is listed and
  // those named "<account>.<service>" with that account as their user are kept.
  EntryList list() override {
    DWORD count = 0;
    CREDENTIALW** raw = nullptr;
    if (!CredEnumerateW(nullptr, 0, &count, &raw)) {
      const DWORD code = GetLastError();
      // Having no credentials at all is an empty list, not an error.
      if (code == ERROR_NOT_FOUND) return std::vector<std::string>{};
      return EntryError{describe(code)};
    }
    // The array and its credentials are one allocation, so a single CredFree on the array releases
    // them all.
    std::unique_ptr<CREDENTIALW*, void (*)(CREDENTIALW**)> credentials{
        raw, [](CREDENTIALW** list) { CredFree(list); }};
    const std::wstring suffix = widen("." + service_);
    std::vector<std::string> accounts;
    for (DWORD index = 0; index < count; ++index) {
      const CREDENTIALW& credential = *credentials.get()[index];
      // Other programs' credentials are listed too, and these may have no user name.
      if (credential.Type != CRED_TYPE_GENERIC || credential.TargetName == nullptr ||
          credential.UserName == nullptr)
        continue;
      const std::wstring target = credential.TargetName;
      const std::wstring user = credential.UserName;
      // With the service "vault", user "alice" must have the target "alice.vault"; the same target
      // with user "bob" is passed over.
      if (target != user + suffix) continue;
      if (auto account = narrow(user.data(), user.size())) accounts.push_back(std::move(*account));
    }
    return accounts;
  }

 private:
  // The one place that builds the name, so read, write and erase meet the same entry. The suffix
  // used in list must follow the same form.
  std::wstring target_name(std::string_view account) const {
    return widen(std::string{account} + '.' + service_);
  }

  std::string service_;
};

}  // namespace

std::unique_ptr<CredentialStore> open_system_credential_store(std::string service) {
  return std::make_unique<Win32CredentialStore>(std::move(service));
}

}  // namespace quillmoor::vault
