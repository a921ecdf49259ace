# cmake -DNM=... -DCORE=name -DLIBRARY=path -P corecalls.cmake
#
# The second half of the core check (corecheck.cmake): a core's code calls no
# file, console, thread, process, clock or environment API. nm lists what
# each object of the core's static library takes from outside it; this
# fails, naming the core, the object and the name, for every one that is
# on the list below.
#
# Only strong references count (nm's U). What the compiler and the standard
# library's headers put into every user stays allowed: operator new, the
# exception ABI, std::__throw_*, memcpy and its kin, snprintf into memory,
# the string streams (and the std::locale they hold), atexit (with which
# mingw's code registers a static object's destructor), the sanitizers' and
# the fuzzer's hooks. abort, std::terminate and __assert_fail stay allowed
# too: they end a run on a broken invariant and read or write nothing the
# core was given. A reference through Windows' import table (__imp_NAME)
# counts as NAME.
cmake_minimum_required(VERSION 3.25)

# C names, matched whole, by kind. The _chk, _2 and _IO_ forms are what
# glibc's headers make of the plain calls (_FORTIFY_SOURCE, inline stdio).
set(kit_denied_file
  fopen fopen64 freopen freopen64 fdopen fclose fread fwrite fgetc fgets fputc fputs getc putc ungetc
  fseek fseeko fseeko64 ftell ftello ftello64 fgetpos fgetpos64 fsetpos fsetpos64 rewind fflush feof ferror
  clearerr setvbuf setbuf fileno tmpfile tmpfile64 tmpnam mkstemp remove rename
  open open64 openat openat64 creat creat64 close read write pread pread64 pwrite pwrite64 lseek lseek64
  stat stat64 fstat fstat64 lstat lstat64 fstatat fstatat64 statx __xstat __xstat64 __fxstat __fxstat64
  __lxstat __lxstat64 access faccessat unlink unlinkat mkdir mkdirat rmdir opendir fdopendir readdir
  readdir64 closedir chdir getcwd realpath truncate ftruncate ftruncate64 fsync fdatasync mmap mmap64 munmap
  dup dup2 dup3 pipe link linkat symlink symlinkat readlink readlinkat chmod fchmod utimensat
  __fread_chk __read_chk __fgets_chk __pread_chk __pread64_chk __realpath_chk __getcwd_chk __readlink_chk
  __open_2 __open64_2 __openat_2 __openat64_2 __uflow __overflow _IO_getc _IO_putc
  _wfopen _wfreopen _open _wopen _read _write _close _lseek _lseeki64 _fseeki64 _ftelli64 _stat64 _wstat64
  _fstat64 _wrename _wremove _wunlink _wmkdir _wrmdir _fileno _get_osfhandle
  CreateFileA CreateFileW ReadFile WriteFile GetFileSizeEx SetFilePointerEx FlushFileBuffers DeleteFileW
  MoveFileExW ReplaceFileW FindFirstFileW FindNextFileW GetFileAttributesW CreateDirectoryW RemoveDirectoryW)
set(kit_denied_console
  printf vprintf fprintf vfprintf dprintf vdprintf puts putchar getchar gets scanf vscanf fscanf vfscanf
  perror psignal isatty stdin stdout stderr getline getdelim
  __printf_chk __vprintf_chk __fprintf_chk __vfprintf_chk __dprintf_chk __vdprintf_chk __isoc99_scanf
  __isoc99_fscanf __isoc99_vscanf __isoc99_vfscanf __isoc23_scanf __isoc23_fscanf
  __mingw_printf __mingw_vprintf __mingw_fprintf __mingw_vfprintf __mingw_scanf __mingw_fscanf
  __acrt_iob_func __iob_func _isatty GetStdHandle WriteConsoleW WriteConsoleA ReadConsoleW SetConsoleOutputCP)
set(kit_denied_thread
  thrd_create thrd_join thrd_detach thrd_sleep thrd_yield mtx_init mtx_lock mtx_unlock cnd_wait cnd_signal
  cnd_broadcast tss_create call_once __once_proxy sched_yield nanosleep usleep sleep clock_nanosleep
  CreateThread _beginthread _beginthreadex Sleep SleepEx WaitForSingleObject WaitForMultipleObjects
  InitializeCriticalSection EnterCriticalSection AcquireSRWLockExclusive)
