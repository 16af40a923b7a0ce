// SPDX-License-Identifier: MIT
// Starts a program in the same console and, after some seconds, makes it
// crash: a thread started in it at an address that holds no code faults
// at once, as a fault of the program's own would, so that its
// unhandled-exception filter runs. Used by scripts/windows_terminal.sh to
// see that the terminal display hands the console back after a crash.
//   crash_check.exe SECONDS REPORT PROGRAM [ARGUMENT...]
// Writes how the program ended into the file REPORT (the standard streams
// are the program's, which it inherits); exits 0 when an access violation
// ended it, 1 otherwise, 2 when it could not be started or reached.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::FILE* report = stderr;

// A command line of `argv` from `first` on, each argument quoted as the
// C runtime splits them again.
std::wstring commandLine(int argc, wchar_t** argv, int first) {
  std::wstring line;
  for (int i = first; i < argc; ++i) {
    if (!line.empty()) line += L' ';
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t* c = argv[i]; *c != L'\0'; ++c) {
      if (*c == L'\\') {
        ++backslashes;
        continue;
      }
      if (*c == L'"')
        line.append(backslashes * 2 + 1, L'\\');
      else
        line.append(backslashes, L'\\');
      backslashes = 0;
      line += *c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
  }
  return line;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: crash_check SECONDS REPORT PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  report = _wfopen(argv[2], L"w");
  if (report == nullptr) {
    std::fprintf(stderr, "crash_check: cannot write its report\n");
    return 2;
  }
  const DWORD waitMs = static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10) * 1000);
  // No debugger and no error box for the crash: the program inherits
  // this error mode.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  std::wstring line = commandLine(argc, argv, 3);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    std::fprintf(report, "crash_check: cannot start the program (error %lu)\n", GetLastError());
    return 2;
  }
  CloseHandle(process.hThread);
  if (WaitForSingleObject(process.hProcess, waitMs) == WAIT_OBJECT_0) {
    std::fprintf(report, "crash_check: the program ended before its crash\n");
    return 1;
  }
  // Address 1: never code, and not even aligned.
  const auto nowhere = reinterpret_cast<LPTHREAD_START_ROUTINE>(std::uintptr_t{1});
  HANDLE thread = CreateRemoteThread(process.hProcess, nullptr, 0, nowhere, nullptr, 0, nullptr);
  if (thread == nullptr) {
    std::fprintf(report, "crash_check: cannot start a thread in the program (error %lu)\n",
                 GetLastError());
    TerminateProcess(process.hProcess, 3);
    return 2;
  }
  CloseHandle(thread);
  if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0) {
    std::fprintf(report, "crash_check: the program still runs 10 s after its crash\n");
    TerminateProcess(process.hProcess, 3);
    return 1;
  }
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  const bool crashed = code == static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION);
  std::fprintf(report, "crash_check: the program ended with 0x%08lx%s\n", code,
               crashed ? " (an access violation)" : "");
  return crashed ? 0 : 1;
}
