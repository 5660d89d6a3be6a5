// Streaming Ogg Vorbis decoder: the same steps as DecodeOggVorbis (same
// limits, holes skipped, chained streams cut where the channel count
// changes, an early end padded with silence, more than two channels folded
// to mono), done a packet at a time into a PcmBuffer that is published
// after every packet.
#include "sound/ogg_vorbis_stream.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "sound/ogg_vorbis_io.h"

namespace marl::sound {

namespace {

// Frames asked of ov_read at a time; it returns at most one packet anyway.
constexpr size_t kStepFrames = 4096;

}  // namespace

// The decoding state. It belongs to the stream object; the worker uses it
// until the stream joins it.
struct OggVorbisStream::Decoder {
  std::vector<uint8_t> bytes;
  ogg::MemoryStream stream{};
  OggVorbis_File vf{};
  bool opened = false;
  int channels = 0;      // of the stream
  size_t announced = 0;  // frames, and the buffer's capacity
  size_t at = 0;         // frames decoded
  int holes = 0;
  std::vector<int16_t> scratch;  // a step's samples before folding to mono
  std::shared_ptr<PcmBuffer> buffer;

  ~Decoder() {
    if (opened) ov_clear(&vf);
  }

  int out_channels() const { return channels <= 2 ? channels : 1; }

  // Decodes the next piece into the buffer (unpublished yet). False when
  // the stream has ended, failed, or filled its announced length.
  bool Step() {
    if (at >= announced) return false;
    const size_t room = std::min(announced - at, kStepFrames);
    int16_t* target = channels <= 2 ? buffer->writable() + at * channels : scratch.data();
    int section = 0;
    const long got = ov_read(&vf, reinterpret_cast<char*>(target),
                             static_cast<int>(room * channels * sizeof(int16_t)), 0, 2, 1, &section);
    if (got == 0) return false;
    // A hole in the data (a lost page) is skipped; any other error ends
    // the decode with what we have.
    if (got < 0) return got == OV_HOLE && ++holes < ogg::kMaxHoles;
    // Only the first section's layout is kept (the samples just written lie
    // past what is published and are overwritten by the padding).
    if (ov_info(&vf, section)->channels != channels) return false;
    const size_t frames = static_cast<size_t>(got) / sizeof(int16_t) / channels;
    if (channels > 2) ogg::FoldToMono(scratch.data(), channels, frames, buffer->writable() + at);
    at += frames;
    return true;
  }

  // The end: a stream that ended early keeps its announced length as
  // silence, within the padding limit; then the length is final.
  void Finish() {
    size_t length = at;
    if (announced > at) length = std::min(announced, at + kMaxPaddingBytes / sizeof(int16_t) / channels);
    std::fill(buffer->writable() + at * out_channels(), buffer->writable() + length * out_channels(), 0);
    buffer->Complete(length);
  }
};

std::unique_ptr<OggVorbisStream> OggVorbisStream::Start(std::span<const uint8_t> bytes, uint32_t first_ms) {
  auto d = std::make_unique<Decoder>();
  d->bytes.assign(bytes.begin(), bytes.end());
  d->stream = {d->bytes.data(), d->bytes.size(), 0};
  if (ov_open_callbacks(&d->stream, &d->vf, nullptr, 0, ogg::kMemoryCallbacks) != 0) return nullptr;
  d->opened = true;

  const vorbis_info* vi = ov_info(&d->vf, -1);
  if (!vi || vi->channels < 1 || vi->rate < kMinRate || vi->rate > kMaxRate) return nullptr;
  d->channels = vi->channels;
  const int rate = static_cast<int>(vi->rate);
  const ogg_int64_t total = ov_pcm_total(&d->vf, -1);
  if (total <= 0) return nullptr;
  const size_t limit = kMaxPcmBytes / sizeof(int16_t) / d->channels;  // frames
  const size_t announced = std::min(static_cast<uint64_t>(total), static_cast<uint64_t>(limit));
  if (announced > ogg::PlausibleSamples(bytes.size(), d->channels) / d->channels) return nullptr;

  d->announced = announced;
  if (d->channels > 2) d->scratch.resize(kStepFrames * d->channels);
  d->buffer = std::make_shared<PcmBuffer>(d->out_channels(), rate, announced);

  // The first part here, so the mixer has sound for its first buffers.
  const size_t first = static_cast<size_t>(uint64_t{first_ms} * rate / 1000);
  bool more = true;
  while (more && d->at < first) more = d->Step();
  d->buffer->Publish(d->at);

  std::shared_ptr<const PcmBuffer> buffer = d->buffer;
  std::unique_ptr<OggVorbisStream> s(new OggVorbisStream(std::move(d), std::move(buffer)));
  if (!more) {
    s->decoder_->Finish();
    return s;
  }
  try {
    s->worker_ = std::thread(&OggVorbisStream::Run, s.get());
  } catch (const std::system_error&) {
    // No thread to be had: the rest is decoded here, as a whole decode would.
    s->Run();
  }
  return s;
}

OggVorbisStream::OggVorbisStream(std::unique_ptr<Decoder> decoder, std::shared_ptr<const PcmBuffer> buffer)
    : decoder_(std::move(decoder)), buffer_(std::move(buffer)) {}

OggVorbisStream::~OggVorbisStream() {
  cancel_.store(true, std::memory_order_relaxed);
  if (worker_.joinable()) worker_.join();
}

void OggVorbisStream::Run() {
  Decoder& d = *decoder_;
  while (!cancel_.load(std::memory_order_relaxed)) {
    if (!d.Step()) {
      d.Finish();
      return;
    }
    d.buffer->Publish(d.at);
  }
  // Stopped: what decoded is all there is, so a reader waiting for more
  // is released.
  d.buffer->Complete(d.at);
}

}  // namespace marl::sound
