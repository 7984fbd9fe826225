// Stands in for the program that the system opens a link or a folder with: appends its arguments
// after the first (the record file) to that file as one line, separated by tabs.
#include <windows.h>
// CommandLineToArgvW needs the types of windows.h.
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "platform/windows/win32.text.hpp"

int main() {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (args == nullptr || count < 2) return 2;
  std::string line;
  for (int index = 2; index < count; ++index) {
    if (index > 2) line += '\t';
    line += quillmoor::platform::win32::narrow(args[index]);
  }
  line += '\n';
  FILE* record = _wfopen(args[1], L"ab");
  if (record == nullptr) return 3;
  std::fwrite(line.data(), 1, line.size(), record);
  std::fclose(record);
  LocalFree(args);
  return 0;
}
