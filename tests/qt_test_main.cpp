// The main of the widget tests: one QApplication for the whole program, on
// Qt's offscreen platform with the screen the test asks for, unless another
// platform is asked for.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", CURVEQUANT_TEST_PLATFORM);
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
