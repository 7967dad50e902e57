#pragma once
// DLL commands (Windows only): functions of system libraries called by name through the
// program's table of library and function names. Each entry is resolved on its first
// use and cached with its library until FreeDllCommandLibraries.
//
// Libraries load from the system folder only: an empty library name searches Kernel32,
// Gdi32, User32, Advapi32, Mpr and Shell32 there, and a bare name is looked for there
// alone, so a file of the same name beside the program is never picked up. A name with
// a drive colon is loaded as given. A function name "#n" means ordinal n.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "base/runtime_error.h"

// A system library by its bare name, from the system folder only, its own imports found
// there too; null when it is not there.
HMODULE LoadSystemLibrary(const std::wstring& name);

// Takes the program's tables (kept, not copied: they are constants of the program).
void InitialiseDllCommands(std::uint32_t count, const char* const* libraryNames, const char* const* functionNames);
// The address of entry index, resolved and cached on first use; a library or function
// that cannot be found is the run-time error that names it.
void* ResolveDllCommand(std::uint32_t index);
// Clean-up: frees every library that entries were resolved in and empties the cache.
void FreeDllCommandLibraries();

#if defined(__i386__)
// The 32-bit build checks the stack level around each call, as the program always did:
// a function that removes more or fewer argument bytes than were passed is run-time
// error 6. The call goes through a routine in assembly that pushes the argument words
// itself, so that no compiler-generated stack adjustment can hide or fake a difference.
extern "C" std::uint64_t JichuanCallWithStackCheck(const void* function, const std::uint32_t* words,
                                                   std::uint32_t wordCount, std::int32_t* stackDifference);
#endif

// Calls DLL command index with the function's own arguments, as a direct call of the
// resolved function would, and answers its result.
template <typename Result, typename... Arguments>
Result CallDllCommand(std::uint32_t index, Arguments... arguments) {
  void* address = ResolveDllCommand(index);
#if defined(__i386__)
  static_assert(std::is_void<Result>::value || ((std::is_integral<Result>::value || std::is_pointer<Result>::value ||
                                                  std::is_enum<Result>::value) &&
                                                 sizeof(Result) <= 8),
                "results come back in EDX:EAX");
  constexpr std::size_t kWordCount = (std::size_t{0} + ... + ((sizeof(Arguments) + 3) / 4));
  std::uint32_t words[kWordCount + 1] = {};
  std::size_t at = 0;
  auto pack = [&words, &at](const auto& argument) {
    static_assert(std::is_trivially_copyable<std::decay_t<decltype(argument)>>::value, "arguments are plain values");
    std::memcpy(&words[at], &argument, sizeof argument);
    at += (sizeof argument + 3) / 4;
  };
  (pack(arguments), ...);
  (void)pack;  // a function without arguments packs nothing
  std::int32_t stackDifference = 0;
  std::uint64_t bits = JichuanCallWithStackCheck(address, words, static_cast<std::uint32_t>(kWordCount), &stackDifference);
  if (stackDifference != 0) ReportRuntimeError(6);
  if constexpr (std::is_void<Result>::value) {
    return;
  } else {
    Result result;
    std::memcpy(&result, &bits, sizeof result);
    return result;
  }
#else
  using Function = Result(WINAPI*)(Arguments...);
  return reinterpret_cast<Function>(address)(arguments...);
#endif
}
