#pragma once

#include "scene_model.h"

#include <QObject>

#include <memory>
#include <vector>

class QWidget;

namespace velto {

class AnimationController;
class FrameTicker;

// The screen's moving parts: the scene model with its stars, the one frame ticker that drives
// every animation, and the orb's flash and the astronaut's walk. The page owns it and lends it
// to the layers, the status panel and the spinners.
class HomeScene : public QObject {
    Q_OBJECT
public:
    explicit HomeScene(QObject *parent = nullptr);
    ~HomeScene() override;

    // Starts the ticker, paused while `window`'s window is hidden or minimised.
    void start(QWidget *window);

    // The tunnel came up (the astronaut comes out, the orb flashes) or went down (it goes back).
    void onConnected(bool connected);

    // No flash or walk runs and the glow has reached the tunnel's state.
    bool atRest() const;

    Sim &sim() { return m_sim; }
    const std::vector<Star> &stars() const { return m_stars; }
    FrameTicker &ticker() { return *m_ticker; }
    AnimationController &flash() { return *m_flash; }
    AnimationController &astro() { return *m_astro; }

private:
    Sim m_sim;
    std::vector<Star> m_stars;
    std::unique_ptr<FrameTicker> m_ticker;
    std::unique_ptr<AnimationController> m_flash;
    std::unique_ptr<AnimationController> m_astro;
};

} // namespace velto
