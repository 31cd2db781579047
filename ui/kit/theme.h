#pragma once

#include <QRgb>

#include <chrono>

// Colours, sizes and durations of the screen. Paint code reads them from here.
namespace velto::theme {

using namespace std::chrono_literals;

// Palette
inline constexpr QRgb background = 0xFF050507;
inline constexpr QRgb orange = 0xFFFF7A1A;     // primary
inline constexpr QRgb amber = 0xFFFFB347;
inline constexpr QRgb starWhite = 0xFFEFE6DE;
inline constexpr QRgb white = 0xFFFFFFFF;

// Orb core: inner and outer gradient colours, idle and connected
inline constexpr QRgb orbInnerIdle = 0xFF2A1D14;
inline constexpr QRgb orbInnerOn = 0xFFFF8A2A;
inline constexpr QRgb orbOuterIdle = 0xFF0B0907;
inline constexpr QRgb orbOuterOn = 0xFF7A2400;

// Astronaut
inline constexpr QRgb suitLight = 0xFFF4F4F7;
inline constexpr QRgb suitShade = 0xFFBFC0CA;
inline constexpr QRgb backpack = 0xFF2B2B33;
inline constexpr QRgb chestPanel = 0xFF15151A;
inline constexpr QRgb sleeve = 0xFFE6E6EC;
inline constexpr QRgb visorTop = 0xFF3A2410;
inline constexpr QRgb visorBottom = 0xFF050505;

// Scene
inline constexpr double sceneCenterY = 0.46;   // the orb's centre, as a share of the height
inline constexpr double orbSideOfWidth = 0.7;
inline constexpr double orbSideOfHeight = 0.38;
inline constexpr double orbSideMax = 260.0;
inline constexpr double orbCoreOfSide = 0.36;  // core radius / orb box side
inline constexpr double haloSigma = 36.0;
inline constexpr double astroGlowSigma = 30.0;
inline constexpr int starCount = 115;
inline constexpr unsigned starSeed = 11;

// Durations
inline constexpr std::chrono::milliseconds frameInterval = 16ms;  // about 60 frames a second
// At rest only slow motions play (the stars' drift, the glow's breath, the orbiting dots, the
// ripples): half the frames draw them as well and cost half.
inline constexpr std::chrono::milliseconds restFrameInterval = 33ms;
// The stars drift and the astronaut floats a fraction of a pixel a frame, and the stars twinkle a
// few levels: at rest they take every second frame (about 15 a second), which looks the same and
// halves their share of the frame, the largest.
inline constexpr int restSlowStride = 2;
inline constexpr std::chrono::milliseconds flashDuration = 1200ms;
inline constexpr std::chrono::milliseconds astroDuration = 1800ms;

// Home screen: shell colours, status panel, layout
inline constexpr QRgb surface = 0xFF121212;
inline constexpr QRgb errorColor = 0xFFCF6679;
inline constexpr QRgb dialogBackground = 0xFF14141A;
inline constexpr QRgb statusGreen = 0xFF4ADE80;
inline constexpr QRgb statusAmber = 0xFFFBBF24;
inline constexpr QRgb statusRose = 0xFFFB7185;
inline constexpr QRgb statusRed = 0xFFFF5252;
inline constexpr double powerIconOfSide = 0.27;
inline constexpr double statusMargin = 24.0;       // the status column's left and right margins
inline constexpr double statusGapBelowOrb = 28.0;
inline constexpr double wordmarkTop = 36.0;
inline constexpr int linkFieldWidth = 330;
inline constexpr int logoSize = 104;
// The smallest window in which the link form, its error line included, sits below the wordmark
// without scrolling.
inline constexpr int minWindowWidth = 420;
inline constexpr int minWindowHeight = 600;
inline constexpr std::chrono::milliseconds statusFade = 400ms;
inline constexpr std::chrono::milliseconds statusPollInterval = 60s;

} // namespace velto::theme
