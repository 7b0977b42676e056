// "Save codes as…" on the right area's menu: the codes of the whole picture
// shown, byte for byte those that curvequant-cli round --codes writes of the
// same file with the same tables, dither, greying and layout.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "BmpBuilder.h"
#include "DemoPicture.h"
#include "WindowFixture.h"

namespace {

using Answer = std::function<void(QWidget*)>;

// Answers the modal dialogs that come up one after another, each with the
// next answer, once it is in front.
class DialogAnswers {
public:
  // Has to exist before the call that opens the dialogs, since a modal dialog runs its own event
  // loop and the timer must already be ticking to reach it there.
  explicit DialogAnswers(std::vector<Answer> answers) : Left(std::move(answers)) {
    QObject::connect(&Poll, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      // A dialog just answered can still be the active one at the next tick; without this check it
      // would be given the answer meant for its successor. Answered is a QPointer and turns null
      // when its dialog is deleted, so a new dialog at the same address is not mistaken for the
      // old one.
      if (!modal || modal == Answered || Left.empty()) return;
      Answered = modal;
      // Copied and taken off the list before it runs: an answer may process events itself, as
      // FileNamed does, and a tick during that must not find the same answer still waiting.
      const Answer answer = Left.front();
      Left.erase(Left.begin());
      answer(modal);
    });
    Poll.start(10);
  }
  bool AllGiven() const { return Left.empty(); }

private:
  std::vector<Answer> Left;
  QPointer<QWidget> Answered;
  QTimer Poll;
};

// An input dialog's item or text, then OK.
Answer Typed(const QString& text) {
  // The same call serves the list of layouts and the free text of the prefix, so the text must
  // match a layout's entry word for word.
  return [text](QWidget* dialog) {
    auto* input = qobject_cast<QInputDialog*>(dialog);
    ASSERT_NE(input, nullptr);
    input->setTextValue(text);
    input->accept();
  };
}

Answer Cancelled() {
  // Works for the input dialogs and the file dialog alike, both being QDialogs.
  return [](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); };
}

// The file dialog's name typed, then Return, as a user does.
Answer FileNamed(const std::string& path) {
  return [path](QWidget* dialog) {
    // This is the object name inside Qt's own file dialog; a native dialog of the platform has no
    // such child.
    auto* nameField = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(nameField, nullptr);
    ProcessEventsUntil([&] { return nameField->hasFocus(); });
    nameField->setText(QString::fromStdString(path));
    QTest::keyClick(nameField, Qt::Key_Return);
  };
}

// A file that cannot be opened reads as an empty string, so two missing files would compare equal.
std::string Bytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

