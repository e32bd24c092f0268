#include "shell/render/KeptPicture.h"

#include <algorithm>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pf {

namespace {

constexpr int kChunk = 16;          // texels compared at a time
constexpr size_t kMaxRects = 256;   // more rectangles than this are given as one around them

// Whether n texels differ (n = kChunk on the fast path).
inline bool Differ(const uint32_t* a, const uint32_t* b, int n) {
#if defined(__SSE2__)
    if (n == kChunk) {
        auto x = [&](int i) {
            return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)));
        };
        const __m128i any = _mm_or_si128(_mm_or_si128(x(0), x(4)), _mm_or_si128(x(8), x(12)));
        return _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xFFFF;
    }
#endif
    return std::memcmp(a, b, size_t(n) * 4) != 0;
}

// Calls f(from, to) with the target columns of each run of consecutive bands set in
// `bands` (`count` bands `width` columns wide; the columns end at n).
template <typename F>
void ForEachRun(uint64_t bands, int count, int width, int n, F&& f) {
    for (int b = 0; b < count;) {
        if (!((bands >> b) & 1)) {
            ++b;
            continue;
        }
        int e = b;
        while (e < count && ((bands >> e) & 1)) ++e;
        f(b * width, std::min(n, e * width));
        b = e;
    }
}

}  // namespace

bool KeptPicture::SameDraw(const ScaledDraw& d) const {
    const ScaledDraw& k = last_;
    return drawn_ && d.width == k.width && d.height == k.height && d.u0 == k.u0 && d.du == k.du && d.x0 == k.x0 &&
           d.y0 == k.y0 && d.x1 == k.x1 && d.y1 == k.y1 && d.alphaMin == k.alphaMin && d.alphaOr == k.alphaOr &&
           d.fill == k.fill && std::equal(rowsV_.begin(), rowsV_.end(), d.v);
}

void KeptPicture::Release() {
    DropCopy();
    drawn_ = false;
    repeats_ = unpaid_ = wait_ = 0;
    nextWait_ = kFirstWait;
}

void KeptPicture::GiveUp() {
    DropCopy();
    repeats_ = 0;
    wait_ = nextWait_;
    nextWait_ = std::min(2 * nextWait_, kLongestWait);
}

void KeptPicture::DropCopy() {
    kept_ = false;
    std::vector<uint32_t>().swap(copy_);
    std::vector<uint64_t>().swap(rowBands_);
    std::vector<uint64_t>().swap(chunkBands_);
}

bool KeptPicture::Draw(const ScaledDraw& d, uint32_t* pixels, int pitch, bool held) {
    written_.clear();
    wroteWhole_ = false;
    const int n = d.x1 - d.x0, rows = d.y1 - d.y0;
    if (d.width <= 0 || d.height <= 0 || d.width > kMaxSide || d.height > kMaxSide || n <= 0 || rows <= 0) {
        Release();
        return false;
    }
    scaler_.SetColumns(d.u0, d.du, n, d.width);
    // The texels the draw reads: only they are compared and kept.
    scaler_.SourceColumns(0, n, from_, to_);
    const auto [vLow, vHigh] = std::minmax_element(d.v, d.v + rows);
    rowFrom_ = int(std::clamp<int64_t>(*vLow >> 16, 0, d.height - 1));
    rowTo_ = int(std::clamp<int64_t>((*vHigh >> 16) + 1, 0, d.height - 1)) + 1;
    // A large part shrunken is drawn, not kept: comparing its texels each frame would
    // cost about as much as drawing them.
    if (int64_t(to_ - from_) * (rowTo_ - rowFrom_) > int64_t(kMaxTexelsPerPixel) * n * rows) {
        Release();
        return false;
    }
    const bool same = SameDraw(d), again = held && same;
    if (again && kept_) {
        CompareRows(d);
        DrawChanged(d, pixels, pitch);
        used_ = true;
        // Drawing most of the picture again frame after frame, the copy and the compare
        // are spent for nothing: give them up for a while.
        if (4 * drawnPixels_ <= 3 * int64_t(n) * rows) {
            unpaid_ = 0;
            nextWait_ = kFirstWait;
        } else if (++unpaid_ >= kUnpaidFrames) {
            GiveUp();
            unpaid_ = kUnpaidFrames - 1;  // one more such frame after the wait gives up again
        }
        return true;
    }
    // Drawn whole; the copy is made only on the second time the same draw comes over
    // what it left (without memory for it, the draw is not kept for a while).
    try {
        if (!same) {
            Release();
            Remember(d);
        } else if (!held) {
            // Something was drawn over it: the copy no longer tells what the target holds.
            // Made and dropped before any frame used it, it did not pay (a draw covered
            // every few frames): wait before the next, as for frames that change it all.
            if (kept_ && !used_) GiveUp();
            DropCopy();
            repeats_ = 0;
        } else if (wait_ > 0) {
            --wait_;
        } else if (++repeats_ >= kRepeatsBeforeKeeping) {
            Keep(d);
        }
    } catch (const std::bad_alloc&) {
        GiveUp();
    }
    DrawWhole(d, pixels, pitch);
    wroteWhole_ = true;
    return true;
}

