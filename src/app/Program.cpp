#include "Program.h"

#include <QApplication>
#include <exception>

#include "Application.h"
#include "ConsoleReport.h"
#include "EngineLibrary.h"

namespace cadastro {

int RunProgram(int argc, char** argv, const std::function<void(TApplication&)>& body) {
  int status = 0;
  {
    QApplication platform(argc, argv);
    try {
      TApplication application;
      body(application);
      application.DestroyForms();
    } catch (const std::exception& error) {
      // By now whatever the application owned is destroyed: a window whose
      // creation failed never shows, and one whose table failed to write is
      // gone already.
      WriteConsoleReport(error, TApplication::ExecutableName());
      status = 1;
    }
  }
  EngineLibrary::Unload();
  return status;
}

}  // namespace cadastro
