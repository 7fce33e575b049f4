#include "Application.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QString>
#include <QWidget>
#include <cerrno>
#include <climits>
#include <cstring>

#include "AccessibleGrid.h"
#include "ErrorBox.h"
#include "ExceptionGuard.h"
#include "Form.h"
#include "MainIcon.h"
#include "SystemErrorText.h"

namespace cadastro {

TApplication* Application = nullptr;

namespace {

// The write end of the pipe through which the signal handler wakes the loop.
// A signal handler may only do async-signal-safe work: it writes one byte.
volatile sig_atomic_t wakeFd = -1;

extern "C" void OnSignal(int) {
  const int saved = errno;
  const int fd = wakeFd;
  if (fd >= 0) {
    const char byte = 1;
    ssize_t ignored = write(fd, &byte, 1);
    (void)ignored;
  }
  errno = saved;
}

constexpr int kShutdownSignals[] = {SIGTERM, SIGHUP};

}  // namespace

// The signals that ask for a normal shutdown, turned into a readable pipe
// that the loop watches.
struct TApplication::Signals {
  int fds[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier;
  struct sigaction previous[2] = {};

  ~Signals() {
    for (size_t i = 0; i < 2; ++i) sigaction(kShutdownSignals[i], &previous[i], nullptr);
    wakeFd = -1;
    notifier.reset();
    for (int fd : fds)
      if (fd >= 0) close(fd);
  }
};

TApplication::TApplication(const std::string& executablePath) : TComponent(nullptr) {
  Application = this;
  title_ = TitleFromExecutable(executablePath.empty() ? ExecutableName() : executablePath);
  QApplication::setWindowIcon(MainIcon());
  InstallAccessibleInterfaces();
  // The main window's close request ends the loop through Terminate(); a
  // closing dialog must never end it.
  QApplication::setQuitOnLastWindowClosed(false);
}

TApplication::~TApplication() {
  signals_.reset();
  if (Application == this) Application = nullptr;
}

std::string TApplication::ExecutableName() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string full = n > 0 ? std::string(path, static_cast<size_t>(n))
                           : QCoreApplication::applicationFilePath().toStdString();
  const size_t slash = full.find_last_of('/');
  return slash == std::string::npos ? full : full.substr(slash + 1);
}

std::string TApplication::TitleFromExecutable(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  name = name.substr(0, name.find('.'));
  const QString text = QString::fromStdString(name);
  if (text.isEmpty()) return std::string();
  // The first character stays a whole character, a surrogate pair included.
  const int first = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
  return (text.left(first).toUpper() + text.mid(first).toLower()).toStdString();
}

QIcon TApplication::Icon() const { return MainIcon(); }

void TApplication::Initialize() {
  if (signals_) return;
  auto s = std::make_unique<Signals>();
  if (pipe2(s->fds, O_CLOEXEC | O_NONBLOCK) != 0)
    throw Exception("Cannot watch the shutdown signals: " + SystemErrorText(errno));
  wakeFd = s->fds[1];
  s->notifier = std::make_unique<QSocketNotifier>(s->fds[0], QSocketNotifier::Read);
  QObject::connect(s->notifier.get(), &QSocketNotifier::activated, [this] { OnShutdownSignal(); });
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < 2; ++i) sigaction(kShutdownSignals[i], &action, &s->previous[i]);
  signals_ = std::move(s);

  // Log-off: the session manager asks the program to save; the normal
  // shutdown does that, so the loop is asked to end.
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    QObject::connect(gui, &QGuiApplication::commitDataRequest, gui,
                     [this](QSessionManager&) { EndSession(); });
}

void TApplication::OnShutdownSignal() {
  char buffer[64];
  while (read(signals_->fds[0], buffer, sizeof buffer) > 0) {
  }
  EndSession();
}

void TApplication::EndSession() {
  // The system is going away and will not wait for an answer: a row whose
  // post is refused is dropped, so that the posted work is still written.
  if (mainForm_) {
    try {
      mainForm_->PostPendingEdits();
    } catch (const std::exception&) {
    }
  }
  Terminate();
}

void TApplication::FormCreated(TForm* form) {
  if (mainForm_) return;
  mainForm_ = form;
  form->Widget()->winId();
}

void TApplication::Run() {
  running_ = true;
  if (mainForm_) {
    switch (showRequest_) {
      case TShowRequest::Maximized:
        mainForm_->ShowMaximized();
        break;
      case TShowRequest::MinimizedNoActivate:
        mainForm_->ShowMinimized(false);
        break;
      case TShowRequest::Normal:
        mainForm_->Show();
        break;
    }
    QApplication::exec();
  }
  running_ = false;
}

void TApplication::Terminate() {
  // QCoreApplication::exit ends every running loop, a modal box's included,
  // and, unlike quit(), does not ask the windows to close first.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [this] {
        terminated_ = true;
        QCoreApplication::exit(0);
      },
      Qt::QueuedConnection);
}

void TApplication::ShowException(const std::exception& error) {
  if (dynamic_cast<const EAbort*>(&error)) return;
  ShowErrorBox(title_, error.what());
}

void TApplication::DestroyForms() {
  MarkDestroying();
  DestroyComponents();
}

void TApplication::FormDestroyed(TForm* form) {
  if (form == mainForm_) mainForm_ = nullptr;
}

void ShowException(const std::exception& error) {
  if (Application) {
    Application->ShowException(error);
  } else if (!dynamic_cast<const EAbort*>(&error)) {
    ShowErrorBox(TApplication::TitleFromExecutable(TApplication::ExecutableName()), error.what());
  }
}

}  // namespace cadastro
