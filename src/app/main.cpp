// Cadastro: the client register.
#include "Application.h"
#include "Form1.h"
#include "Program.h"
#include "ServerWatch.h"

int main(int argc, char** argv) {
  return cadastro::RunProgram(argc, argv, [](cadastro::TApplication& application) {
    application.Initialize();
    application.CreateForm(cadastro::Form1);
    // Needs the form created above, and goes out of scope after Run, before RunProgram calls
    // DestroyForms.
    const cadastro::ServerWatch watch(*cadastro::Form1);
    application.Run();
  });
}
