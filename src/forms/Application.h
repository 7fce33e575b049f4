// TApplication: the application object, one per process. It holds the
// application title (shown as the error box's caption) and the main window
// (the first form created through it), runs the message loop, and owns the
// forms, which it destroys at shutdown.
//
// Ending the process: SIGINT keeps its default action and ends the process at
// once, writing nothing. SIGTERM, SIGHUP and the session manager's request to
// save and quit ask the loop to end instead, so that the normal shutdown runs
// and the client table writes its posted changes.
#pragma once

#include <QIcon>
#include <memory>
#include <string>

#include "Component.h"
#include "Exceptions.h"

namespace cadastro {

class TForm;

// A show request for the main window handed to the process at start-up. Linux
// carries none, so the program runs with Normal.
enum class TShowRequest { Normal, Maximized, MinimizedNoActivate };

class TApplication : public TComponent {
 public:
  // REQUIRES: a QApplication exists and no other TApplication. The title is
  // derived from `executablePath` (empty: the running executable).
  explicit TApplication(const std::string& executablePath = "");
  // Destroys what is still owned; restores the default signal actions.
  ~TApplication() override;
  const char* ClassName() const override { return "TApplication"; }

  // The executable's file name with its folder removed ("cadastro").
  static std::string ExecutableName();
  // The title rule: the file name with its folder removed and everything
  // from its first full stop on cut off, the first character upper case and
  // the others lower case: "/opt/PROG.EXE" gives "Prog".
  static std::string TitleFromExecutable(const std::string& path);

  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title) { title_ = title; }
  // MAINICON, also the default icon of every window of the program.
  QIcon Icon() const;

  // Installs the handling of the shutdown requests (signals, session).
  void Initialize();

  // Makes a form of class T owned by the application into `reference`, which
  // is null again when the construction fails (the error travels on). The
  // first form so made becomes the main window; its window-system window is
  // created at once, hidden.
  template <class T>
  void CreateForm(T*& reference) {
    reference = nullptr;
    T* form = new T(this);
    reference = form;
    FormCreated(form);
  }

  TForm* MainForm() const { return mainForm_; }

  void SetShowRequest(TShowRequest request) { showRequest_ = request; }
  TShowRequest ShowRequest() const { return showRequest_; }

  // The message loop: shows the main window (as the show request says) and
  // runs until Terminate() is taken from the queue. Returns at once without a
  // main window.
  void Run();
  // Asks the loop to end: the request is queued and taken at the loop's next
  // turn, so one made before Run() ends the loop as soon as it starts.
  void Terminate();
  bool Terminated() const { return terminated_; }
  bool Running() const { return running_; }

  // The default error display: nothing for EAbort, the error box otherwise.
  void ShowException(const std::exception& error);

  // The first stage of the shutdown: marks everything owned as being
  // destroyed, then destroys the owned forms, the last created first.
  // THROWS what a form's destruction throws (a table's failed write).
  void DestroyForms();

  // Called by a form as its destruction begins.
  void FormDestroyed(TForm* form);

 private:
  void FormCreated(TForm* form);
  void OnShutdownSignal();
  // The end the system asks for (SIGTERM, SIGHUP, the session ending): the
  // main form's pending edits are posted where they can be, then the loop
  // is asked to end.
  void EndSession();

  std::string title_;
  TForm* mainForm_ = nullptr;
  TShowRequest showRequest_ = TShowRequest::Normal;
  bool terminated_ = false;
  bool running_ = false;
  struct Signals;
  std::unique_ptr<Signals> signals_;
};

// The process's application object while one exists, else null.
extern TApplication* Application;

}  // namespace cadastro
