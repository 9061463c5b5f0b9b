#include "platform/win32/system_info.h"

namespace {

constexpr DWORD kMajorVersion = 5;
constexpr DWORD kMinorVersion = 1;

// The program's module: any fixed, non-null address serves as its handle.
char g_program_module;

}  // namespace

HRESULT CoInitialize(void*) { return S_OK; }
void CoUninitialize() {}

DWORD GetVersion() { return kMajorVersion | (kMinorVersion << 8); }

HINSTANCE GetModuleHandleA(const char* module_name) {
  if (module_name) return nullptr;
  return reinterpret_cast<HINSTANCE>(&g_program_module);
}
