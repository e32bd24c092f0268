/*
 * Draws a grid of board spaces in three passes: each cell's own part of the back surface, then the
 * cells marked for the first plate strip, then those marked for the second, all white with an
 * alpha built from the cell's opacity and the actor's alpha. SetBackAnim fixes the grid and the
 * cell size, the per-cell setters edit the cell list through CellAt's bounds check, and Draw reads
 * the list row by row, refilling one vertex buffer for each pass.
 */
#include "game/BoardSpacesActor.h"

#include <algorithm>

#include "shell/foundation/Log.h"
#include "shell/images/ImageKernels.h"

namespace {

// The factor is at most 1, so the alpha fits a byte: factor 0.5 and opacity 200 give alpha 100,
// colour 0x64FFFFFF.
uint32_t CellColour(float factor, uint8_t opacity) {
    const auto alpha = static_cast<uint8_t>(factor * float(opacity));
    return uint32_t(alpha) << 24 | 0xFFFFFFu;
}

}  // namespace

BoardSpacesActor::~BoardSpacesActor() = default;

void BoardSpacesActor::SetBackAnim(ResAnim* anim, unsigned columns, unsigned rows) {
    // The product is taken in 64 bits so a huge pair cannot wrap below the limit. A null anim
    // skips the check; it only clears the actor's anim and keeps the old grid.
    if (anim && (columns == 0 || rows == 0 || uint64_t(columns) * rows > kMaxCells)) {
        pf::DebugStream() << L"Error: BoardSpacesActor::SetBackAnim: a grid of " << columns << L" x " << rows
                          << L" cells is refused";
        return;
    }
    SetResAnim(anim);
    if (!anim) return;
    columns_ = columns;
    rows_ = rows;
    // Cell sizes truncate: a 100-pixel-wide anim in 3 columns gives 33-pixel cells, and the last
    // pixel column is unused.
    cellWidth_ = int(unsigned(anim->GetWidth()) / columns);
    cellHeight_ = int(unsigned(anim->GetHeight()) / rows);
    cells_.resize(size_t(columns) * rows);
}

void BoardSpacesActor::SetPlatesAnim(ResAnim* first, ResAnim* second) {
    firstPlates_ = first;
    secondPlates_ = second;
}

BoardCell* BoardSpacesActor::CellAt(unsigned column, unsigned row) {
    if (column >= columns_ || row >= rows_) return nullptr;
    // Row-major: with 4 columns, cell (1, 2) is index 9.
    const size_t index = size_t(column) + size_t(row) * columns_;
    return index < cells_.size() ? &cells_[index] : nullptr;
}

const BoardCell* BoardSpacesActor::GetBoardCell(unsigned column, unsigned row) const {
    return const_cast<BoardSpacesActor*>(this)->CellAt(column, row);
}

void BoardSpacesActor::SetSpaceOpacity(unsigned column, unsigned row, uint8_t value) {
    if (BoardCell* c = CellAt(column, row)) c->opacity = value;
}

void BoardSpacesActor::SetPlate(unsigned column, unsigned row, uint8_t value) {
    if (BoardCell* c = CellAt(column, row)) c->plate = value;
}

void BoardSpacesActor::SetCel(unsigned column, unsigned row, uint8_t value) {
    if (BoardCell* c = CellAt(column, row)) c->cel = value;
}

float BoardSpacesActor::AlphaFactor(const RenderState& out) const {
    // Three 0..255 alphas are multiplied and divided by 255 squared: 255, 128 and 255 give 128, a
    // factor of about 0.502.
    const auto base = static_cast<uint8_t>(GetColor().a * GetAlpha() * out.alpha / 65025);
    return float(base) / 255.0f;
}

void BoardSpacesActor::Draw(const RenderState& in) {
    RenderState out;
    if (!PrepareDraw(in, out)) return;
    const float factor = AlphaFactor(out);
    // Cells are walked row by row; the grid never outgrows the cell list, but a drawing
    // must not depend on that.
    const size_t count = std::min(cells_.size(), size_t(columns_) * rows_);
    // Before any grid is set, columns_ is 0 and so is count, so the modulo and division below
    // never see a zero.
    auto forEachCell = [&](auto f) {
        for (size_t i = 0; i < count; ++i) {
            const int column = int(i % columns_), row = int(i / columns_);
            f(cells_[i], pf::Rect(column * cellWidth_, row * cellHeight_, cellWidth_, cellHeight_));
        }
    };

    my_intrusive_ptr<pf::Surface> back = GetSurface();
    if (GetDrawActor() && back && out.display) {
        vertices_.clear();
        const float tw = float(back->GetWidth()), th = float(back->GetHeight());
        forEachCell([&](const BoardCell& cell, const pf::Rect& r) {
            const uint32_t colour = CellColour(factor, cell.opacity);
            // A cell whose alpha comes out 0 adds no quad. The source rectangle equals the
            // destination, so each cell shows its own part of the back surface.
            if (colour >> 24) pf::AddTexturedQuad(vertices_, tw, th, r, r, colour);
        });
        if (!vertices_.empty())
            out.display->DrawTriangles(vertices_.data(), int(vertices_.size()), int(vertices_.size() / 3), back.get());
    }
    auto plates = [&](ResAnim* strip, uint8_t kind) {
        my_intrusive_ptr<pf::Surface> texture = strip ? strip->GetSurface() : nullptr;
        if (!texture || !out.display) return;
        vertices_.clear();
        const float tw = float(texture->GetWidth()), th = float(texture->GetHeight());
        forEachCell([&](const BoardCell& cell, const pf::Rect& r) {
            if (cell.plate != kind) return;
            // A plate cel comes from the strip's top row, one cell wide: cel 3 starts at 3 ×
            // cellWidth_.
            const pf::Rect source(cell.cel * cellWidth_, 0, cellWidth_, cellHeight_);
            pf::AddTexturedQuad(vertices_, tw, th, source, r, CellColour(factor, cell.opacity));
        });
        if (!vertices_.empty())
            out.display->DrawTriangles(vertices_.data(), int(vertices_.size()), int(vertices_.size() / 3),
                                       texture.get());
    };
    // A cell's plate value picks its strip: 1 the first, 2 the second; any other value draws no
    // plate.
    plates(firstPlates_.get(), 1);
    plates(secondPlates_.get(), 2);
    Item::DrawChildren(out);
    CompleteDraw(in, out);
}
