#include "Program.h"

#include <QApplication>
#include <QClipboard>
#include <QMetaObject>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "Application.h"
#include "ConsoleReport.h"
#include "EngineLibrary.h"
#include "ErrorBox.h"
#include "ExceptionGuard.h"
#include "Exceptions.h"
#include "MessageCatalogue.h"
#include "ProgramArguments.h"
#include "ProgramUsage.h"
#include "ServerCallWait.h"
#include "RegisterStoreChoice.h"
#include "ServerErrors.h"
#include "StartEnvironment.h"
#include "UserNotice.h"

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

// The end of a run whose work is done: the register is saved and synced,
// its lock released and its journal removed (all of that happens as the
// forms are destroyed), and the exit status is known. Taking Qt, the
// window system's connection, the engine and the table's memory apart
// would only delay the end, as the kernel frees all of it at once. Only a
// clipboard the program still owns needs the platform's own teardown,
// which hands it to the desktop's clipboard manager. Builds checked for
// leaks take everything apart, so that a real leak stands out.
void EndWhenNothingIsLeft(int status) {
  if (kLeakChecked) return;
  const QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard && clipboard->ownsClipboard()) return;
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}

// While it lives, the data layer's notices (a register put back from its
// journal, a journal set aside) are shown in the message box as well as
// written to standard error: they tell of the user's register, and a user
// who started the program from the menu sees no terminal. A notice comes
// while the register is being opened, its lock held: the box waits for the
// message loop, which the window's start reaches once it is shown.
class NoticesInBox {
 public:
  explicit NoticesInBox(const TApplication& application) {
    SetUserNoticeListener([&application](const std::string& notice) {
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [title = application.Title(), notice] { ShowErrorBox(title, notice); },
          Qt::QueuedConnection);
    });
  }
  ~NoticesInBox() { SetUserNoticeListener({}); }
  NoticesInBox(const NoticesInBox&) = delete;
  NoticesInBox& operator=(const NoticesInBox&) = delete;
};

}  // namespace

int RunProgram(int argc, char** argv, const std::function<void(TApplication&)>& body) {
  const ProgramArguments arguments = ReadProgramArguments(argc, argv);
  if (arguments.request != ProgramArguments::Request::OpenWindow)
    return AnswerWithUsage(arguments, std::cout, std::cerr);
  // Without a desktop the platform would abort the process with a core
  // dump and a hint to reinstall; say what is missing instead.
  if (const std::string missing = MissingDisplayReason(); !missing.empty()) {
    std::fprintf(stderr, "%s\n", missing.c_str());
    return 1;
  }
  const bool fromDesktopEntry = arguments.fromDesktopEntry;
  int status = 0;
  {
    // The command line is the program's own: the platform gets none of it,
    // only the program's name.
    int platformArgc = 1;
    char* platformArgv[] = {argv[0], nullptr};
    QApplication platform(platformArgc, platformArgv);
    // The window's messages about its server are in the locale's language
    // (Qt has set the locale from the environment), from the tool's catalogue.
    FindMessageCatalogue();
    const ServerCallWait serverCallWait;
    try {
      TApplication application;
      const NoticesInBox notices(application);
      // The register lives in the data file, or on the server --server names.
      if (!arguments.server.empty()) ChooseRegisterStores(ServerStores(arguments.server));
      body(application);
      if (!kLeakChecked) EngineLibrary::LeaveTablesToProcessEnd();
      application.DestroyForms();
    } catch (const std::exception& error) {
      // By now whatever the application owned is destroyed: a window whose
      // creation failed never shows, and one whose table failed to write is
      // gone already.
      WriteConsoleReport(error, TApplication::ExecutableName());
      // A program started from the menu has no terminal to read the report
      // in, so the error box shows it too. A register that went into another
      // file than the user knows is told in the box however the program was
      // started, and so is a server that cannot be reached at the start.
      if (fromDesktopEntry || dynamic_cast<const ESavedAside*>(&error) ||
          dynamic_cast<const EServerError*>(&error))
        ShowException(error);
      status = 1;
    }
    EndWhenNothingIsLeft(status);
  }
  EngineLibrary::Unload();
  return status;
}

}  // namespace cadastro
