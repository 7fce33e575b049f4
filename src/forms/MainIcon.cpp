#include "MainIcon.h"

#include <QImageReader>
#include <QPixmap>

// The icons are compiled into this static library; a resource in a static
// library has to be registered by hand, as nothing else refers to it.
static void RegisterFormsResources() { Q_INIT_RESOURCE(forms); }

namespace cadastro {

QIcon MainIcon() {
  static const bool registered = (RegisterFormsResources(), true);
  (void)registered;
  QIcon icon;
  // Read as PNG, told so: guessing each file's format (as QIcon::addFile
  // does) loads and asks every image-format plugin at start-up.
  for (int size : {16, 24, 32, 48, 64}) {
    QImageReader reader(QString(":/cadastro/icons/mainicon-%1.png").arg(size), "png");
    reader.setAutoDetectImageFormat(false);
    icon.addPixmap(QPixmap::fromImage(reader.read()));
  }
  return icon;
}

}  // namespace cadastro
