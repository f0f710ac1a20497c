// audioview: draws a sound as a PNG (waveform on top, spectrogram below) so
// generated effects and music can be checked by eye.
//
//   audioview IN.(ogg|wav) OUT.png [width]
//
// The spectrogram's frequency axis is logarithmic from 50 Hz to half the
// sample rate; brightness covers 70 dB.
#include <png.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>
#include "tools/Usage.h"

namespace {

// Decoded audio with its channels averaged to one sample per frame, roughly -1 to 1. A rate still
// at 0 after reading makes main reject the input.
struct Sound {
  int rate = 0;
  std::vector<float> mono;
};

bool ReadOgg(const std::string& path, Sound& s) {
  OggVorbis_File vf;
  if (ov_fopen(path.c_str(), &vf) != 0) return false;
  vorbis_info* vi = ov_info(&vf, -1);
  s.rate = (int)vi->rate;
  int ch = vi->channels;
  std::vector<short> buf(4096 * ch);
  int section = 0;
  for (;;) {
    long got = ov_read(&vf, reinterpret_cast<char*>(buf.data()), (int)(buf.size() * 2), 0, 2, 1, &section);
    // A hole is a gap in the stream that decoding can get past; zero or another negative code ends
    // the loop and keeps what was decoded.
    if (got == OV_HOLE) continue;
    if (got <= 0) break;
    // ov_read counts bytes: 4096 bytes of 16-bit stereo are 1024 frames.
    long frames = got / 2 / ch;
    for (long i = 0; i < frames; ++i) {
      float v = 0;
      for (int c = 0; c < ch; ++c) v += buf[i * ch + c] / 32768.0f;
      s.mono.push_back(v / ch);
    }
  }
  ov_clear(&vf);
  return true;
}

// Loads the whole file and walks its chunks until the data chunk, using the format read on the
// way. If data comes first, the rate is still 0 and main refuses the file.
bool ReadWav(const std::string& path, Sound& s) {
  std::ifstream f(path, std::ios::binary);
  std::vector<unsigned char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0) return false;
  auto u16 = [&](size_t o) { return (unsigned)b[o] | ((unsigned)b[o + 1] << 8); };
  auto u32 = [&](size_t o) { return u16(o) | (u16(o + 2) << 16); };
  int ch = 1, bits = 16;
  size_t pos = 12;
  while (pos + 8 <= b.size()) {
    unsigned len = u32(pos + 4);
    if (std::memcmp(&b[pos], "fmt ", 4) == 0) {
      ch = (int)u16(pos + 10);
      s.rate = (int)u32(pos + 12);
      bits = (int)u16(pos + 22);
    } else if (std::memcmp(&b[pos], "data", 4) == 0) {
      if (bits != 16) return false;
      // The length is capped to the bytes really present, then cut to whole frames: 4002 bytes of
      // stereo give 1000.
      size_t n = std::min<size_t>(len, b.size() - pos - 8) / 2 / ch;
      for (size_t i = 0; i < n; ++i) {
        float v = 0;
        // The cast to short restores the sign: 65535 becomes -1.
        for (int c = 0; c < ch; ++c) v += (short)u16(pos + 8 + (i * ch + c) * 2) / 32768.0f;
        s.mono.push_back(v / ch);
      }
      return true;
    }
    // Chunks are padded to an even length, so one of 5 bytes advances 8 + 5 + 1 = 14.
    pos += 8 + len + (len & 1);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const char* usage = "usage: audioview IN.(ogg|wav) OUT.png [width]\n"
                      "  draws the waveform and spectrogram of a sound into a PNG\n";
  if (int status = bt::tools::CheckUsage(argc, argv, 3, usage); status >= 0) return status;
  std::string in = argv[1];
  Sound s;
  // Only a lower-case .ogg ending selects the Ogg reader; any other name is tried as WAV.
  bool ok = in.size() > 4 && in.substr(in.size() - 4) == ".ogg" ? ReadOgg(in, s) : ReadWav(in, s);
  if (!ok || s.mono.empty() || s.rate <= 0) {
    std::cerr << "audioview: cannot read " << in << "\n";
    return 1;
  }
  // A width that is not a number parses as 0 and so becomes 64.
  const int W = argc > 3 ? std::max(64, std::atoi(argv[3])) : 800, waveH = 120, specH = 240, H = waveH + specH;
  std::vector<unsigned char> img((size_t)W * H * 3, 0);
  auto px = [&](int x, int y, int r, int g, int b) {
    if (x < 0 || y < 0 || x >= W || y >= H) return;
    unsigned char* p = &img[((size_t)y * W + x) * 3];
    p[0] = (unsigned char)r; p[1] = (unsigned char)g; p[2] = (unsigned char)b;
  };
  const size_t n = s.mono.size();
  for (int x = 0; x < W; ++x) {
    // Each column takes at least one sample, even when the sound is shorter than the image is
    // wide: with 400 samples and 800 columns, column 0 covers sample 0 rather than nothing.
    size_t a = n * x / W, z = std::max(a + 1, n * (x + 1) / W);
    // Starting both at 0 ties every bar to the zero level, so silence still draws a dot.
    float lo = 0, hi = 0;
    for (size_t i = a; i < z && i < n; ++i) { lo = std::min(lo, s.mono[i]); hi = std::max(hi, s.mono[i]); }
    int y0 = (int)((1 - hi) * 0.5f * (waveH - 1)), y1 = (int)((1 - lo) * 0.5f * (waveH - 1));
    for (int y = 0; y < waveH; ++y) px(x, y, 20, 24, 32);
    for (int y = y0; y <= y1; ++y) px(x, y, 120, 220, 140);
    px(x, waveH / 2, 70, 70, 90);
  }
  // -6 dBFS guide lines
  for (int x = 0; x < W; x += 4) { px(x, (int)(0.25f * waveH), 150, 80, 80); px(x, (int)(0.75f * waveH), 150, 80, 80); }
  const int N = 1024;
  std::vector<float> win(N);
  // A Hann window tapers both ends of the block to zero, which limits smearing between
  // frequencies.
  for (int i = 0; i < N; ++i) win[i] = 0.5f - 0.5f * std::cos(2 * M_PI * i / (N - 1));
  const double fLo = 50, fHi = s.rate / 2.0;
  std::vector<double> cosT(N), sinT(N);
  // Each pixel correlates 1024 samples with a single frequency instead of using an FFT, whose
  // evenly spaced bins would not match the logarithmic rows. The cost grows with width: 800
  // columns take about 197 million steps.
  for (int x = 0; x < W; ++x) {
    long centre = (long)(n * (x + 0.5) / W);
    for (int y = 0; y < specH; ++y) {
      // At 44100 Hz the top row is 22050 Hz, the bottom 50 Hz, and halfway down is about 1050 Hz.
      double f = fLo * std::pow(fHi / fLo, 1.0 - (double)y / (specH - 1));
      double w = 2 * M_PI * f / s.rate, re = 0, im = 0;
      for (int i = 0; i < N; ++i) {
        long k = centre - N / 2 + i;
        // Positions beyond either end count as silence, so the block can stay centred on its
        // column.
        if (k < 0 || k >= (long)n) continue;
        double v = s.mono[k] * win[i];
        re += v * std::cos(w * i);
        im -= v * std::sin(w * i);
      }
      // A full-scale sine sums to about N/4 under this window and so reads near 0 dB. The small
      // term keeps the logarithm finite on silence.
      double db = 20 * std::log10(std::sqrt(re * re + im * im) / (N / 4) + 1e-9);
      double t = std::clamp((db + 70) / 70, 0.0, 1.0);
      // Red rises fastest and is full from t = 0.625, while green follows the square, so loud
      // parts turn from red to yellow.
      px(x, waveH + y, (int)(255 * std::min(1.0, t * 1.6)), (int)(255 * t * t), (int)(120 * (1 - t) * t * 2 + 40 * t));
    }
  }
  // The output is opened only after drawing, so unreadable input leaves an existing PNG untouched.
  FILE* fp = std::fopen(argv[2], "wb");
  if (!fp) { std::cerr << "audioview: cannot write " << argv[2] << "\n"; return 1; }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, fp);
  png_set_IHDR(png, info, W, H, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < H; ++y) png_write_row(png, &img[(size_t)y * W * 3]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(fp);
  std::printf("%s: %.2f s, %d Hz\n", in.c_str(), (double)n / s.rate, s.rate);
  return 0;
}
