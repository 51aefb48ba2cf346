// Packing for the hand-over ledger: what goes in comes out byte for byte, and
// a frame that is damaged, cut, or not the content stored beside it is
// refused rather than handed out.
#include "data/ledger/PackedBytes.h"

#include <gtest/gtest.h>

#include <string>

#include "config/Errors.h"
#include "data/TestDatabase.h"

namespace gateway {
namespace {

using testing_data::Failure;

// Returns `times` runs of the byte values 0 to 255 in order, which is 256 × times bytes. Zero and
// high bytes are included.
std::string EveryByteRepeated(size_t times) {
  std::string bytes;
  for (size_t i = 0; i < times; ++i) {
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  }
  return bytes;
}

TEST(PackedBytes, WhatGoesInComesOutByteForByte) {
  const std::string xml_like = [] {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Service><Data><DataSet>";
    for (int i = 0; i < 20000; ++i) text += "<Row Data=\"3301;2023010300" + std::to_string(i) + ";应税\"/>";
    return text + "</DataSet></Data><Status>0</Status></Service>";
  }();
  // The cases are empty input, one byte, raw binary and a large repetitive XML text. Unpack takes
  // the frame with the size and digest stored beside it, plus a label used in its error messages.
  for (const std::string& bytes : {std::string(), std::string("x"), EveryByteRepeated(3), xml_like}) {
    const PackedBytes packed = Pack(bytes);
    EXPECT_EQ(packed.Size, static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(packed.Sha256, Sha256Hex(bytes));
    EXPECT_EQ(Unpack(packed.Frame, packed.Size, packed.Sha256, "the response"), bytes);
  }
  // A response shrinks: what the ledger keeps is a fraction of it.
  EXPECT_LT(Pack(xml_like).Frame.size() * 5, xml_like.size());
}

TEST(PackedBytes, TheDigestIsSha256AsSha256sumPrintsIt) {
  // The digest is lowercase hex, 64 characters long.
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(PackedBytes, ADamagedCopyIsRefused) {
  // 40 runs give 10240 bytes.
  const std::string bytes = EveryByteRepeated(40);
  const PackedBytes packed = Pack(bytes);
  struct Case {
    const char* name;
    std::string frame;
    int64_t size;
    std::string sha256;
    const char* says;
  };
  std::string flipped = packed.Frame;
  // XOR with 0x20 flips one bit of the middle byte.
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x20);
  // A changed byte or a frame short by 9 bytes fails inside decompression. Text that is no frame
  // says so. A whole, intact frame is still checked against the stored size and digest, so being
  // off by one byte or having another digest each fails with its own wording.
  const Case cases[] = {
      {"a byte of the frame changed", flipped, packed.Size, packed.Sha256, "damaged"},
      {"the frame cut short", packed.Frame.substr(0, packed.Frame.size() - 9), packed.Size,
       packed.Sha256, "damaged"},
      {"no frame at all", "not a frame", packed.Size, packed.Sha256, "not a whole compressed frame"},
      {"another size stored", packed.Frame, packed.Size + 1, packed.Sha256, "bytes where"},
      {"another digest stored", packed.Frame, packed.Size, Sha256Hex("other"), "SHA-256"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string message = Failure<EDatabaseError>([&] {
                                  Unpack(c.frame, c.size, c.sha256, "the response of entry 7");
                                }).Message();
    // Every message starts with the caller's label followed by "is damaged", so the label names
    // which stored item failed.
    EXPECT_NE(message.find("the response of entry 7 is damaged"), std::string::npos) << message;
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace gateway
