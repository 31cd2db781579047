/*
 * Checks the scene's model with made-up frame times and no window: a fixed set of stars, and a Sim
 * that turns elapsed time and a VpnState into two eased levels, a spin and a clock. onTick takes
 * the total time elapsed, and the step is what has passed since the tick before, counted from zero
 * at first. A step over 0.1 s is replaced by 0.016 s for the levels and the spin, while the clock
 * shows the elapsed time as given. The state is read during a tick, so a test sets it before the
 * tick that should see it.
 */
#include "scene_model.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <numbers>

using namespace velto;
using namespace std::chrono_literals;

namespace {

// A model fed by a state the test sets.
struct Fixture {
    Sim sim;
    VpnState state = VpnState::Disconnected;
    Fixture()
    {
        // The source reads the member anew at each call, so assigning to state is enough to change
        // it. It holds this fixture's address, so the fixture must stay where it was made.
        sim.setStateSource([this] { return state; });
    }
};

} // namespace

class TestSceneModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void starsAreFixed()
    {
        const auto stars = makeStars();
        QCOMPARE(stars.size(), std::size_t(115));
        constexpr double tau = 2 * std::numbers::pi;
        int amber = 0;
        for (const Star &s : stars) {
            QVERIFY(s.angle >= 0 && s.angle < tau);
            QVERIFY(s.start >= 0 && s.start < 1);
            QVERIFY(s.speed >= 0.3 && s.speed < 1.0);
            QVERIFY(s.size >= 0.6 && s.size < 2.1);
            QVERIFY(s.twinkle >= 0 && s.twinkle < tau);
            // Adds 1 for each amber star.
            amber += s.amber;
        }
        // Figures from an independent implementation of mt19937 (seed 11) and the 53-bit
        // conversion: the sky must not depend on the compiler or the standard library.
        QCOMPARE(amber, 38);
        const Star &first = stars.front();
        QCOMPARE(first.angle, 1.1326678604803515);
        QCOMPARE(first.start, 0.019475241487624584);
        QCOMPARE(first.speed, 0.6242529685488412);
        QCOMPARE(first.size, 1.687400893788222);
        QCOMPARE(first.twinkle, 2.6402171143695097);
        QCOMPARE(first.amber, false);
        // The last star comes after all the other draws from the generator, so one draw too many
        // or too few before it would change its figures.
        const Star &last = stars.back();
        QCOMPARE(last.angle, 0.8236225053843024);
        QCOMPARE(last.start, 0.0680275098873453);
        QCOMPARE(last.speed, 0.886896096074822);
        QCOMPARE(last.amber, true);

        // A second call must start from the seed again, with nothing carried over from the first.
        const auto again = makeStars();
        for (std::size_t i = 0; i < stars.size(); ++i) {
            QCOMPARE(again[i].angle, stars[i].angle);
            QCOMPARE(again[i].start, stars[i].start);
            QCOMPARE(again[i].speed, stars[i].speed);
            QCOMPARE(again[i].size, stars[i].size);
            QCOMPARE(again[i].twinkle, stars[i].twinkle);
            QCOMPARE(again[i].amber, stars[i].amber);
        }
    }

    void uniformBounds()
    {
        QCOMPARE(uniform53(0, 0), 0.0);
        // A double holds 53 significant bits: using all 64 bits of the two words would round the
        // largest input up to 1.0 and break the half-open range.
        QVERIFY(uniform53(0xFFFFFFFFu, 0xFFFFFFFFu) < 1.0);
    }

    // Two frames: the first at `first`, the second `gap` later, in state `state`.
    void tick_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("gap");
        QTest::addColumn<double>("dt");  // the step the second frame takes

        const int idle = int(VpnState::Disconnected);
        QTest::newRow("first frame") << idle << qint64(0) << qint64(0) << 0.0;
        QTest::newRow("one frame idle") << idle << qint64(0) << qint64(16'667) << 0.016667;
        QTest::newRow("0.25 s gap counts as 0.016")
            << int(VpnState::Connecting) << qint64(0) << qint64(250'000) << 0.016;
        // The limit itself still counts in full; one microsecond more, in the next row, falls back
        // to 0.016.
        QTest::newRow("exactly 0.1 s is kept")
            << int(VpnState::Connecting) << qint64(0) << qint64(100'000) << 0.1;
        QTest::newRow("just over 0.1 s") << int(VpnState::Connected) << qint64(0)
                                         << qint64(100'001) << 0.016;
        QTest::newRow("connected, late start") << int(VpnState::Connected) << qint64(5'000'000)
                                               << qint64(50'000) << 0.05;
        QTest::newRow("error") << int(VpnState::Error) << qint64(0) << qint64(50'000) << 0.05;
    }

    void tick()
    {
        QFETCH(int, state);
        QFETCH(qint64, first);
        QFETCH(qint64, gap);
        QFETCH(double, dt);
        Fixture f;
        f.state = VpnState(state);
        f.sim.onTick(std::chrono::microseconds(first));
        // The first frame after a late start counts its whole (large) gap as one 0.016 step.
        const double dt0 = first == 0 ? 0.0 : 0.016;
        // A level covers the share 3 * dt (connecting) or 2.5 * dt (connected) of the way to its
        // target, and the cap at 1 stops a long step from overshooting. In the late connected row
        // the first tick gives 2.5 * 0.016 = 0.04.
        const double ting0 = (f.state == VpnState::Connecting ? 1.0 : 0.0) * std::min(1.0, 3 * dt0);
        const double ted0 = (f.state == VpnState::Connected ? 1.0 : 0.0) * std::min(1.0, 2.5 * dt0);
        QCOMPARE(f.sim.connectingLevel(), ting0);
        QCOMPARE(f.sim.connectedLevel(), ted0);
        const double spin0 = f.sim.spin();

        f.sim.onTick(std::chrono::microseconds(first + gap));
        const double ting = ting0 + ((f.state == VpnState::Connecting) - ting0) * std::min(1.0, 3 * dt);
        // The late connected row goes on from 0.04 with a step of 0.05: 0.04 + 0.96 * 0.125 =
        // 0.16.
        const double ted = ted0 + ((f.state == VpnState::Connected) - ted0) * std::min(1.0, 2.5 * dt);
        QVERIFY(std::abs(f.sim.connectingLevel() - ting) < 1e-5);
        QVERIFY(std::abs(f.sim.connectedLevel() - ted) < 1e-5);
        // The spin uses the connecting level after this tick's update, not before it. A step of
        // 0.1 from rest while connecting raises the level to 0.3 and turns the spin by 0.1 * (0.3
        // * 0.8 + 0.015) = 0.0255.
        QVERIFY(std::abs(f.sim.spin() - (spin0 + dt * (ting * 0.8 + 0.015))) < 1e-6);
        QCOMPARE(f.sim.time(), double(first + gap) / 1e6);  // time is never clamped
        QCOMPARE(f.sim.clock().value(), f.sim.time());
    }

    void exactTenthMovesLevelsThirtyAndTwentyFivePercent()
    {
        Fixture f;
        f.state = VpnState::Connecting;
        f.sim.onTick(0us);
        f.sim.onTick(100'000us);
        QVERIFY(std::abs(f.sim.connectingLevel() - 0.3) < 1e-12);
        f.state = VpnState::Connected;
        // Both levels move in the same tick: connected rises from 0 while connecting loses 30 % of
        // its 0.3.
        f.sim.onTick(200'000us);
        QVERIFY(std::abs(f.sim.connectedLevel() - 0.25) < 1e-12);
        QVERIFY(std::abs(f.sim.connectingLevel() - 0.3 * 0.7) < 1e-12);
    }

    void idleStarsKeepDrifting()
    {
        Fixture f;
        // Each time is worked out from i, so the rounding to whole microseconds does not add up;
        // ten seconds at the idle rate of 0.015 make 0.15.
        for (int i = 0; i <= 600; ++i)  // ten seconds at 60 frames a second
            f.sim.onTick(std::chrono::microseconds(i * 1'000'000LL / 60));
        QVERIFY(std::abs(f.sim.spin() - 0.15) < 1e-9);
        QCOMPARE(f.sim.connectingLevel(), 0.0);
        QCOMPARE(f.sim.connectedLevel(), 0.0);
    }

    void connectingThenConnectedOverlapThenErrorDecays()
    {
        Fixture f;
        f.state = VpnState::Connecting;
        // Kept outside the lambda so that time runs on from one call of run to the next.
        qint64 us = 0;
        auto run = [&](double seconds) {
            for (int i = 0; i < int(seconds * 60); ++i) {
                us += 16'667;
                f.sim.onTick(std::chrono::microseconds(us));
            }
        };
        run(2);
        QVERIFY(f.sim.connectingLevel() > 0.99);
        f.state = VpnState::Connected;
        run(0.3);
        // After 18 ticks of about 0.05 each, connecting is down to 0.95^18, about 0.4, while
        // connected has reached about 0.53.
        QVERIFY(f.sim.connectingLevel() > 0.2 && f.sim.connectingLevel() < 0.6);
        QVERIFY(f.sim.connectedLevel() > 0.3 && f.sim.connectedLevel() < 0.7);
        run(5);
        QVERIFY(f.sim.connectedLevel() > 0.999);

        // Error decays exactly as disconnected does.
        f.state = VpnState::Error;
        const double spinBefore = f.sim.spin();
        run(1);
        // 60 ticks leave about 0.08 of the level.
        QVERIFY(f.sim.connectedLevel() < 0.1);
        QVERIFY(f.sim.spin() > spinBefore);
        QVERIFY(f.sim.time() > 7);  // a new state never resets time
    }

    void clockNotifiesOnChangeOnly()
    {
        Fixture f;
        QSignalSpy spy(&f.sim.clock(), &SceneClock::valueChanged);
        f.sim.onTick(0us);  // time stays 0.0: no change
        QCOMPARE(spy.count(), 0);
        f.sim.onTick(16'000us);
        QCOMPARE(spy.count(), 1);
        // The signal carries the new time in seconds.
        QCOMPARE(spy.at(0).at(0).toDouble(), 0.016);
    }

    void clockGoingBackwardsNeverReversesTheScene()
    {
        Fixture f;
        f.state = VpnState::Connecting;
        f.sim.onTick(50'000us);
        f.sim.onTick(100'000us);
        const double spin = f.sim.spin();
        const double level = f.sim.connectingLevel();
        // Taken as a step of -0.1 s, this would turn the spin back and lower the level; both must
        // stay as they were.
        f.sim.onTick(0us);  // a ticker started anew
        QCOMPARE(f.sim.spin(), spin);
        QCOMPARE(f.sim.connectingLevel(), level);
        QVERIFY(level <= 1.0);
    }

    void withoutSourceIsDisconnected()
    {
        // No state source is set here, unlike in Fixture; the spin still gains the idle drift.
        Sim sim;
        sim.onTick(0us);
        sim.onTick(50'000us);
        QCOMPARE(sim.connectedLevel(), 0.0);
        QCOMPARE(sim.connectingLevel(), 0.0);
        QVERIFY(sim.spin() > 0);
    }
};

QTEST_GUILESS_MAIN(TestSceneModel)
#include "test_scene_model.moc"
