// The game's modifiers stepped by hand over a clock of the test's own, and its curves.
#include <cmath>

#include "SceneFakes.h"
#include "game/BoardSpacesActor.h"
#include "game/GameCurves.h"
#include "game/GameModifiers.h"
#include "scene/Actor.h"
#include "shell/foundation/TextHelpers.h"
#include "shell/threads/Random.h"

namespace gamescenetest {
namespace {

using ClockedItem = Clocked<Item>;

// Init takes the rest point (100, 200), an offset of 50 above it, 100 px per second, no
// acceleration and a fall from above, so Start puts the piece at 200 - 50 = 150 before any time
// has passed.
TEST(FallModifierTest, FallsOnTheClientsClockAndFinishesBelowZero) {
    my_intrusive_ptr<ClockedItem> piece(new ClockedItem);
    my_intrusive_ptr<FallModifier> fall(new FallModifier);
    EXPECT_EQ(fall->GetName(), L"FallModifier");
    fall->SetClient(piece.get());
    fall->Init(pf::Point(100, 200), 50.0f, 100.0f, 0.0f, true);
    fall->Start();
    EXPECT_EQ(piece->GetPosition(), pf::Point(100, 150));
    piece->ticks = 1000;
    fall->Cycle();  // the first step only takes the time
    EXPECT_EQ(piece->GetPosition(), pf::Point(100, 150));
    piece->ticks += 250;
    // The 250 ms step at 100 px per second takes 25 off the offset: 50 - 25 = 25 above the rest,
    // so y is 175.
    fall->Cycle();
    EXPECT_EQ(piece->GetPosition(), pf::Point(100, 175));
    piece->ticks += 250;
    fall->Cycle();  // the offset is exactly 0: not finished
    EXPECT_EQ(piece->GetPosition(), pf::Point(100, 200));
    EXPECT_FALSE(fall->IsDone());
    // Ten more milliseconds make the offset -1. Only an offset below zero ends the fall, and the
    // piece is shown at its rest rather than 1 px past it.
    piece->ticks += 10;
    fall->Cycle();
    EXPECT_TRUE(fall->IsDone());
    EXPECT_EQ(piece->GetPosition(), pf::Point(100, 200));
}

TEST(FallModifierTest, SpeedGrowsWithAccelerationAndRisingPiecesComeUp) {
    my_intrusive_ptr<ClockedItem> piece(new ClockedItem);
    my_intrusive_ptr<FallModifier> fall(new FallModifier);
    fall->SetClient(piece.get());
    // From below, with an offset of 30, a speed of 5 and an acceleration of 10; Start puts the
    // piece 30 under its rest, at 130. The step at ticks 1 only records the time.
    fall->Init(pf::Point(0, 100), 30.0f, 5.0f, 10.0f, false);
    fall->Start();
    EXPECT_EQ(piece->GetPosition(), pf::Point(0, 130));
    piece->ticks = 1;
    fall->Cycle();
    piece->ticks += 2000;
    fall->Cycle();
    // After the 2000 ms step the speed is 5 + 10 x 2 = 25. The offset then moves by the new speed
    // times the step, 2 x 25 = 50, giving 100 + 30 + 50 = 180.
    EXPECT_FLOAT_EQ(fall->GetFallSpeed(), 25.0f);
    EXPECT_EQ(piece->GetPosition(), pf::Point(0, 180));  // 30 + 2 x 25 below the rest
    // Without a client nothing moves and nothing breaks.
    my_intrusive_ptr<FallModifier> lone(new FallModifier);
    // A modifier with no client still takes Start and Cycle without failing, but it never reports
    // done.
    lone->Start();
    lone->Cycle();
    EXPECT_FALSE(lone->IsDone());
}

TEST(FallModifierTest, OffsetsBeyondTheIntRangeStartAtItsEnd) {
    // NaN is built at run time so that one row can feed the fall an offset that is not a number.
    const float nan = std::nanf("");
    struct Case {
        pf::Point rest;
        float offset;
        bool fromAbove;
        int y;
        bool doneAfterAStep;  // an offset that is not a number ends the fall at once
    } cases[] = {
        {pf::Point(3, 0), 1e10f, true, -2147483647, false},
        {pf::Point(3, 0), 1e10f, false, 2147483647, false},
        {pf::Point(3, -2147483647 - 1), 1e10f, true, -2147483647 - 1, false},
        {pf::Point(3, 2147483647), 5.0f, false, 2147483647, false},
        {pf::Point(3, 40), nan, true, 40, true},
        {pf::Point(3, 40), -1e30f, true, 2147483647, true},
    };
    for (const Case& c : cases) {
        my_intrusive_ptr<ClockedItem> piece(new ClockedItem);
        my_intrusive_ptr<FallModifier> fall(new FallModifier);
        fall->SetClient(piece.get());
        fall->Init(c.rest, c.offset, 1.0f, 0.0f, c.fromAbove);
        fall->Start();
        // Only y is pinned. The x of the rest point, 3, passes through unchanged in every row.
        EXPECT_EQ(piece->GetPositionF().x, 3.0f);
        // float(c.y) rounds both ends of the int range to plus or minus 2^31. The check is
        // therefore that y sits at the end of the range, not at the rest minus 1e10 or 1e30.
        EXPECT_EQ(piece->GetPositionF().y, float(c.y)) << c.offset << " " << c.fromAbove;
        piece->ticks = 1000;
        // The first Cycle only takes the time. The second moves 100 ms at 1 px per second, far too
        // little to use up a 1e10 offset. A NaN offset or a negative one ends the fall on this
        // step.
        fall->Cycle();
        piece->ticks += 100;
        fall->Cycle();
        EXPECT_EQ(fall->IsDone(), c.doneAfterAStep) << c.offset << " " << c.fromAbove;
        if (c.doneAfterAStep) {
            // A fall that ended puts the piece back at its rest, 40 in both such rows, whatever
            // the start position was.
            EXPECT_EQ(piece->GetPositionF().y, float(c.rest.y));
        }
    }
}

TEST(QuiverTest, PiecesShakeByDistanceAndGoBack) {
    my_intrusive_ptr<Item> client(new Item);
    Item::ItemList pieces;
    for (pf::Point p : {pf::Point(100, 100), pf::Point(100 + 270, 100), pf::Point(150, 100), pf::Point(5, 5)}) {
        pieces.push_back(my_intrusive_ptr<Item>(new Item));
        pieces.back()->SetPosition(p);
    }
    pieces[3]->SetEnabled(false);
    my_intrusive_ptr<PirnelsQuiverEffect> quiver(new PirnelsQuiverEffect);
    quiver->SetClient(client.get());
    quiver->Init(20.0f, pieces, pf::Point(100, 100));
    // Of the four pieces, the disabled fourth is not taken, which leaves three.
    EXPECT_EQ(quiver->GetItemCount(), 3u);
    // A fixed seed makes the random shake repeatable, so the "moved" check below cannot fail by
    // chance.
    pf::SeedRand(3);
    bool moved = false;
    for (int i = 0; i < 20; ++i) {
        quiver->Action(0.25f, 0.25f);
        const pf::Point p = pieces[0]->GetPosition();
        // The float bound 7.5 is checked as 8 because the int position is rounded.
        EXPECT_LE(std::abs(p.x - 100), 8);  // 20 x 0.5 x 0.75
        EXPECT_LE(std::abs(p.y - 100), 8);
        moved = moved || p != pf::Point(100, 100);
        EXPECT_EQ(pieces[1]->GetPosition(), pf::Point(370, 100));  // 270 away: still
    }
    EXPECT_TRUE(moved);
    // At the value 1 the damping factor 1 - 1 leaves no amplitude, so the piece stands at its
    // start again.
    quiver->Action(1.0f, 1.0f);
    EXPECT_EQ(pieces[0]->GetPosition(), pf::Point(100, 100));
    // The piece is moved by hand to a fractional spot. Finish puts it back at the start recorded
    // by Init, exactly in the float position too, not just rounded.
    pieces[2]->SetPositionF(pf::VectorT2(151.7f, 98.2f));
    quiver->Finish();
    EXPECT_EQ(pieces[2]->GetPosition(), pf::Point(150, 100));
    EXPECT_EQ(pieces[2]->GetPositionF().x, 150.0f);
    EXPECT_TRUE(quiver->IsDone());
}

TEST(QuiverTest, ShakenPiecesStayValidWhileTheEffectHoldsThem) {
    // A piece that tells when it is released.
    struct Piece : Item {
        explicit Piece(bool& gone) : gone(gone) {}
        // The destructor sets the flag, so the test sees the moment the last reference to the
        // piece goes.
        ~Piece() override { gone = true; }
        bool& gone;
    };
    bool gone = false;
    my_intrusive_ptr<Item> client(new Item);
    my_intrusive_ptr<PirnelsQuiverEffect> quiver(new PirnelsQuiverEffect);
    quiver->SetClient(client.get());
    Item* piece = nullptr;
    {
        Item::ItemList pieces{my_intrusive_ptr<Item>(new Piece(gone))};
        piece = pieces[0].get();
        piece->SetPosition(pf::Point(7, 9));
        // Init takes references of its own to the list's items. The list itself is destroyed at
        // the end of this block.
        quiver->Init(10.0f, pieces, pf::Point(7, 9));
    }
    // The script dropped its list: the effect alone holds the piece, which still shakes
    // within the damped amplitude (10 x 0.5 x 0.5) and goes back to where it was.
    ASSERT_FALSE(gone);
    // A count of one means the effect's reference is the only one left.
    EXPECT_EQ(piece->GetRefCount(), 1);
    pf::SeedRand(5);
    bool moved = false;
    for (int i = 0; i < 20; ++i) {
        quiver->Action(0.5f, 0.5f);
        const pf::VectorT2 p = piece->GetPositionF();
        EXPECT_LE(std::fabs(p.x - 7.0f), 2.5f);
        EXPECT_LE(std::fabs(p.y - 9.0f), 2.5f);
        moved = moved || p.x != 7.0f || p.y != 9.0f;
    }
    EXPECT_TRUE(moved);
    // Finish restores the piece's position but does not let go of it; only destroying the effect
    // does.
    quiver->Finish();
    EXPECT_EQ(piece->GetPosition(), pf::Point(7, 9));
    EXPECT_FALSE(gone);
    // Released with the effect, not before and not never.
    quiver.reset();
    EXPECT_TRUE(gone);
}

TEST(QuiverTest, BoardShakesAroundItsStartWithinTheDampedAmplitude) {
    my_intrusive_ptr<Item> board(new Item);
    board->SetPosition(pf::Point(40, 60));
    my_intrusive_ptr<BoardQuiverEffect> quiver(new BoardQuiverEffect);
    quiver->SetClient(board.get());
    // An amplitude of 10 gives a bound of 10 x 0.5 = 5 at the value 0, scaled by 1 - value. The
    // 1e-4 term allows for float rounding. Start records (40, 60) as the centre.
    quiver->Init(10.0f);
    quiver->Start();
    for (float value : {0.0f, 0.3f, 0.9f}) {
        for (int i = 0; i < 20; ++i) {
            quiver->Action(value, value);
            const pf::VectorT2 p = board->GetPositionF();
            EXPECT_LE(std::fabs(p.x - 40.0f), 5.0f * (1.0f - value) + 1e-4f);
            EXPECT_LE(std::fabs(p.y - 60.0f), 5.0f * (1.0f - value) + 1e-4f);
        }
    }
    quiver->Action(1.0f, 1.0f);
    EXPECT_EQ(board->GetPosition(), pf::Point(40, 60));
}

TEST(ShimmerTest, RunsThePlateCelsOnceAndFinishesAtCelZero) {
    my_intrusive_ptr<BoardSpacesActor> board(new BoardSpacesActor);
    auto back = AnimOf(Solid(80, 40, 0xFFFFFFFFu).get());
    // The 80 x 40 back picture is cut into 2 columns and 1 row, so space (1, 0) exists.
    board->SetBackAnim(back.get(), 2, 1);
    my_intrusive_ptr<SpaceShimmerModifier> shimmer(new SpaceShimmerModifier);
    shimmer->SetClient(board.get());
    // The shimmer plays 4 cels on column 1, row 0. Each value picks its quarter of the run; for
    // example 0.26 x 4 = 1.04 falls in the second quarter, cel 1.
    shimmer->Init(1, 0, 4);
    shimmer->Start();
    std::vector<int> seen;
    for (float v : {0.0f, 0.26f, 0.5f, 0.76f}) {
        shimmer->Action(v, v);
        seen.push_back(board->GetBoardCell(1, 0)->cel);
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_FALSE(shimmer->IsDone());
    // The value 1 ends the run: the space goes back to cel 0, not to cel 3.
    shimmer->Action(1.0f, 1.0f);
    EXPECT_EQ(board->GetBoardCell(1, 0)->cel, 0);
    EXPECT_TRUE(shimmer->IsDone());

    // Another client class is left alone.
    my_intrusive_ptr<Actor> plain(new Actor);
    my_intrusive_ptr<SpaceShimmerModifier> other(new SpaceShimmerModifier);
    // An Actor is not a BoardSpacesActor. Action on it changes nothing and does not finish the
    // shimmer.
    other->SetClient(plain.get());
    other->Action(1.0f, 1.0f);
    EXPECT_FALSE(other->IsDone());
}

// A modifier that finishes itself in the step its controller ends in: onDone runs once.
TEST(SelfFinishingTest, OnDoneRunsOnceWhenTheControllerEndsInTheSameStep) {
    using ClockedBoard = Clocked<BoardSpacesActor>;
    my_intrusive_ptr<ClockedBoard> board(new ClockedBoard);
    auto back = AnimOf(Solid(80, 40, 0xFFFFFFFFu).get());
    board->SetBackAnim(back.get(), 2, 1);
    my_intrusive_ptr<SpaceShimmerModifier> shimmer(new SpaceShimmerModifier);
    shimmer->Init(1, 0, 4);
    my_intrusive_ptr<FallModifier> fall(new FallModifier);
    // With no acceleration at 100 px per second, the 10 px offset is used up after 100 ms, inside
    // the 150 ms controller.
    fall->Init(pf::Point(0, 50), 10.0f, 100.0f, 0.0f, true);  // below 0 after 100 ms
    for (Modifier* m : std::initializer_list<Modifier*>{shimmer.get(), fall.get()}) {
        int done = 0;
        m->SetOnDone(Callback([&done] { ++done; }));
        my_intrusive_ptr<TimeController> tc(new TimeController);
        tc->Init(150, TimeController::Forward, 1, nullptr);
        board->ticks = 1000;
        // Each modifier runs on the same clocked board, under a fresh controller of its own.
        board->AddModifier(m, tc.get());
        // Four 150 ms steps run well past the controller's end. A second call of onDone after the
        // end would therefore show up in the count.
        for (int i = 0; i < 4; ++i) {
            board->ticks += 150;
            board->Cycle();
        }
        EXPECT_TRUE(m->IsDone()) << pf::ToUtf8(m->GetName());
        EXPECT_EQ(done, 1) << pf::ToUtf8(m->GetName());
    }
    EXPECT_EQ(board->GetBoardCell(1, 0)->cel, 0);
    EXPECT_EQ(board->GetPosition(), pf::Point(0, 50));
}

TEST(ColorBlendTest, ColourAndBrightnessMoveToTheirTargets) {
    my_intrusive_ptr<Actor> actor(new Actor);
    my_intrusive_ptr<ColorModifier> colour(new ColorModifier);
    EXPECT_EQ(colour->GetTargetColor(), pf::Color(128, 128, 128, 255));
    colour->SetClient(actor.get());
    colour->Start();
    // The second argument drives the blend. Halfway from the actor's white, 255, to 128 is 191.5,
    // shown as 191.
    colour->Action(0.0f, 0.5f);
    EXPECT_EQ(actor->GetColor(), pf::Color(191, 191, 191, 255));
    colour->Action(0.0f, 1.0f);
    EXPECT_EQ(actor->GetColor(), pf::Color(128, 128, 128, 255));
    // The existing comment's "start colour" is the actor's white here, which is what a blend
    // factor of 0 would give.
    colour->Action(0.0f, std::nanf(""));  // not a number: the start colour
    EXPECT_EQ(actor->GetColor(), pf::Color(255, 255, 255, 255));

    EXPECT_EQ(BrightnessModifier().GetTargetColor(), pf::Color(0, 0, 0, 255));
    EXPECT_EQ(ColorModifier(pf::Color(1, 2, 3, 4)).GetTargetColor(), pf::Color(1, 2, 3, 4));
    my_intrusive_ptr<BrightnessModifier> bright(new BrightnessModifier(pf::Color(200, 100, 50, 255)));
    EXPECT_EQ(bright->GetName(), L"BrightnessModifier");
    bright->SetClient(actor.get());
    bright->Start();
    bright->Action(0.0f, 0.5f);
    const pf::Color b = actor->GetBrightness();
    // Halfway to (200, 100, 50) gives (100, 50, 25), which matches a blend that starts from 0. The
    // brightness alpha is left out of the check.
    EXPECT_EQ(pf::Color(b.r, b.g, b.b, 255), pf::Color(100, 50, 25, 255));
}

TEST(GameCurvesTest, ShapesAndEnds) {
    TimeShiftStartSlow start;
    TimeShiftEndSlow end;
    FallTimeShift fall;
    EXPECT_NEAR(start.Shift(0.9), 0.5, 1e-9);
    EXPECT_NEAR(end.Shift(0.1), 0.5, 1e-9);
    // Both fall values fit 2 - log10(100 x (1 - t)). At 0.6 that is 2 - log10(40), about 0.398; at
    // 0.8 it is 2 - log10(20), about 0.699.
    EXPECT_NEAR(fall.Shift(0.6), 2.0 - std::log10(40.0), 1e-9);
    EXPECT_NEAR(fall.Shift(0.8), 0.7, 0.005);
    // Every curve must hit 0 and 1 exactly at its ends and never fall across 101 samples, with
    // 1e-12 of slack for rounding.
    for (TimeShift* curve : std::initializer_list<TimeShift*>{&start, &end, &fall}) {
        EXPECT_EQ(curve->Shift(0.0), 0.0);
        EXPECT_EQ(curve->Shift(1.0), 1.0);
        double last = 0.0;
        for (int i = 0; i <= 100; ++i) {
            const double v = curve->Shift(i / 100.0);
            EXPECT_GE(v, last - 1e-12);
            last = v;
        }
        EXPECT_EQ(curve->Shift(2.0), 1.0);  // outside 0..1: the nearest end, never NaN
        EXPECT_EQ(curve->Shift(-1.0), 0.0);
    }
}

}  // namespace
}  // namespace gamescenetest
