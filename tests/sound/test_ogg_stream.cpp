// The streaming Ogg Vorbis decoder against the whole decoder: the same
// samples bit for bit, however the work is split between the caller and
// the worker, for whole, cut and forged files; and a stream stopped at any
// moment leaves a valid buffer behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>

#include "sound/ogg_vorbis.h"
#include "sound/ogg_vorbis_stream.h"
#include "sound_test_util.h"

namespace marl::sound {
namespace {

std::vector<uint8_t> Fixture(const std::string& name) {
  return test::ReadFileBytes(std::string(MARL_SOURCE_DIR) + "/tests/data/audio/" + name);
}

// Runs a stream to its end and checks it against the whole decode.
void ExpectSameAsWhole(const std::vector<uint8_t>& bytes, uint32_t first_ms) {
  PcmSound whole;
  const bool decodes = DecodeOggVorbis(bytes, &whole);
  auto stream = OggVorbisStream::Start(bytes, first_ms);
  if (!decodes) {
    EXPECT_EQ(stream, nullptr);
    return;
  }
  ASSERT_NE(stream, nullptr);
  const PcmBuffer& b = *stream->buffer();
  const PcmBuffer::Progress p = b.WaitFor(SIZE_MAX);
  ASSERT_TRUE(p.complete);
  EXPECT_EQ(b.channels(), whole.channels);
  EXPECT_EQ(b.rate(), whole.rate);
  ASSERT_EQ(p.frames, whole.frames());
  EXPECT_LE(p.frames, b.capacity());
  EXPECT_EQ(std::memcmp(b.samples(), whole.samples.data(), whole.samples.size() * sizeof(int16_t)), 0);
}

TEST(OggVorbisStream, SameSamplesAsTheWholeDecodeHoweverTheWorkIsSplit) {
  // Lengths from a quarter second to three seconds, mono, stereo and six
  // channels, and a first part of nothing, one millisecond, a second (the
  // channels' setting) and everything.
  for (const char* name : {"tone_mono.ogg", "tone_stereo.ogg", "stream_mono_1s.ogg", "stream_stereo_3s.ogg",
                           "stream_6ch.ogg"}) {
    const std::vector<uint8_t> bytes = Fixture(name);
    ASSERT_FALSE(bytes.empty()) << name;
    for (uint32_t first_ms : {0u, 1u, 1000u, 100000u}) {
      SCOPED_TRACE(std::string(name) + " first " + std::to_string(first_ms) + " ms");
      ExpectSameAsWhole(bytes, first_ms);
    }
  }
}

TEST(OggVorbisStream, FilesCutMidPacketPadLikeTheWholeDecode) {
  const std::vector<uint8_t> ogg = Fixture("stream_stereo_3s.ogg");
  // Cuts inside the audio packets (the stream ends early and the rest of
  // the announced length is silence), in the headers, and near the end.
  for (size_t cut : {ogg.size() * 2 / 5, ogg.size() * 7 / 10, ogg.size() - 7, size_t{3000}, size_t{200}}) {
    for (uint32_t first_ms : {0u, 1000u}) {
      SCOPED_TRACE("cut at " + std::to_string(cut) + ", first " + std::to_string(first_ms) + " ms");
      ExpectSameAsWhole(std::vector<uint8_t>(ogg.begin(), ogg.begin() + cut), first_ms);
    }
  }
}

// The Ogg page checksum (CRC-32, polynomial 0x04C11DB7, not reflected).
uint32_t OggCrc(const uint8_t* p, size_t n) {
  uint32_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= uint32_t{p[i]} << 24;
    for (int k = 0; k < 8; ++k) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

// The file with its last page's granule position (the announced length)
// replaced, and the page's checksum made right again.
std::vector<uint8_t> WithLength(std::vector<uint8_t> ogg, uint64_t granule) {
  size_t page = ogg.size() - 4;
  while (page > 0 && std::memcmp(&ogg[page], "OggS", 4) != 0) --page;
  for (int i = 0; i < 8; ++i) ogg[page + 6 + i] = static_cast<uint8_t>(granule >> (8 * i));
  std::memset(&ogg[page + 22], 0, 4);
  const uint32_t crc = OggCrc(&ogg[page], ogg.size() - page);
  for (int i = 0; i < 4; ++i) ogg[page + 22 + i] = static_cast<uint8_t>(crc >> (8 * i));
  return ogg;
}

TEST(OggVorbisStream, ForgedLengthsStayBounded) {
  const std::vector<uint8_t> ogg = Fixture("stream_stereo_3s.ogg");
  PcmSound real;
  ASSERT_TRUE(DecodeOggVorbis(ogg, &real));
  ASSERT_EQ(real.frames(), 132300u);

  // A little longer than the data: the stream ends early and pads, as the
  // whole decode does.
  ExpectSameAsWhole(WithLength(ogg, 150000), 1000);

  // Four billion frames, or the most a granule can say, from a 27 KB file:
  // not streamed (no buffer of that size is ever made); the whole decoder
  // keeps its own bounds.
  for (uint64_t forged : {uint64_t{1} << 32, (uint64_t{1} << 63) - 1}) {
    EXPECT_EQ(OggVorbisStream::Start(WithLength(ogg, forged), 1000), nullptr);
    PcmSound whole;
    ASSERT_TRUE(DecodeOggVorbis(WithLength(ogg, forged), &whole));
    // (The last packet is no longer trimmed to the length: up to a block more.)
    EXPECT_LE(whole.frames(), real.frames() + 2048 + kMaxPaddingBytes / 4);
  }

  // Shorter than the data: the buffer the mixer reads is never grown, so
  // the stream is cut at the announced length (or shorter, where the
  // decoder library itself trims the last packet), and what it holds is
  // what the whole decode has there.
  for (uint64_t forged : {uint64_t{100000}, uint64_t{1000}}) {
    SCOPED_TRACE(forged);
    const std::vector<uint8_t> bytes = WithLength(ogg, forged);
    PcmSound whole;
    ASSERT_TRUE(DecodeOggVorbis(bytes, &whole));
    auto stream = OggVorbisStream::Start(bytes, 0);
    ASSERT_NE(stream, nullptr);
    const PcmBuffer::Progress p = stream->buffer()->WaitFor(SIZE_MAX);
    ASSERT_TRUE(p.complete);
    EXPECT_LE(p.frames, forged);
    ASSERT_LE(p.frames, whole.frames());
    EXPECT_EQ(std::memcmp(stream->buffer()->samples(), whole.samples.data(), p.frames * 4), 0);
  }
}

TEST(OggVorbisStream, ReadersSeeOnlyFinishedFramesWhileTheWorkerDecodes) {
  const std::vector<uint8_t> ogg = Fixture("stream_stereo_3s.ogg");
  PcmSound whole;
  ASSERT_TRUE(DecodeOggVorbis(ogg, &whole));
  for (int run = 0; run < 20; ++run) {
    auto stream = OggVorbisStream::Start(ogg, 0);
    ASSERT_NE(stream, nullptr);
    std::shared_ptr<const PcmBuffer> b = stream->buffer();
    // A reader polling as the mixer does: the count only grows, and every
    // frame below it already holds its final value.
    size_t seen = 0;
    for (;;) {
      const PcmBuffer::Progress p = b->progress();
      ASSERT_GE(p.frames, seen);
      ASSERT_EQ(std::memcmp(b->samples() + seen * 2, whole.samples.data() + seen * 2, (p.frames - seen) * 4), 0)
          << "run " << run << " frames " << seen << ".." << p.frames;
      seen = p.frames;
      if (p.complete) break;
      std::this_thread::yield();
    }
    EXPECT_EQ(seen, whole.frames());
  }
}

TEST(OggVorbisStream, StoppingAtAnyMomentLeavesAValidCompleteBuffer) {
  const std::vector<uint8_t> ogg = Fixture("stream_stereo_3s.ogg");
  PcmSound whole;
  ASSERT_TRUE(DecodeOggVorbis(ogg, &whole));
  const uint32_t seed = 20261216;
  std::mt19937 random(seed);
  for (int run = 0; run < 150; ++run) {
    auto stream = OggVorbisStream::Start(ogg, random() % 3 == 0 ? 0 : 50);
    ASSERT_NE(stream, nullptr) << "seed " << seed;
    std::shared_ptr<const PcmBuffer> kept = stream->buffer();
    const int spins = static_cast<int>(random() % 1000);
    for (int i = 0; i < spins; ++i) std::this_thread::yield();
    stream.reset();
    // The buffer outlives its decoder; it is complete (nothing waits for
    // it forever) and holds the start of the sound.
    const PcmBuffer::Progress p = kept->WaitFor(SIZE_MAX);
    ASSERT_TRUE(p.complete) << "seed " << seed << " run " << run;
    ASSERT_LE(p.frames, whole.frames());
    ASSERT_EQ(std::memcmp(kept->samples(), whole.samples.data(), p.frames * 4), 0) << "seed " << seed;
  }
}

}  // namespace
}  // namespace marl::sound
