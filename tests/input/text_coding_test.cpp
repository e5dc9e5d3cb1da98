// Byte-order marks, UTF-16 and given encodings: lines compared as the characters they hold,
// written back exactly as they stood.

#include "compression.h"
#include "input/encoding_label.h"
#include "input/input_file.h"
#include "input/text_input.h"
#include "platform/posix/locale_text.h"
#include "run/filter_run.h"
#include "run/output_file.h"
#include "run_helpers.h"
#include "search/case_folding.h"
#include "test_support.h"
#include "text/text_form.h"
#include "text/utf16.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace sievix::filter {
namespace {

using testing::ReadFile;
using testing::ScopedLocale;
using testing::TempFolder;
using testing::WriteFile;

ConditionSet Row(ConditionOperator op, std::string operand, bool caseSensitive = false) {
  ConditionSet set;
  set.rows[0] = {op, std::move(operand)};
  set.caseSensitive = caseSensitive;
  return set;
}

struct Marked {
  const char* what;
  const char* encoding;  // for the converter; nullptr for UTF-8
  std::string mark;
};

const Marked kMarkedForms[] = {
    {"UTF-8 with a mark", nullptr, "\xef\xbb\xbf"},
    {"UTF-16LE", "UTF-16LE", "\xff\xfe"},
    {"UTF-16BE", "UTF-16BE", "\xfe\xff"},
};

std::string InForm(const Marked& form, const std::string& utf8) {
  return form.mark +
         (form.encoding != nullptr ? testing::Encoded(utf8, "UTF-8", form.encoding) : utf8);
}

// A marked file counts as its UTF-8 twin does, under every condition, and its kept lines are
// the twin's, written in the file's own form, mark first.
TEST(MarkedText, CountsAsItsUtf8TwinAndWritesItsOwnForm) {
  const ScopedLocale locale("C.UTF-8");
  ASSERT_TRUE(locale.Active());
  TempFolder folder;
  const std::vector<std::string> lines = {
      "Caf\xc3\xa9 \xc3\x89T\xc3\x89",     // Café ÉTÉ, the header
      "error: na\xc3\xafve",               // naïve
      "\xf0\x9f\x98\x80 ERROR happy",      // an emoji, a pair of surrogates in UTF-16
      "\xce\xa3\xce\xaf\xcf\x83\xcf\x85",  // Greek
      "",
      "caf\xc3\xa9 \xc3\xa9t\xc3\xa9 fine",
  };
  const ConditionSet conditions[] = {
      Row(ConditionOperator::Contain, "error"),
      Row(ConditionOperator::Contain, "\xc3\xa9t\xc3\xa9"),  // été, compared line by line
      Row(ConditionOperator::Equal, "caf\xc3\xa9 \xc3\xa9t\xc3\xa9"),  // the header, line 1
      Row(ConditionOperator::DoNotContain, "\xf0\x9f\x98\x80", true),
      Row(ConditionOperator::DoNotEqual, "never"),
  };
  for (const char* lineEnd : {"\n", "\r\n"}) {
    std::string twin;
    for (const std::string& line : lines)
      twin += line + lineEnd;
    for (const ConditionSet& condition : conditions) {
      const Outcome expected = Filtered(folder, twin, condition);
      for (const Marked& form : kMarkedForms) {
        for (const std::size_t readSize : {kDefaultReadSize, std::size_t{3}}) {
          LineReading reading;
          reading.readSize = readSize;
          const Outcome outcome = Filtered(folder, InForm(form, twin), condition, reading);
          const std::string what = std::string(form.what) + ", operand " +
                                   condition.rows[0].operand + ", reads of " +
                                   std::to_string(readSize);
          EXPECT_EQ(outcome.counts.kept, expected.counts.kept) << what;
          EXPECT_EQ(outcome.counts.removed, expected.counts.removed) << what;
          EXPECT_EQ(outcome.output, InForm(form, expected.output)) << what;
        }
      }
    }
  }
}

// Case is folded as in UTF-8 text whatever the locale: é meets É in the C locale too.
TEST(MarkedText, FoldsCaseAsUnicodeInAnyLocale) {
  const ScopedLocale locale("C");
  TempFolder folder;
  for (const Marked& form : kMarkedForms) {
    const Outcome outcome = Filtered(folder, InForm(form, "\xc3\x89T\xc3\x89\nhiver\n"),
                                     Row(ConditionOperator::Contain, "\xc3\xa9t\xc3\xa9"));
    EXPECT_EQ(outcome.counts.kept, 1) << form.what;
  }
}

TEST(MarkedText, TheOutputIsMarkedWhenNoLineIsKept) {
  TempFolder folder;
  for (const Marked& form : kMarkedForms) {
    const Outcome outcome =
        Filtered(folder, InForm(form, "a\r\nb\r\n"), Row(ConditionOperator::Contain, "z"));
    EXPECT_EQ(outcome.output, form.mark) << form.what;
  }
}

// Told to take the bytes as they are, the mark is part of line 1.
TEST(MarkedText, WithoutDecodingTheMarkIsPartOfTheFirstLine) {
  TempFolder folder;
  InputDecoding none;
  none.encoding = EncodingChoice::None;
  const Outcome outcome = Filtered(folder, "\xef\xbb\xbfid,name\nid,x\n",
                                   Row(ConditionOperator::Equal, "id,name"), {}, none);
  EXPECT_EQ(outcome.counts.kept, 0);
  const Outcome decoded =
      Filtered(folder, "\xef\xbb\xbfid,name\nid,x\n", Row(ConditionOperator::Equal, "id,name"));
  EXPECT_EQ(decoded.output, "\xef\xbb\xbfid,name\n");
}

// Random UTF-16 code units, lone surrogates and pairs, NUL and CR among them, in lines that end
// in LF: every kept line comes back byte for byte, with any read size.
TEST(MarkedText, Utf16CodeUnitsRoundTripByteForByte) {
  TempFolder folder;
  std::mt19937 random(2026);
  const std::uint16_t notable[] = {0x0000, 0x000D, 0x00E9, 0xD800, 0xDBFF, 0xDC00,
                                   0xDFFF, 0xFEFF, 0xFFFF, 0x0130, 0x20AC};
  for (int round = 0; round < 40; ++round) {
    const bool bigEndian = round % 2 == 1;
    std::string input = bigEndian ? "\xfe\xff" : "\xff\xfe";
    const int lines = 1 + static_cast<int>(random() % 20);
    for (int line = 0; line < lines; ++line) {
      const int units = static_cast<int>(random() % 12);
      for (int i = 0; i <= units; ++i) {
        std::uint16_t unit = random() % 3 == 0 ? notable[random() % std::size(notable)]
                                               : static_cast<std::uint16_t>(random() % 0x10000);
        // Lines end in LF alone, so that the output's line ends are the input's.
        if (i == units)
          unit = 0x000A;
        else if (unit == 0x000A || (i + 1 == units && unit == 0x000D))
          unit = 'a';
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        input += bigEndian ? std::string{high, low} : std::string{low, high};
      }
    }
    LineReading reading;
    reading.lineEnds = LineEnds::Lf;
    reading.readSize = 1 + random() % 9;
    const Outcome outcome =
        Filtered(folder, input, Row(ConditionOperator::DoNotEqual, "\x01"), reading);
    EXPECT_EQ(outcome.output, input) << "round " << round;
  }
}

// The form found at the head of a file serves a reader that starts elsewhere in it: no mark is
// looked for there, and the text is decoded as at the head.
TEST(MarkedText, AReaderElsewhereTakesTheFormFoundAtTheHead) {
  TempFolder folder;
  const std::string input = "\xfe\xff" + testing::Encoded("first\nsecond\n", "UTF-8", "UTF-16BE");
  WriteFile(folder.File("in"), input);
  InputFile head = InputFile::Open(folder.File("in"));
  const TextForm form = TextInput::Open(head).Form();
  EXPECT_EQ(form.coding, TextCoding::Utf16Be);
  EXPECT_TRUE(form.marked);

  InputFile elsewhere = InputFile::Open(folder.File("in"));
  // Past the mark and "first\n".
  TextInput text = TextInput::OfRange(elsewhere, form, {14, input.size()});
  std::string read(64, '\0');
  read.resize(text.Read(read.data(), read.size()));
  EXPECT_EQ(read, "second\n");
  EXPECT_FALSE(text.PlainText());
}

// An odd byte at the end of UTF-16 text is no character: it stays, as it was, the last byte.
TEST(MarkedText, AnOddLastByteOfUtf16StaysAsItWas) {
  TempFolder folder;
  const std::string input = std::string(
                                "\xff\xfe"
                                "a\0\n\0b\0",
                                8) +
                            "\x7f";
  const Outcome all = Filtered(folder, input, Row(ConditionOperator::DoNotEqual, "x"));
  EXPECT_EQ(all.output, input);
  EXPECT_EQ(all.counts.kept, 2);
  const Outcome first = Filtered(folder, input, Row(ConditionOperator::Equal, "a"));
  EXPECT_EQ(first.output, std::string("\xff\xfe"
                                      "a\0\n\0",
                                      6));
}

// The converter's halves at every cut: decoding in pieces gives what decoding at once does, and
// encoding gives the code units back.
TEST(Utf16Coding, DecodesInAnyPiecesAndEncodesBack) {
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::string units;
    const std::size_t length = random() % 80;
    for (std::size_t i = 0; i < length; ++i)
      units += static_cast<char>(random() % 4 == 0 ? 0xD8 + random() % 8 : random() % 256);
    for (const bool bigEndian : {false, true}) {
      std::string whole(4 * units.size() + 8, '\0');
      const Converted once =
          DecodeUtf16(units.data(), units.size(), bigEndian, true, whole.data(), whole.size());
      ASSERT_EQ(once.read, units.size());
      whole.resize(once.written);

      std::string pieces;
      std::size_t at = 0;
      std::size_t held = 0;
      while (at < units.size() || held < units.size()) {
        held = std::min(units.size(), held + 1 + random() % 7);
        char out[16];
        const bool final = held == units.size();
        const Converted step =
            DecodeUtf16(units.data() + at, held - at, bigEndian, final, out, 4 + random() % 12);
        pieces.append(out, step.written);
        at += step.read;
        if (final && at == units.size())
          break;
      }
      EXPECT_EQ(pieces, whole) << "round " << round;

      std::string back;
      EncodeUtf16(whole, bigEndian, back);
      EXPECT_EQ(back, units) << "round " << round;
    }
  }
}

