// The one table of refusal sentences: every refusal has one sentence of its
// own, and its values fill its holes in order.
#include "base/Refusals.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(Refusals, EverySentenceIsItsOwnAndWordedOnce) {
  std::set<std::string_view> seen;
  for (const RefusalRow& row : RefusalTable) {
    EXPECT_FALSE(row.sentence.empty()) << static_cast<int>(row.refusal);
    EXPECT_TRUE(seen.insert(row.sentence).second) << "twice: " << row.sentence;
    // A message is one line, and its file name comes before it.
    EXPECT_EQ(row.sentence.find('\n'), std::string_view::npos) << row.sentence;
    EXPECT_NE(row.sentence.back(), '.') << row.sentence;
    EXPECT_NE(row.sentence.front(), ' ') << row.sentence;
  }
}

TEST(Refusals, ValuesFillTheHolesInOrder) {
  EXPECT_EQ(Sentence<Refusal::HeightZero>(), "height is zero");
  EXPECT_EQ(Sentence<Refusal::ProfileTooLarge>(4u), "the embedded colour profile is larger "
                                                     "than the 4 MiB accepted");
  EXPECT_EQ(Sentence<Refusal::ProfileOfSizeTooLarge>(std::uint64_t{5242880}, 4),
            "the embedded colour profile of 5242880 bytes is larger than the 4 MiB accepted");
  // Negative numbers, text of every kind, and holes at either end.
  EXPECT_EQ(Sentence<Refusal::HeightBeyondSide>(-40000, 32768),
            "height -40000 is beyond 32768 pixels");
  EXPECT_EQ(Sentence<Refusal::BmpMaskOverlaps>(std::string("red"), "0xFF"),
            "red mask 0xFF overlaps another");
  EXPECT_EQ(Sentence<Refusal::ProfileSpaceColours>(std::string_view("Lab")), "Lab colours");
  // A value holding "{}" is taken as it is, not filled again.
  EXPECT_EQ(Sentence<Refusal::BmpRleBeyondRowEnd>("{}", 7), "{} beyond the end of row 7");
}

TEST(Refusals, HolesAreCounted) {
  EXPECT_EQ(HolesOf(Refusal::HeightZero), 0u);
  EXPECT_EQ(HolesOf(Refusal::AnimationTooLarge), 4u);
  EXPECT_EQ(SentenceOf(Refusal::NotAFormat), "not a {} file");
}
