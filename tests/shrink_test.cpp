// A source that shrinks after it was opened, as when another program is
// still writing or truncating it: refused, never read past its end.
#include <gtest/gtest.h>
#include <unistd.h>

#include "cli/Pictures.h"
#include "support/Scratch.h"

namespace {

const std::string kFixtures = PANELCONV_TEST_DATA "/fixtures/";

TEST(ShrinkingSource, IsRefusedWhereverItIsCut) {
  ScratchDir dir;
  for (const char* name : {"rgb24.bmp", "rle8.bmp", "large.bmp", "rgb24.png", "deep16.png"}) {
    const std::string bytes = ReadFile(kFixtures + name);
    for (std::size_t keep : {std::size_t{0}, std::size_t{10}, std::size_t{60}, bytes.size() / 2,
                             bytes.size() - 3}) {  // a missing last padding is tolerated
      SCOPED_TRACE(std::string(name) + " cut to " + std::to_string(keep));
      WriteFile(dir / "source", bytes);
      TInputFile in = TInputFile::Open(dir / "source");  // its length is known now
      ASSERT_EQ(truncate((dir / "source").c_str(), static_cast<off_t>(keep)), 0);
      try {
        ReadPicture(in);
        ADD_FAILURE() << "read a file that shrank";
      } catch (const EReadError& e) {
        EXPECT_EQ(e.FileName, dir / "source");
        EXPECT_FALSE(e.Reason.empty());
      }
    }
  }
}

}  // namespace
