#include "Program.h"

#include <QApplication>
#include <exception>

#include "Application.h"
#include "ConsoleReport.h"
#include "EngineLibrary.h"
#include "ExceptionGuard.h"
#include "Exceptions.h"
#include "ServerArgument.h"
#include "ServerChoice.h"
#include "ServerErrors.h"

namespace cadastro {
namespace {

// Builds checked for leaks release everything, so that a real leak stands
// out; the program itself ends its process without taking a large table
// apart row by row after the data file is in place.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLeakChecked = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
constexpr bool kLeakChecked = true;
#else
constexpr bool kLeakChecked = false;
#endif
#else
constexpr bool kLeakChecked = false;
#endif

}  // namespace

int RunProgram(int argc, char** argv, const std::function<void(TApplication&)>& body) {
  int status = 0;
  {
    // The program reads no command line but --server: the platform gets
    // none either, only the program's own name.
    int platformArgc = 1;
    char* platformArgv[] = {argv[0], nullptr};
    QApplication platform(platformArgc, platformArgv);
    try {
      TApplication application;
      ChooseRegisterServer(ServerArgument(argc, argv));
      body(application);
      if (!kLeakChecked) EngineLibrary::LeaveTablesToProcessEnd();
      application.DestroyForms();
    } catch (const std::exception& error) {
      // By now whatever the application owned is destroyed: a window whose
      // creation failed never shows, and one whose table failed to write is
      // gone already.
      WriteConsoleReport(error, TApplication::ExecutableName());
      // The register went into another file than the user knows: a program
      // started from the desktop has no terminal to say so, so the error box
      // says it too.
      // A server that cannot be reached at the start is said in the box too.
      if (dynamic_cast<const ESavedAside*>(&error) || dynamic_cast<const EServerError*>(&error))
        ShowException(error);
      status = 1;
    }
  }
  EngineLibrary::Unload();
  return status;
}

}  // namespace cadastro