// A single-byte encoding given by name: lines compared by its characters, operands converted to
// it, the bytes written as they were.
TEST(GivenEncoding, ASingleByteEncodingIsComparedByItsCharacters) {
  const ScopedLocale locale("C.UTF-8");
  ASSERT_TRUE(locale.Active());
  TempFolder folder;
  const std::optional<InputDecoding> windows = EncodingFromLabel("windows-1252");
  ASSERT_TRUE(windows);
  const std::string input = "Caf\xe9\r\n\xc9T\xc9 \x80\r\nhiver\r\n";  // Café, ÉTÉ €
  const Outcome accents =
      Filtered(folder, input, Row(ConditionOperator::Contain, "\xc3\xa9"), {}, *windows);
  EXPECT_EQ(accents.output, "Caf\xe9\r\n\xc9T\xc9 \x80\r\n");
  const Outcome euro =
      Filtered(folder, input, Row(ConditionOperator::Contain, "\xe2\x82\xac"), {}, *windows);
  EXPECT_EQ(euro.counts.kept, 1);

  // Ł is not among windows-1252's characters.
  WriteFile(folder.File("in"), input);
  InputFile in = InputFile::Open(folder.File("in"));
  OutputFile out = OutputFile::Create(folder.File("out"), ExistingOutput::Replace, in);
  CountingProgress progress;
  try {
    RunFilterOnFiles(in, out, Row(ConditionOperator::Contain, "\xc5\x81"), progress, {}, *windows);
    ADD_FAILURE() << "no error";
  } catch (const UnusableOperand& error) {
    EXPECT_EQ(error.Kind(), FilterErrorKind::UnusableOperand);
    EXPECT_EQ(error.Row(), 0u);
    EXPECT_EQ(error.EncodingName(), "WINDOWS-1252");
  }
}

