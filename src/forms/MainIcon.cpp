#include "MainIcon.h"

// The icons are compiled into this static library; a resource in a static
// library has to be registered by hand, as nothing else refers to it.
static void RegisterFormsResources() { Q_INIT_RESOURCE(forms); }

namespace cadastro {

QIcon MainIcon() {
  static const bool registered = (RegisterFormsResources(), true);
  (void)registered;
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64})
    icon.addFile(QString(":/cadastro/icons/mainicon-%1.png").arg(size), QSize(size, size));
  return icon;
}

}  // namespace cadastro