set(kit_denied_process
  system popen pclose fork vfork execv execve execvp execvpe execl execle execlp fexecve posix_spawn
  posix_spawnp wait waitpid waitid kill raise signal sigaction getpid getppid exit _exit _Exit quick_exit
  at_quick_exit _wsystem _wpopen _pclose _spawnv _wspawnv CreateProcessW ExitProcess TerminateProcess
  GetCurrentProcessId)
set(kit_denied_clock
  time clock clock_gettime clock_getres gettimeofday ftime timespec_get localtime localtime_r gmtime gmtime_r
  mktime timegm ctime ctime_r asctime strftime _time64 _localtime64 _gmtime64 _ftime64 GetSystemTime
  GetLocalTime GetSystemTimeAsFileTime GetSystemTimePreciseAsFileTime GetTickCount GetTickCount64
  QueryPerformanceCounter QueryPerformanceFrequency)
set(kit_denied_environment
  getenv secure_getenv __secure_getenv setenv unsetenv putenv clearenv environ __environ setlocale
  getrandom getentropy arc4random _wgetenv _wputenv _dupenv_s _wdupenv_s GetEnvironmentVariableA
  GetEnvironmentVariableW SetEnvironmentVariableW GetCommandLineW GetModuleFileNameW)

# C++ names (demangled), matched anywhere in the name, by kind: the file
# streams and std::filesystem, the console's stream objects and what
# <iostream> puts in every unit that includes it, the thread, its clocks,
# and the system's entropy.
set(kit_denied_file_cxx
  "std::basic_filebuf<" "std::basic_ifstream<" "std::basic_ofstream<" "std::basic_fstream<"
  "std::__basic_file<" "std::filesystem::" "std::experimental::filesystem::")
set(kit_denied_console_cxx
  "^std::w?cout$" "^std::w?cerr$" "^std::w?clog$" "^std::w?cin$" "std::ios_base::Init::")
set(kit_denied_thread_cxx
  "std::thread::" "std::jthread::" "std::this_thread::" "std::condition_variable::" "std::_V2::condition_variable_any::"
  "std::__future_base::" "std::__atomic_futex_unsigned_base::")
set(kit_denied_clock_cxx "std::chrono::[A-Za-z0-9_:]*::now\\(\\)")
set(kit_denied_environment_cxx "std::random_device::")

foreach(required NM CORE LIBRARY)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "corecalls.cmake needs -D${required}=...")
  endif()
endforeach()

execute_process(COMMAND ${NM} -A -u -C ${LIBRARY}
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${errors}")
endif()

# nm -A prints each reference as "LIBRARY:OBJECT: <spaces> U NAME".
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
string(LENGTH "${LIBRARY}:" prefix)
set(found "")
set(references 0)
foreach(line IN LISTS lines)
  string(FIND "${line}" "${LIBRARY}:" at)
  if(NOT at EQUAL 0)
    continue()
  endif()
  string(SUBSTRING "${line}" ${prefix} -1 rest)
  if(NOT rest MATCHES "^([^:]+): +U (.+)$")
    continue()
  endif()
  set(object "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  math(EXPR references "${references} + 1")
  string(REGEX REPLACE "^__imp_" "" plain "${name}")
  set(kind "")
  foreach(candidate file console thread process clock environment)
    if(plain IN_LIST kit_denied_${candidate} OR (candidate STREQUAL "thread" AND plain MATCHES "^pthread_"))
      set(kind ${candidate})
      break()
    endif()
    foreach(pattern IN LISTS kit_denied_${candidate}_cxx)
      if(plain MATCHES "${pattern}")
        set(kind ${candidate})
        break()
      endif()
    endforeach()
    if(kind)
      break()
    endif()
  endforeach()
  if(kind)
    string(APPEND found "\n  ${CORE}: ${object} calls ${plain} (${kind})")
  endif()
endforeach()

if(found)
  message(FATAL_ERROR "a core calls no file, console, thread, process, clock or environment API "
                      "(cmake/corecalls.cmake):${found}")
endif()
message(STATUS "${CORE}: ${references} references from outside, none to a file, console, thread, process, "
               "clock or environment API")
