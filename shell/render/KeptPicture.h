// A picture drawn scaled over a cleared target (the display's letterbox: the game's
// frame enlarged onto the screen), kept so that when the same draw comes again over the
// pixels it left, only what its texels changed is drawn again.
//
// The texels the draw reads are kept as a copy and compared in chunks of 16; the
// target's columns are cut into at most 64 bands (each a multiple of four wide), and a
// band of a target row is drawn again when a texel it reads changed. What was drawn is
// given as rectangles, so that only they need to reach the screen. The pixels are the
// same as drawing the whole picture again, bit for bit (pf::FrameScaler writes each
// column alike).
//
// The copy costs a pass over those texels, so it is made only where it is likely to be
// used: once the same draw has come twice over the pixels it left (a draw followed by
// others, such as an atlas's part with sprites over it, never does). While frames go
// on changing most of the picture, or something is drawn over it before the copy was
// used, it is given up, and tried again only after a wait that doubles each time it
// fails; it is freed whenever it is not kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "shell/foundation/ValueTypes.h"
#include "shell/render/FrameScaler.h"

namespace pf {

// A picture (width x height texels, rows `pitch` apart) onto target rows y0..y1-1,
// columns x0..x1-1: column k samples u0 + k du, row y samples v[y - y0] (16.16, as
// pf::FrameScaler). Pixels of alpha below alphaMin take `fill`; the others are ORed
// with alphaOr.
struct ScaledDraw {
    const uint32_t* texels = nullptr;
    int width = 0, height = 0, pitch = 0;
    int64_t u0 = 0, du = 0;
    const int64_t* v = nullptr;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    uint32_t alphaMin = 0, alphaOr = 0, fill = 0;
};

class KeptPicture {
public:
    // Pictures larger than this are drawn, not kept (the copy would cost more than it saves).
    static constexpr int kMaxSide = 4096;
    // Nor is a draw that reads more texels than this for each pixel it writes (a large
    // part shrunken): comparing them would cost about as much as drawing.
    static constexpr int kMaxTexelsPerPixel = 4;
    // The same draw over a held target this many times in a row before it is kept.
    static constexpr int kRepeatsBeforeKeeping = 2;
    // Frames in a row that draw again more than three quarters of the picture before the
    // copy is given up; the same draws to wait then before keeping again, at first and
    // at most.
    static constexpr int kUnpaidFrames = 2;
    static constexpr int kFirstWait = 16, kLongestWait = 512;

    // Draws d onto `pixels` (rows `pitch` pixels apart). `held`: the target holds what the
    // last Draw left there, and d's rows outside the picture hold d.fill (the caller
    // knows nothing else has written it since); then, when d is the same draw, only the
    // bands whose texels changed are drawn (once a copy is kept). False when the draw
    // cannot be kept (too large a picture, or too many texels read for each pixel):
    // nothing is drawn, the copy is freed, and the next draw is whole.
    bool Draw(const ScaledDraw& d, uint32_t* pixels, int pitch, bool held);

    // What the last Draw wrote: the whole rectangle of the picture, or the rectangles
    // in Written() (none when nothing changed).
    bool WroteWhole() const { return wroteWhole_; }
    const std::vector<Rect>& Written() const { return written_; }

    // Frees the copy and forgets the last draw: the next Draw is whole (a frame that
    // drew nothing through here).
    void Release();
    // The bytes of texels kept (0 when none).
    size_t KeptBytes() const { return copy_.capacity() * sizeof(uint32_t); }

private:
    bool SameDraw(const ScaledDraw& d) const;
    void Remember(const ScaledDraw& d);
    void Keep(const ScaledDraw& d);
    void DropCopy();
    // Frees the copy and waits a while (longer each time) before keeping again.
    void GiveUp();
    void DrawWhole(const ScaledDraw& d, uint32_t* pixels, int pitch);
    void DrawChanged(const ScaledDraw& d, uint32_t* pixels, int pitch);
    // Per row kept, the bands that read one of its texels that changed (the copy brought
    // up to date).
    void CompareRows(const ScaledDraw& d);
    void AddRects(uint64_t bands, int y, int rows);

    FrameScaler scaler_;
    bool drawn_ = false;             // last_ is the last draw (its v copied into rowsV_)
    bool kept_ = false, wroteWhole_ = false;
    ScaledDraw last_;
    std::vector<int64_t> rowsV_;
    // The texels the draw reads (columns from_..to_-1 of rows rowFrom_..rowTo_-1), set
    // by each Draw; when kept_, copy_ holds them as they were, rows (to_ - from_) apart.
    int from_ = 0, to_ = 0, rowFrom_ = 0, rowTo_ = 0;
    std::vector<uint32_t> copy_;
    int bandWidth_ = 0, bands_ = 0;
    std::vector<uint64_t> chunkBands_;  // per chunk of 16 texels of a kept row: the bands reading it
    std::vector<uint64_t> rowBands_;    // per kept row: the bands to draw again
    std::vector<Rect> written_;
    int64_t drawnPixels_ = 0;           // by the last DrawChanged
    int repeats_ = 0;                   // the same draw over a held target, in a row, not kept
    bool used_ = false;                 // a frame drew only what changed since the copy was made
    int unpaid_ = 0;                    // compared frames in a row that drew most of the picture
    int wait_ = 0, nextWait_ = kFirstWait;
};

}  // namespace pf