// Conditions given in a single-byte locale are converted to UTF-8 for UTF-8 text.
TEST(GivenEncoding, OperandsOfASingleByteLocaleMeetUtf8Text) {
  const ScopedLocale latin1("en_US.ISO-8859-1");
  if (!latin1.Active())
    GTEST_SKIP() << "en_US.ISO-8859-1 is not installed";
  TempFolder folder;
  const Outcome outcome = Filtered(folder,
                                   "\xef\xbb\xbf"
                                   "caf\xc3\xa9\nthe\n",
                                   Row(ConditionOperator::Contain, "\xc9"));
  EXPECT_EQ(outcome.output,
            "\xef\xbb\xbf"
            "caf\xc3\xa9\n");
}

TEST(GivenEncoding, LabelsTheProgramTakes) {
  const std::pair<const char*, std::optional<TextCoding>> cases[] = {
      {"utf-8", TextCoding::Utf8},
      {"UTF8", TextCoding::Utf8},
      {"utf-16le", TextCoding::Utf16Le},
      {"UTF-16BE", TextCoding::Utf16Be},
      {"iso-8859-15", TextCoding::SingleByte},
      {"windows-1252", TextCoding::SingleByte},
      {"latin1", TextCoding::SingleByte},
      {"auto", TextCoding::Bytes},
      {"none", TextCoding::Bytes},
      {"shift_jis", std::nullopt},  // more than a byte
      {"utf-16", std::nullopt},
      {"ibm037", std::nullopt},  // ASCII elsewhere
      {"no-such-encoding", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [label, coding] : cases) {
    const std::optional<InputDecoding> decoding = EncodingFromLabel(label);
    ASSERT_EQ(decoding.has_value(), coding.has_value()) << label;
    if (decoding) {
      EXPECT_EQ(decoding->givenCoding, *coding) << label;
    }
  }
}

TEST(GivenEncoding, UpperCaseOfASingleByteEncoding) {
  const std::array<unsigned char, 256> table = SingleByteUpperCase("ISO-8859-15");
  EXPECT_EQ(table[0xE9], 0xC9);  // é, É
  EXPECT_EQ(table[0xBD], 0xBC);  // œ, Œ: not where ISO-8859-1 has them
  EXPECT_EQ(table[0xFF], 0xBE);  // ÿ, Ÿ
  EXPECT_EQ(table['a'], 'A');
  EXPECT_EQ(table[0xDF], 0xDF);  // ß has no upper case of its own
}

// A marked file on several threads: the mark is not part of the first chunk's line, and the
// output is the same as on one.
TEST(MarkedText, OnSeveralThreadsAsOnOne) {
  const ScopedLocale locale("C.UTF-8");
  TempFolder folder;
  std::string text = "\xef\xbb\xbf";
  for (int i = 0; i < 3000; ++i)
    text += (i % 5 == 0 ? "\xc3\xa9t\xc3\xa9 " : "hiver ") + std::to_string(i) + "\r\n";
  LineReading one;
  one.parallelFrom = 0;
  LineReading several;
  several.parallelFrom = 1;
  several.chunkSize = 97;
  several.threads = 2;
  const ConditionSet condition = Row(ConditionOperator::Contain, "\xc3\x89T\xc3\x89");
  const Outcome expected = Filtered(folder, text, condition, one);
  EXPECT_EQ(expected.counts.kept, 600);
  EXPECT_EQ(Filtered(folder, text, condition, several).output, expected.output);
  EXPECT_EQ(Filtered(folder, text, Row(ConditionOperator::Equal, "\xc3\xa9t\xc3\xa9 0"), several)
                .counts.kept,
            1);
}

}  // namespace
}  // namespace sievix::filter