class CodesWindow : public WindowTest {
protected:
  static void Click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }
  std::string PathOf(const char* name) const { return Folder.filePath(name).toStdString(); }

  // A colour picture loaded and the default points' tables made.
  std::string LoadColourPicture() {
    const std::string path = PathOf("colour.bmp");
    // 37 by 23 makes both the row length and the pixel count odd, so layouts that pack two pixels
    // together also meet a pixel without a partner.
    WriteBmp(path, 37, 23, [](int x, int y) { return std::uint32_t((x * 7 % 256) << 16 | (y * 11 % 256) << 8 | (x * y % 256)); });
    Form1->LoadPicture(path);
    Click(Form1->Button2);
    return path;
  }

  // "Save codes as…" with the dialogs answered in turn.
  void SaveCodes(std::vector<Answer> answers) {
    // The answers must match the dialogs in number and order: the layout, the file name, then the
    // prefix if the name ends in .h. One left over means that an expected dialog never came up.
    DialogAnswers given(std::move(answers));
    Choose(Form1->PaintBox2, "Save codes as…");
    EXPECT_TRUE(given.AllGiven());
  }

  // What curvequant-cli writes to `output` for the arguments after round.
  std::string CliCodes(const QStringList& arguments, const std::string& output) {
    // No points are passed on, so the comparison also relies on the program's default points being
    // the ones the window starts with.
    QProcess cli;
    cli.start(CURVEQUANT_CLI, QStringList{"round"} + arguments);
    EXPECT_TRUE(cli.waitForFinished(60000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    return Bytes(output);
  }

  // New for each test and removed with the fixture, which lets a test check that nothing at all
  // was written.
  QTemporaryDir Folder;
};

TEST_F(CodesWindow, TheCodesAreThoseTheCommandLineWritesForEveryContainer) {
  const QString input = QString::fromStdString(LoadColourPicture());
  Click(Form1->Dithers->FloydSteinbergButton);
  // More holds the answers that follow the file name; only the header asks for one, the prefix of
  // its names. Cli spells out the same layout as options.
  const struct {
    const char* Name;
    QString Layout;
    std::vector<Answer> More;
    QStringList Cli;
  } cases[] = {
      {"fs.bin", "rgb444: two pixels in three bytes", {}, {"--layout", "rgb444"}},
      {"fs.png", "xrgb4444: a 16-bit word a pixel, big-endian", {}, {"--layout", "xrgb4444", "--endian", "big"}},
      {"fs.h", "grey4: two pixels a byte, the first in the low nibble", {Typed("oled")},
       {"--layout", "grey4", "--nibbles", "low", "--name", "oled"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string saved = PathOf(c.Name), expected = PathOf((std::string("cli-") + c.Name).c_str());
    std::vector<Answer> answers = {Typed(c.Layout), FileNamed(saved)};
    answers.insert(answers.end(), c.More.begin(), c.More.end());
    SaveCodes(answers);
    ASSERT_TRUE(Messages.empty()) << Messages.front();
    const std::string written = Bytes(saved);
    // Without this, a save that wrote nothing could pass if the expected file were missing too.
    EXPECT_FALSE(written.empty());
    EXPECT_EQ(written, CliCodes(QStringList{input, "--dither", "fs", "--codes", QString::fromStdString(expected)} + c.Cli,
                                expected));
  }
}

TEST_F(CodesWindow, AGreyPictureAndTheDemoPatternGiveTheirCodesToo) {
  // Made grey by linear light in the window, as --grey linear does.
  const QString input = QString::fromStdString(LoadColourPicture());
  Click(Form1->GreyBox);
  Click(Form1->GreyLinearBox);
  // The command line below names no layout and no dither, so this also pins its defaults for a
  // grey picture: grey4 with the first pixel in the high nibble.
  SaveCodes({Typed("grey4: two pixels a byte, the first in the high nibble"), FileNamed(PathOf("grey.bin"))});
  ASSERT_TRUE(Messages.empty()) << Messages.front();
  EXPECT_EQ(Bytes(PathOf("grey.bin")),
            CliCodes({input, "--grey", "linear", "--codes", QString::fromStdString(PathOf("cli-grey.bin"))},
                     PathOf("cli-grey.bin")));
  // Switches the greying off again, as the demo pattern is compared with a run that has no --grey.
  Click(Form1->GreyBox);

  // The demo pattern, whole, against the same pattern as a file.
  Click(Form1->Button5);
  Click(Form1->Dithers->OrderedButton);
  SaveCodes({Typed("rgbx4444: a 16-bit word a pixel, little-endian"), FileNamed(PathOf("demo.bin"))});
  ASSERT_TRUE(Messages.empty()) << Messages.front();
  const std::string demo = PathOf("demo.bmp");
  // Drawn afresh by FillDemoPicture and written as a BMP, because the command line needs a file to
  // read.
  std::vector<std::uint32_t> pattern(PictureSide * PictureSide);
  FillDemoPicture({pattern.data(), PictureSide, PictureSide, PictureSide});
  WriteBmp(demo, PictureSide, PictureSide, [&](int x, int y) { return pattern[std::size_t(y) * PictureSide + x]; });
  EXPECT_EQ(Bytes(PathOf("demo.bin")),
            CliCodes({QString::fromStdString(demo), "--dither", "ordered", "--layout", "rgbx4444", "--codes",
                      QString::fromStdString(PathOf("cli-demo.bin"))},
                     PathOf("cli-demo.bin")));
}

TEST_F(CodesWindow, NothingIsWrittenWhenADialogIsCancelledOrTheNameIsWrong) {
  // Uses the demo pattern rather than LoadColourPicture, which would leave colour.bmp in the
  // folder and spoil the checks that it is empty.
  Click(Form1->Button5);
  Click(Form1->Button2);
  SaveCodes({Cancelled()});
  SaveCodes({Typed("rgb444: two pixels in three bytes"), Cancelled()});
  // The name ends in .h because only then does a third dialog come up to be cancelled.
  SaveCodes({Typed("rgb444: two pixels in three bytes"), FileNamed(PathOf("prefix.h")), Cancelled()});
  EXPECT_TRUE(Messages.empty());
  EXPECT_TRUE(std::filesystem::is_empty(Folder.path().toStdString()));

  SaveCodes({Typed("rgb444: two pixels in three bytes"), FileNamed(PathOf("codes.txt"))});
  // Comparing the whole list shows that there was exactly one message and that the three cancelled
  // saves added none.
  EXPECT_EQ(Messages, std::vector<std::string>{"Cannot save \"codes.txt\": codes can be saved as .bin, .h or .png"});
  SaveCodes({Typed("rgb444: two pixels in three bytes"), FileNamed(PathOf("bad.h")), Typed("2oled")});
  // The earlier message is still in the list, so only the last one is looked at.
  EXPECT_EQ(Messages.back(), "Cannot save \"bad.h\": the prefix \"2oled\" is no C identifier (letters, digits and _, "
                             "not first a digit)");
  // Refused saves must leave nothing behind either, neither the target nor a temporary file.
  EXPECT_TRUE(std::filesystem::is_empty(Folder.path().toStdString()));
}

}  // namespace
