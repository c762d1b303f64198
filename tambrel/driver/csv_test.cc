// The report's CSV: quoting as RFC 4180 has it, and reading back what was written,
// refusing what was cut off or is malformed.
#include "tambrel/driver/csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tambrel::csv {
namespace {

// Each case is formatted, then parsed with a second record after it, so a line end that parse did
// not consume whole would spoil records[1].
TEST(CsvTest, QuotesWhatNeedsItAndReadsItBack) {
  const struct {
    Record fields;
    std::string line;
  } cases[] = {
      {{"a", "b", ""}, "a,b,\r\n"},
      {{"/m/a,b/bolt.prt"}, "\"/m/a,b/bolt.prt\"\r\n"},
      {{"say \"hi\""}, "\"say \"\"hi\"\"\"\r\n"},
      {{"two\nlines", "cr\rhere"}, "\"two\nlines\",\"cr\rhere\"\r\n"},
      {{""}, "\r\n"},
      {{"ünïcode; semi"}, "ünïcode; semi\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format(c.fields), c.line);
    std::vector<Record> records;
    std::string error;
    ASSERT_TRUE(parse(format(c.fields) + format({"next"}), records, error)) << error;
    // Exactly two records: a line break inside a quoted field, as in "two\nlines", must not start
    // a record of its own.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], c.fields);
    EXPECT_EQ(records[1], Record{"next"});
  }
}

// Each faulty text is checked for its exact message and for how many records parse had already
// appended before returning false.
TEST(CsvTest, RefusesWhatIsCutOffOrMalformed) {
  const struct {
    std::string text;
    std::string error;
    std::size_t complete;  // records read before the fault
  } cases[] = {
      {"a,b\r\nc,d", "line 2: the last record is cut off", 1},
      {"a,b\r\n\"c,d\r\n", "line 2: a quoted field does not end", 1},
      {"a,b\r\nc\"d\r\n", "line 2: a quote inside an unquoted field", 1},
      {"\"a\"b\r\n", "line 1: a field does not end where a comma or line end should follow", 0},
      {"a\nb\r\n", "line 1: a field does not end where a comma or line end should follow", 0},
  };
  for (const auto& c : cases) {
    std::vector<Record> records;
    std::string error;
    EXPECT_FALSE(parse(c.text, records, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_EQ(records.size(), c.complete) << c.text;
  }
  std::vector<Record> records;
  std::string error;
  // Empty text holds no record at all, unlike "\r\n", which parse reads as one record with one
  // empty field.
  EXPECT_TRUE(parse("", records, error));
  EXPECT_TRUE(records.empty());
}

}  // namespace
}  // namespace tambrel::csv
