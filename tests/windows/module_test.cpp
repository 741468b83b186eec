// The shipped DLL: its entry routine, its ordinals and its version resource.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Keeps the directory of the running executable with its final separator, so the DLL is looked for
// beside the test. With no separator in the path, npos + 1 is 0 and the bare file name remains.
std::wstring dll_path() {
  wchar_t exe[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring path(exe, n);
  return path.substr(0, path.find_last_of(L"\\/") + 1) + L"Qzutil.dll";
}

// Loads the DLL anew for each test. When the assertion in SetUp fails, googletest skips the test
// body but still runs TearDown, hence the null check there.
struct Module : ::testing::Test {
  HMODULE dll = nullptr;
  void SetUp() override {
    dll = LoadLibraryW(dll_path().c_str());
    ASSERT_NE(dll, nullptr) << "cannot load Qzutil.dll";
  }
  void TearDown() override {
    if (dll) EXPECT_TRUE(FreeLibrary(dll));
  }
};

TEST_F(Module, EntryRoutineSucceedsForEveryNotification) {
  using Entry = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);
  // A module handle is the address of the mapped image, so the headers can be read in place:
  // e_lfanew leads to the NT headers, and AddressOfEntryPoint is an offset from the same base.
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(dll);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(reinterpret_cast<char*>(dll) + dos->e_lfanew);
  auto entry = reinterpret_cast<Entry>(reinterpret_cast<char*>(dll) + nt->OptionalHeader.AddressOfEntryPoint);
  // The CRT start-up routine wraps DllMain; thread notifications reach it safely.
  EXPECT_TRUE(entry(dll, DLL_THREAD_ATTACH, nullptr));
  EXPECT_TRUE(entry(dll, DLL_THREAD_DETACH, nullptr));
}

TEST_F(Module, OrdinalsFollowTheExportList) {
  // QZ_TEST_BINARY_DIR must be set in the environment; it names the directory that holds the list
  // of names and ordinals.
  std::ifstream built(std::string(std::getenv("QZ_TEST_BINARY_DIR")) + "/exports/built.txt");
  ASSERT_TRUE(built.good());
  std::string name;
  int ordinal = 0;
  int checked = 0;
  while (built >> name >> ordinal) {
    FARPROC by_name = GetProcAddress(dll, name.c_str());
    // MAKEINTRESOURCEA carries the number in the pointer argument itself, which GetProcAddress
    // takes as an ordinal instead of a name.
    FARPROC by_ordinal = GetProcAddress(dll, MAKEINTRESOURCEA(ordinal));
    EXPECT_NE(by_name, nullptr) << name;
    EXPECT_EQ(by_name, by_ordinal) << name << " @" << ordinal;
    ++checked;
  }
  // An empty list would otherwise pass with nothing compared.
  EXPECT_GT(checked, 0);
  // Pins two ordinals to fixed numbers, independent of the list, but only when the DLL exports the
  // name.
  if (GetProcAddress(dll, "QZ_AddSystemTime")) EXPECT_EQ(GetProcAddress(dll, MAKEINTRESOURCEA(1)), GetProcAddress(dll, "QZ_AddSystemTime"));
  if (GetProcAddress(dll, "QZ_XChgWord")) EXPECT_EQ(GetProcAddress(dll, MAKEINTRESOURCEA(177)), GetProcAddress(dll, "QZ_XChgWord"));
}

std::wstring version_string(const std::vector<char>& info, const wchar_t* key) {
  std::wstring query = std::wstring(L"\\StringFileInfo\\041104b0\\") + key;
  void* value = nullptr;
  UINT length = 0;
  // The value found lies inside the info block, so it is copied for the caller. A key that cannot
  // be found yields a marker text, which shows up in the failed comparison.
  if (!VerQueryValueW(info.data(), query.c_str(), &value, &length) || !value) return L"<missing>";
  return std::wstring(static_cast<const wchar_t*>(value));
}

TEST(VersionResource, NamesAndVersions) {
  std::wstring path = dll_path();
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The pointer refers to memory inside info, so there is nothing to free and info must stay alive
  // while fixed is read.
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
  EXPECT_EQ(version_string(info, L"InternalName"), L"Qzutil");
  EXPECT_EQ(version_string(info, L"OriginalFilename"), L"Qzutil.dll");
  EXPECT_EQ(version_string(info, L"FileDescription"),
            L"\x958B\x767A\x652F\x63F4 \x57FA\x672C\x30E9\x30A4\x30D6\x30E9\x30EA Qzutil ");
}

}  // namespace
