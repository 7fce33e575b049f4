// The application object: its title, the main window, the message loop with
// its ways to end (Terminate, the main window's close request, the shutdown
// signals), and the start-up show requests applied to a real window.
#include <gtest/gtest.h>

#include <signal.h>

#include <QApplication>
#include <QCloseEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <memory>

#include "Application.h"
#include "Exceptions.h"
#include "Form.h"

namespace cadastro {
namespace {

// The title is the part after the last slash, cut at its first full stop, with the first letter in
// upper case and the rest in lower. "C/PROG.EXE" gives PROG.EXE, then PROG, then Prog. In
// ".hidden" the full stop comes first, so nothing is left. The Á case shows that the case change
// works on characters beyond ASCII.
TEST(ApplicationTitle, ComesFromTheExecutableName) {
  struct Case {
    const char* path;
    const char* title;
  };
  const Case cases[] = {
      {"/usr/local/bin/cadastro", "Cadastro"},
      {"cadastro", "Cadastro"},
      {"C/PROG.EXE", "Prog"},
      {"/opt/my.app.bin", "My"},  // cut at the first full stop
      {"/a.b/MiXeD", "Mixed"},    // a full stop in the folder does not count
      {"/x/ÁGUA.exe", "Água"},
      {"/x/.hidden", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TApplication::TitleFromExecutable(c.path), c.title) << c.path;
}

// The bounds set here, 100, 120, 300 and 200, are the ones ApplicationShow compares with the real
// window's geometry, so change both together.
class TPlainForm : public TForm {
 public:
  explicit TPlainForm(TComponent* owner) : TForm(owner) {
    SetLeft(100);
    SetTop(120);
    SetWidth(300);
    SetHeight(200);
    SetCaption("Plain");
    Loaded();
  }
};

// Throws from its own constructor, when the TForm part is already built and has its owner, so the
// unwinding must also undo that ownership.
class TFailingForm : public TForm {
 public:
  explicit TFailingForm(TComponent* owner) : TForm(owner) {
    throw EDatabaseError("Error loading libdsengine.so");
  }
};

class ApplicationTest : public ::testing::Test {
 protected:
  // Must stay declared before the reference below, because members are initialised in declaration
  // order and the reference binds to the object held here.
  std::unique_ptr<TApplication> owned = std::make_unique<TApplication>("/usr/bin/cadastro");
  TApplication& application = *owned;
};

TEST_F(ApplicationTest, TheFirstFormCreatedIsTheMainWindowCreatedHidden) {
  TPlainForm* first = nullptr;
  TPlainForm* second = nullptr;
  application.CreateForm(first);
  application.CreateForm(second);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(application.MainForm(), first);
  // Qt sets this attribute once the native window exists, which is separate from being shown; the
  // next check holds the form to being hidden.
  EXPECT_TRUE(first->Widget()->testAttribute(Qt::WA_WState_Created));
  EXPECT_FALSE(first->Visible());
  EXPECT_EQ(application.Components().size(), 2u);
  application.DestroyForms();
  EXPECT_EQ(application.MainForm(), nullptr);
  EXPECT_TRUE(application.Components().empty());
}

TEST_F(ApplicationTest, AFailedFormCreationLeavesTheReferenceEmpty) {
  TFailingForm* form = reinterpret_cast<TFailingForm*>(this);  // anything but null
  EXPECT_THROW(application.CreateForm(form), EDatabaseError);
  // The pointer started out non-null, so finding null here shows that CreateForm cleared it
  // instead of leaving it untouched when the constructor threw.
  EXPECT_EQ(form, nullptr);
  EXPECT_EQ(application.MainForm(), nullptr);
  EXPECT_TRUE(application.Components().empty());
}

TEST_F(ApplicationTest, TerminateRequestedBeforeTheLoopEndsItAtItsFirstTurn) {
  TPlainForm* form = nullptr;
  application.CreateForm(form);
  // No loop is running yet, so the request has to be remembered until Run starts. Run still shows
  // the main window before it returns, as the last check requires.
  application.Terminate();
  application.Run();
  EXPECT_TRUE(application.Terminated());
  EXPECT_FALSE(application.Running());
  EXPECT_TRUE(form->Visible()) << "the loop showed the main window";
}

TEST_F(ApplicationTest, ClosingTheMainWindowEndsTheLoopAndTheWindowStaysUntilDestroyed) {
  TPlainForm* form = nullptr;
  application.CreateForm(form);
  bool runningInLoop = false;
  // A zero timer fires only when an event loop turns, so this body runs inside Run. It must be
  // queued first, since Run does not return until something ends the loop.
  QTimer::singleShot(0, [&] {
    runningInLoop = application.Running();
    form->Widget()->close();
  });
  application.Run();
  EXPECT_TRUE(runningInLoop);
  EXPECT_TRUE(application.Terminated());
  // For the main window a close request ends the loop but does not hide the form, unlike the
  // secondary window in the next test.
  EXPECT_TRUE(form->Visible());
  QWidget* window = form->Widget();
  // Set when the widget emits destroyed, so the check after DestroyForms shows that the widget was
  // deleted before that call returned.
  bool hiddenBeforeGone = false;
  QObject::connect(window, &QObject::destroyed, [&] { hiddenBeforeGone = true; });
  application.DestroyForms();
  EXPECT_TRUE(hiddenBeforeGone);
}

TEST_F(ApplicationTest, ClosingAnotherWindowOnlyHidesIt) {
  TPlainForm* main = nullptr;
  TPlainForm* other = nullptr;
  application.CreateForm(main);
  application.CreateForm(other);
  other->Show();
  other->Widget()->close();
  EXPECT_FALSE(other->Visible());
  // Nothing else in this test would end the loop once it runs, so the request to stop is queued
  // before Run.
  QTimer::singleShot(0, [&] { application.Terminate(); });
  application.Run();
  EXPECT_TRUE(main->Visible());
}

TEST(ApplicationShow, ShowRequestsApplyToTheMainWindow) {
  struct Case {
    TShowRequest request;
    Qt::WindowStates state;
    bool activates;
  };
  const Case cases[] = {{TShowRequest::Normal, Qt::WindowNoState, true},
                        {TShowRequest::Maximized, Qt::WindowMaximized, true},
                        {TShowRequest::MinimizedNoActivate, Qt::WindowMinimized, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.request));
    // Each case gets its own application object and form, so no window state carries over from the
    // previous request.
    TApplication app("/usr/bin/cadastro");
    TPlainForm* form = nullptr;
    app.CreateForm(form);
    app.SetShowRequest(c.request);
    Qt::WindowStates state;
    // The state is read inside the loop, while the window is up as Run showed it, and the loop is
    // ended straight afterwards.
    QTimer::singleShot(0, [&] {
      state = form->Widget()->windowState();
      app.Terminate();
    });
    app.Run();
    EXPECT_EQ(state, c.state);
    // The offscreen platform activates every window it shows; a real window
    // system honours the request not to.
    EXPECT_EQ(form->Widget()->testAttribute(Qt::WA_ShowWithoutActivating), !c.activates);
    if (c.request == TShowRequest::Normal) {
      EXPECT_EQ(form->Widget()->frameGeometry(), QRect(100, 120, 300, 200));
    }
  }
}

TEST(ApplicationSignals, TermAndHangUpEndTheLoopNormallyInterruptKeepsItsAction) {
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    // Passing a null new action to sigaction only reads the current one, so SIGINT is compared
    // before and after Initialize without being changed.
    struct sigaction before = {};
    sigaction(SIGINT, nullptr, &before);
    TApplication app("/usr/bin/cadastro");
    app.Initialize();
    struct sigaction after = {};
    sigaction(SIGINT, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler) << "SIGINT must keep its action";

    TPlainForm* form = nullptr;
    app.CreateForm(form);
    // Raised from within the loop, after Initialize has installed the handling. Run returning at
    // all is part of the proof, and Terminated shows that the signal took the ordinary way out.
    QTimer::singleShot(0, [signal] { raise(signal); });
    // Were the signal not handled, the process would end here.
    app.Run();
    EXPECT_TRUE(app.Terminated());
    app.DestroyForms();
  }
}

TEST(ApplicationSignals, DefaultActionsComeBackWithTheApplicationObject) {
  {
    // The inner block ends the application object's life before the action is read again below, so
    // the second reading sees what its destructor left behind.
    TApplication app("/usr/bin/cadastro");
    app.Initialize();
    struct sigaction during = {};
    sigaction(SIGTERM, nullptr, &during);
    EXPECT_NE(during.sa_handler, SIG_DFL);
  }
  struct sigaction after = {};
  sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, SIG_DFL);
}

}  // namespace
}  // namespace cadastro
