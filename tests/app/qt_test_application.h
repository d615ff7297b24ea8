// The Qt application object the app models need for their event loops
// (network replies, the update check's wait). Made at the first call and
// kept for the rest of the test program; an application made elsewhere is
// used as it is.
#pragma once

#include <QCoreApplication>

namespace apptest {

inline void EnsureQtApplication() {
  if (QCoreApplication::instance())
    return;
  static int argc = 1;
  static char name[] = "test_app";
  static char* argv[] = {name, nullptr};
  static QCoreApplication application(argc, argv);
}

} // namespace apptest