void KeptPicture::Remember(const ScaledDraw& d) {
    const int n = d.x1 - d.x0, rows = d.y1 - d.y0;
    rowsV_.assign(d.v, d.v + rows);
    // At most 64 bands, each a multiple of four columns (the scaler's groups).
    bandWidth_ = std::max(64, ((n + 63) / 64 + 3) / 4 * 4);
    bands_ = (n + bandWidth_ - 1) / bandWidth_;
    last_ = d;
    last_.texels = nullptr;
    last_.v = nullptr;
    drawn_ = true;
}

void KeptPicture::Keep(const ScaledDraw& d) {
    kept_ = false;
    const int n = d.x1 - d.x0, w = to_ - from_, h = rowTo_ - rowFrom_;
    copy_.resize(size_t(w) * size_t(h));
    for (int r = 0; r < h; ++r)
        std::memcpy(copy_.data() + size_t(r) * size_t(w), d.texels + size_t(rowFrom_ + r) * size_t(d.pitch) + from_,
                    size_t(w) * 4);
    rowBands_.assign(size_t(h), 0);
    used_ = false;
    chunkBands_.assign(size_t((w + kChunk - 1) / kChunk), 0);
    for (int b = 0; b < bands_; ++b) {
        int from = 0, to = 0;
        scaler_.SourceColumns(b * bandWidth_, std::min(n, (b + 1) * bandWidth_), from, to);
        for (int c = (from - from_) / kChunk; c <= (to - 1 - from_) / kChunk; ++c)
            chunkBands_[size_t(c)] |= uint64_t(1) << b;
    }
    kept_ = true;
}

void KeptPicture::DrawWhole(const ScaledDraw& d, uint32_t* pixels, int pitch) {
    scaler_.ForgetRows();
    for (int y = d.y0; y < d.y1; ++y)
        scaler_.Row(d.texels, d.pitch, d.height, d.v[y - d.y0], pixels + size_t(y) * size_t(pitch) + size_t(d.x0),
                    d.alphaMin, d.alphaOr, &d.fill);
}

void KeptPicture::CompareRows(const ScaledDraw& d) {
    const int w = to_ - from_, h = rowTo_ - rowFrom_;
    const size_t rowBytes = size_t(w) * 4;
    for (int r = 0; r < h; ++r) {
        const uint32_t* now = d.texels + size_t(rowFrom_ + r) * size_t(d.pitch) + from_;
        uint32_t* was = copy_.data() + size_t(r) * size_t(w);
        uint64_t bands = 0;
        if (std::memcmp(now, was, rowBytes) != 0) {
            for (int x = 0, c = 0; x < w; x += kChunk, ++c)
                if (Differ(now + x, was + x, std::min(kChunk, w - x))) bands |= chunkBands_[size_t(c)];
            std::memcpy(was, now, rowBytes);
        }
        rowBands_[size_t(r)] = bands;
    }
}

void KeptPicture::DrawChanged(const ScaledDraw& d, uint32_t* pixels, int pitch) {
    const int n = d.x1 - d.x0, rows = d.y1 - d.y0;
    scaler_.ForgetRows();
    uint64_t runBands = 0;
    int runStart = 0;
    drawnPixels_ = 0;
    for (int y = 0; y < rows; ++y) {
        const int64_t v = rowsV_[size_t(y)];
        const int64_t yi = v >> 16;
        const int r0 = int(std::min<int64_t>(std::max<int64_t>(yi, 0), d.height - 1));
        const int r1 = int(std::min<int64_t>(std::max<int64_t>(yi + 1, 0), d.height - 1));
        const uint64_t bands = rowBands_[size_t(r0 - rowFrom_)] | rowBands_[size_t(r1 - rowFrom_)];
        if (bands != runBands) {
            if (runBands) AddRects(runBands, d.y0 + runStart, y - runStart);
            runBands = bands;
            runStart = y;
        }
        uint32_t* row = pixels + size_t(d.y0 + y) * size_t(pitch) + size_t(d.x0);
        ForEachRun(bands, bands_, bandWidth_, n, [&](int from, int to) {
            scaler_.Row(d.texels, d.pitch, d.height, v, row, d.alphaMin, d.alphaOr, &d.fill, from, to);
            drawnPixels_ += to - from;
        });
    }
    if (runBands) AddRects(runBands, d.y0 + runStart, rows - runStart);
    if (written_.size() > kMaxRects) {
        int x0 = written_[0].x, y0 = written_[0].y, x1 = x0, y1 = y0;
        for (const Rect& r : written_) {
            x0 = std::min(x0, r.x);
            y0 = std::min(y0, r.y);
            x1 = std::max(x1, r.x + r.width);
            y1 = std::max(y1, r.y + r.height);
        }
        written_.assign(1, Rect(x0, y0, x1 - x0, y1 - y0));
    }
}

void KeptPicture::AddRects(uint64_t bands, int y, int rows) {
    ForEachRun(bands, bands_, bandWidth_, last_.x1 - last_.x0,
               [&](int from, int to) { written_.emplace_back(last_.x0 + from, y, to - from, rows); });
}

}  // namespace pf
